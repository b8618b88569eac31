// The tree of a text's pieces (TPieceText, declared in TextPieces.h): a treap whose
// nodes carry the sums of their subtrees, with the descents that answer positions,
// pieces, lines and values.
#include "engine/TextPieces.h"

#include "engine/PieceSource.h"
#include "engine/ValueSteps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>

namespace quorvel {

// ---- TPieceText ----------------------------------------------------------------------------

namespace {

// Appends `piece` to `list`, joined to the last one where it continues it.
void AppendJoined(TPieceList& list, const TPiece& piece) {
    if (piece.length == 0) {
        return;
    }
    if (!list.empty() && list.back().Continues(piece)) {
        list.back().length += piece.length;
    } else {
        list.push_back(piece);
    }
}

// The priorities of the tree's nodes: a sequence that looks random.
std::uint32_t NextPriority() {
    static std::atomic<std::uint32_t> state{2463534242U};
    std::uint32_t x = state.load(std::memory_order_relaxed);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state.store(x, std::memory_order_relaxed);
    return x;
}

} // namespace

TGroupStep StepOfPiece(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                       std::size_t to) {
    return SourceOf(piece).Step(grouping, piece, from, to);
}

// A node of the tree (a treap: in order by position, a heap by priority), with the sums
// of its subtree.
struct TPieceText::TNode {
    TPiece piece;
    TNode* left = nullptr;
    TNode* right = nullptr;
    std::uint32_t priority = 0;
    TLineSum lines;            // of the piece
    std::size_t size = 0;      // characters of the subtree
    std::size_t count = 0;     // pieces of the subtree
    std::size_t leftSize = 0;  // characters of the left subtree, so that a descent
    std::size_t leftCount = 0; // reads only the nodes on its way
    TLineSum leftLines;        // (when there is a left subtree)
    TLineSum allLines;         // of the subtree
    // The value walk's steps, of the piece and of the subtree, made when asked for.
    mutable TGroupStep step;
    mutable TGroupStep allSteps;
    mutable bool stepKnown = false;
    mutable bool allKnown = false;

    void Update() {
        allKnown = false;
        leftSize = left != nullptr ? left->size : 0;
        leftCount = left != nullptr ? left->count : 0;
        leftLines = left != nullptr ? left->allLines : TLineSum{};
        size = piece.length;
        count = 1;
        allLines = lines;
        if (left != nullptr) {
            size += left->size;
            count += left->count;
            allLines = JoinLines(left->allLines, allLines);
        }
        if (right != nullptr) {
            size += right->size;
            count += right->count;
            allLines = JoinLines(allLines, right->allLines);
        }
    }
};

namespace {

using TNode = TPieceText::TNode;

void Destroy(TNode* node) noexcept {
    while (node != nullptr) {
        Destroy(node->left);
        TNode* right = node->right;
        delete node;
        node = right;
    }
}

TNode* Merge(TNode* left, TNode* right) noexcept {
    if (left == nullptr) {
        return right;
    }
    if (right == nullptr) {
        return left;
    }
    if (left->priority > right->priority) {
        left->right = Merge(left->right, right);
        left->Update();
        return left;
    }
    right->left = Merge(left, right->left);
    right->Update();
    return right;
}

// Splits `node` into its first `k` pieces and the rest.
std::pair<TNode*, TNode*> Split(TNode* node, std::size_t k) noexcept {
    if (node == nullptr) {
        return {nullptr, nullptr};
    }
    const std::size_t before = node->leftCount;
    if (k <= before) {
        auto [l, r] = Split(node->left, k);
        node->left = r;
        node->Update();
        return {l, node};
    }
    auto [l, r] = Split(node->right, k - before - 1);
    node->right = l;
    node->Update();
    return {node, r};
}

TNode* Clone(const TNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<TNode>(*node);
    copy->left = nullptr;
    copy->right = nullptr;
    copy->left = Clone(node->left);
    try {
        copy->right = Clone(node->right);
    } catch (...) {
        Destroy(copy->left);
        throw;
    }
    return copy.release();
}

// Calls `f(piece, from, to)` for the part [from, to) of each piece that [pos, end)
// overlaps, in order, below `node`, which starts at `start`; stops when it returns false.
template <class F>
bool Visit(const TNode* node, std::size_t start, std::size_t pos, std::size_t end, F& f) {
    while (node != nullptr && pos < end) {
        const std::size_t leftSize = node->leftSize;
        const std::size_t pieceStart = start + leftSize;
        const std::size_t pieceEnd = pieceStart + node->piece.length;
        if (pos < pieceStart && !Visit(node->left, start, pos, end, f)) {
            return false;
        }
        if (pos < pieceEnd && end > pieceStart) {
            const std::size_t from = std::max(pos, pieceStart) - pieceStart;
            const std::size_t to = std::min(end, pieceEnd) - pieceStart;
            if (!f(node->piece, from, to)) {
                return false;
            }
        }
        if (end <= pieceEnd) {
            return true;
        }
        start = pieceEnd;
        node = node->right;
    }
    return true;
}

} // namespace

TPieceText::TPieceText(const TPieceText& other)
    : root_(Clone(other.root_)), keepsLines_(other.keepsLines_), stepsOf_(other.stepsOf_) {}

TPieceText::TPieceText(TPieceText&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), keepsLines_(other.keepsLines_),
      stepsOf_(other.stepsOf_) {}

TPieceText& TPieceText::operator=(const TPieceText& other) {
    if (this != &other) {
        TPieceText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TPieceText& TPieceText::operator=(TPieceText&& other) noexcept {
    if (this != &other) {
        Destroy(root_);
        root_ = std::exchange(other.root_, nullptr);
        keepsLines_ = other.keepsLines_;
        stepsOf_ = other.stepsOf_;
    }
    return *this;
}

TPieceText::~TPieceText() {
    Destroy(root_);
}

std::size_t TPieceText::Size() const {
    return root_ != nullptr ? root_->size : 0;
}

std::size_t TPieceText::PieceCount() const {
    return root_ != nullptr ? root_->count : 0;
}

std::size_t TPieceText::Find(std::size_t pos) const {
    std::size_t index = 0;
    const TNode* node = root_;
    while (node != nullptr) {
        const std::size_t leftSize = node->leftSize;
        const std::size_t leftCount = node->leftCount;
        if (pos < leftSize) {
            node = node->left;
            continue;
        }
        pos -= leftSize;
        if (pos < node->piece.length) {
            return index + leftCount;
        }
        pos -= node->piece.length;
        index += leftCount + 1;
        node = node->right;
    }
    return index;
}

const TNode* TPieceText::NodeAt(std::size_t index, std::size_t* start) const {
    std::size_t at = 0;
    const TNode* node = root_;
    while (true) {
        const std::size_t leftSize = node->leftSize;
        const std::size_t leftCount = node->leftCount;
        if (index < leftCount) {
            node = node->left;
        } else if (index == leftCount) {
            *start = at + leftSize;
            return node;
        } else {
            index -= leftCount + 1;
            at += leftSize + node->piece.length;
            node = node->right;
        }
    }
}

std::size_t TPieceText::StartOf(std::size_t index) const {
    if (index >= PieceCount()) {
        return Size();
    }
    std::size_t start = 0;
    NodeAt(index, &start);
    return start;
}

const TPiece& TPieceText::PieceAt(std::size_t pos, std::size_t* start) const {
    std::size_t at = 0;
    const TNode* node = root_;
    while (true) {
        const std::size_t leftSize = node->leftSize;
        if (pos < at + leftSize) {
            node = node->left;
            continue;
        }
        at += leftSize;
        if (pos < at + node->piece.length) {
            *start = at;
            return node->piece;
        }
        at += node->piece.length;
        node = node->right;
    }
}

const TPiece& TPieceText::Piece(std::size_t index) const {
    std::size_t start = 0;
    return NodeAt(index, &start)->piece;
}

char TPieceText::At(std::size_t pos) const {
    char c = 0;
    auto one = [&c](const TPiece& piece, std::size_t from, std::size_t /*to*/) {
        SourceOf(piece).Write(piece, from, 1, &c);
        return false;
    };
    Visit(root_, 0, pos, pos + 1, one);
    return c;
}

void TPieceText::Copy(std::size_t pos, std::size_t length, char* out) const {
    auto copy = [&out](const TPiece& piece, std::size_t from, std::size_t to) {
        SourceOf(piece).Write(piece, from, to - from, out);
        out += to - from;
        return true;
    };
    Visit(root_, 0, pos, pos + length, copy);
}

std::string TPieceText::Range(std::size_t pos, std::size_t length) const {
    std::string out(length, '\0');
    Copy(pos, length, out.data());
    return out;
}

bool ForEachSpanOf(const TPiece& piece, std::size_t from, std::size_t count, TSpanSink sink) {
    return SourceOf(piece).ForEachSpan(piece, from, count, sink);
}

bool TPieceText::ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) const {
    auto spans = [&sink](const TPiece& piece, std::size_t from, std::size_t to) {
        return ForEachSpanOf(piece, from, to - from, sink);
    };
    return Visit(root_, 0, pos, pos + length, spans);
}

void TPieceText::ForEachPiece(const std::function<void(const TPiece&)>& f) const {
    auto each = [&f](const TPiece& piece, std::size_t, std::size_t) {
        f(piece);
        return true;
    };
    Visit(root_, 0, 0, Size(), each);
}

TPieceList TPieceText::Pieces(std::size_t pos, std::size_t length) const {
    TPieceList out;
    if (length == 0) {
        return out;
    }
    out.reserve(Find(pos + length - 1) - Find(pos) + 1);
    auto take = [&out](const TPiece& piece, std::size_t from, std::size_t to) {
        TPiece part = piece;
        part.start += from;
        part.length = to - from;
        out.push_back(std::move(part));
        return true;
    };
    Visit(root_, 0, pos, pos + length, take);
    return out;
}

TLineSum TPieceText::LinesOf(const TPiece& piece, std::size_t from, std::size_t to) {
    return SourceOf(piece).Lines(piece, from, to);
}

TNode* TPieceText::MakeNode(const TPiece& piece) const {
    auto* node = new TNode;
    node->piece = piece;
    node->priority = NextPriority();
    if (keepsLines_) {
        node->lines = LinesOf(piece, 0, piece.length);
    }
    node->Update();
    return node;
}

namespace {

// The nodes of a replacement, owned until they go into the tree.
struct TNewNodes {
    std::vector<TNode*> nodes;
    ~TNewNodes() {
        for (TNode* node : nodes) {
            delete node;
        }
    }
    // The nodes as one tree, now owned by the caller.
    TNode* Release() noexcept {
        TNode* tree = nullptr;
        for (TNode* node : nodes) {
            tree = Merge(tree, node);
        }
        nodes.clear();
        return tree;
    }
};

// Lists the line breaks of the pieces, so that their sums can be taken.
void ListLinesOf(const TPieceList& pieces) {
    for (const TPiece& piece : pieces) {
        SourceOf(piece).ListLines(piece);
    }
}

} // namespace

void TPieceText::Replace(std::size_t pos, std::size_t removed, const TPieceList& inserted) {
    // The pieces [first, last) that change: those the range touches, and one on either
    // side, so that the new pieces can join their neighbours.
    const std::size_t count = PieceCount();
    const std::size_t end = pos + removed;
    const std::size_t atPos = Find(pos);
    const std::size_t first = atPos > 0 ? atPos - 1 : 0;
    const std::size_t atEnd = removed == 0 ? atPos : Find(end);
    const std::size_t last = std::min(removed == 0 ? atPos + 1 : Find(end - 1) + 2, count);

    // Everything that can fail comes first.
    if (keepsLines_) {
        ListLinesOf(inserted);
    }
    TPieceList replacement;
    replacement.reserve(inserted.size() + 4);
    for (std::size_t i = first; i < std::min(last, atPos + 1); ++i) {
        std::size_t start = 0;
        TPiece head = NodeAt(i, &start)->piece;
        if (start < pos) {
            head.length = std::min(head.length, pos - start);
            AppendJoined(replacement, head);
        }
    }
    for (const TPiece& piece : inserted) {
        AppendJoined(replacement, piece);
    }
    for (std::size_t i = std::max(first, atEnd); i < last; ++i) {
        std::size_t start = 0;
        TPiece tail = NodeAt(i, &start)->piece;
        if (start + tail.length > end) {
            const std::size_t skip = end > start ? end - start : 0;
            tail.start += skip;
            tail.length -= skip;
            AppendJoined(replacement, tail);
        }
    }
    TNewNodes made;
    made.nodes.reserve(replacement.size());
    for (const TPiece& piece : replacement) {
        made.nodes.push_back(nullptr);
        made.nodes.back() = MakeNode(piece);
    }

    // From here on nothing allocates.
    auto [before, rest] = Split(root_, first);
    auto [changed, after] = Split(rest, last - first);
    Destroy(changed);
    root_ = Merge(Merge(before, made.Release()), after);
}

void TPieceText::Assign(TPieceList pieces) {
    TPieceList joined;
    joined.reserve(pieces.size());
    for (TPiece& piece : pieces) {
        AppendJoined(joined, piece);
    }
    if (keepsLines_) {
        ListLinesOf(joined);
    }
    TNewNodes made;
    made.nodes.reserve(joined.size());
    for (const TPiece& piece : joined) {
        made.nodes.push_back(nullptr);
        made.nodes.back() = MakeNode(piece);
    }
    // The tree at once from the nodes in order (its right spine on a stack), then its
    // sums from the leaves up.
    std::vector<TNode*> spine;
    spine.reserve(64);
    std::vector<TNode*> order; // parents after their children
    order.reserve(made.nodes.size());
    TNode* tree = nullptr;
    for (TNode* node : made.nodes) {
        TNode* below = nullptr;
        while (!spine.empty() && spine.back()->priority < node->priority) {
            below = spine.back();
            spine.pop_back();
        }
        node->left = below;
        if (spine.empty()) {
            tree = node;
        } else {
            spine.back()->right = node;
        }
        spine.push_back(node);
    }
    // Post order without recursion: a node comes after both its subtrees.
    std::vector<std::pair<TNode*, bool>> stack;
    stack.reserve(128);
    if (tree != nullptr) {
        stack.push_back({tree, false});
    }
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            order.push_back(node);
            continue;
        }
        stack.push_back({node, true});
        if (node->right != nullptr) {
            stack.push_back({node->right, false});
        }
        if (node->left != nullptr) {
            stack.push_back({node->left, false});
        }
    }
    // From here on nothing allocates.
    for (TNode* node : order) {
        node->Update();
    }
    made.nodes.clear();
    Destroy(root_);
    root_ = tree;
}

std::size_t TPieceText::MemoryBytes() const {
    std::size_t total = PieceCount() * sizeof(TNode);
    std::unordered_set<const TByteBlock*> seen;
    ForEachPiece([&](const TPiece& piece) {
        if (seen.insert(piece.block.get()).second) {
            total += piece.block->Capacity() + piece.block->LinesMemory();
        }
    });
    return total;
}

// ---- Values --------------------------------------------------------------------------------

namespace {

void ForgetSteps(const TNode* node) noexcept {
    while (node != nullptr) {
        ForgetSteps(node->left);
        node->stepKnown = false;
        node->allKnown = false;
        node = node->right;
    }
}

// Makes the steps below `node` not yet made, within `budget` when one is given; true
// once all are made.
bool MakeSteps(const TValueGrouping& grouping, const TNode* node, std::size_t* budget) {
    if (node == nullptr || node->allKnown) {
        return true;
    }
    if (!MakeSteps(grouping, node->left, budget)) {
        return false;
    }
    if (!node->stepKnown) {
        if (budget != nullptr && !SourceOf(node->piece).MakeSteps(grouping, node->piece, *budget)) {
            return false;
        }
        node->step = StepOfPiece(grouping, node->piece, 0, node->piece.length);
        node->stepKnown = true;
    }
    if (!MakeSteps(grouping, node->right, budget)) {
        return false;
    }
    TGroupStep all = node->left != nullptr ? node->left->allSteps : TGroupStep{};
    all = Then(grouping, all, node->step);
    if (node->right != nullptr) {
        all = Then(grouping, all, node->right->allSteps);
    }
    node->allSteps = all;
    node->allKnown = true;
    return true;
}

} // namespace

void TPieceText::StepsOf(const TValueGrouping& grouping) const {
    if (stepsOf_ != grouping) {
        ForgetSteps(root_);
        stepsOf_ = grouping;
    }
}

bool TPieceText::MakeValueSteps(const TValueGrouping& grouping, std::size_t length) const {
    StepsOf(grouping);
    return MakeSteps(grouping, root_, &length);
}

TValueState TPieceText::ValueStateBefore(const TValueGrouping& grouping, std::size_t pos) const {
    StepsOf(grouping);
    MakeSteps(grouping, root_, nullptr);
    TValueState state;
    const TNode* node = root_;
    while (node != nullptr && pos > 0) {
        if (pos < node->leftSize) {
            node = node->left;
            continue;
        }
        if (node->left != nullptr) {
            state = Apply(grouping, state, node->left->allSteps);
        }
        pos -= node->leftSize;
        if (pos == 0) {
            break;
        }
        if (pos < node->piece.length) {
            return Apply(grouping, state, StepOfPiece(grouping, node->piece, 0, pos));
        }
        state = Apply(grouping, state, node->step);
        pos -= node->piece.length;
        node = node->right;
    }
    return state;
}

std::size_t TPieceText::ValueStart(const TValueGrouping& grouping, std::size_t value) const {
    StepsOf(grouping);
    MakeSteps(grouping, root_, nullptr);
    TValueState state;
    std::size_t at = 0;
    const TNode* node = root_;
    while (node != nullptr) {
        if (node->left != nullptr) {
            const TValueState after = Apply(grouping, state, node->left->allSteps);
            if (after.started > value) {
                node = node->left;
                continue;
            }
            state = after;
            at += node->leftSize;
        }
        const TValueState after = Apply(grouping, state, node->step);
        if (after.started > value) {
            return at + SourceOf(node->piece).Locate(grouping, node->piece, state, value);
        }
        state = after;
        at += node->piece.length;
        node = node->right;
    }
    return Size();
}

// ---- Lines ---------------------------------------------------------------------------------

TLineSum TPieceText::LinesBefore(std::size_t pos, bool* lfAt) const {
    TLineSum sum;
    bool empty = true;
    const auto add = [&](const TLineSum& more) {
        sum = empty ? more : JoinLines(sum, more);
        empty = false;
    };
    // The piece the descent ends in, which holds `pos`.
    const TPiece* holder = nullptr;
    std::size_t offset = 0;
    const TNode* node = root_;
    while (node != nullptr) {
        const std::size_t leftSize = node->leftSize;
        if (pos < leftSize) {
            node = node->left;
            continue;
        }
        if (node->left != nullptr) {
            add(node->leftLines);
        }
        pos -= leftSize;
        if (pos == 0) {
            holder = &node->piece;
            break;
        }
        if (pos < node->piece.length) {
            add(LinesOf(node->piece, 0, pos));
            holder = &node->piece;
            offset = pos;
            break;
        }
        add(node->lines);
        pos -= node->piece.length;
        node = node->right;
    }
    // The character at `pos` matters after a CR only: read then (it is a read of the
    // text's memory, which the sums spare).
    if (lfAt != nullptr) {
        char c = 0;
        if (sum.lastCr && holder != nullptr) {
            SourceOf(*holder).Write(*holder, offset, 1, &c);
        }
        *lfAt = c == '\n';
    }
    return sum;
}

std::size_t TPieceText::LineCount() const {
    return (root_ != nullptr ? root_->allLines.breaks : 0) + 1;
}

std::pair<std::size_t, std::size_t> TPieceText::StartAndCrLf(std::size_t line) const {
    std::size_t k = line - 1; // the break before it, from 0
    std::size_t at = 0;
    std::size_t crlf = 0;
    bool lfAfter = false; // the character after the subtree is an LF
    const TNode* node = root_;
    while (node != nullptr) {
        const TLineSum& own = node->lines;
        if (node->left != nullptr) {
            const TLineSum& left = node->leftLines;
            const bool pair = left.lastCr && own.firstLf;
            const std::size_t breaks = left.breaks - (pair ? 1U : 0U);
            if (k < breaks) {
                lfAfter = own.firstLf;
                node = node->left;
                continue;
            }
            k -= breaks;
            at += node->leftSize;
            crlf += left.crlf + (pair ? 1U : 0U);
        }
        const bool pair =
            own.lastCr && (node->right != nullptr ? node->right->allLines.firstLf : lfAfter);
        const std::size_t breaks = own.breaks - (pair ? 1U : 0U);
        if (k < breaks) {
            const TPiece& piece = node->piece;
            const TPieceSource& source = SourceOf(piece);
            const TBreakPlace place = source.BreakAt(piece, 0, piece.length, k);
            return {at + place.last + 1, crlf + place.crlf};
        }
        k -= breaks;
        at += node->piece.length;
        crlf += own.crlf + (pair ? 1U : 0U);
        node = node->right;
    }
    return {Size(), crlf};
}

std::size_t TPieceText::LineStart(std::size_t line) const {
    if (line == 0 || line >= LineCount()) {
        return line == 0 ? 0 : Size();
    }
    return StartAndCrLf(line).first;
}

std::size_t TPieceText::LineOf(std::size_t pos) const {
    pos = std::min(pos, Size());
    bool lfAt = false;
    const TLineSum before = LinesBefore(pos, &lfAt);
    // A CR right before `pos` with an LF at `pos` ends its line after the LF.
    return before.breaks - (before.lastCr && lfAt ? 1U : 0U);
}

std::size_t TPieceText::CrLfBefore(std::size_t line) const {
    const std::size_t n = std::min(line, LineCount() - 1);
    return n == 0 ? 0 : StartAndCrLf(n).second;
}

std::size_t TPieceText::CrLfUpTo(std::size_t pos) const {
    // A CR right before `pos` is a pair of the sum only with its LF, which is not before
    // `pos`: the breaks of the sum that are pairs end the lines before LineOf(pos).
    return LinesBefore(std::min(pos, Size())).crlf;
}

} // namespace quorvel
