// The tree of a text's pieces (TPieceText, declared in TextPieces.h): a B-tree whose
// nodes hold up to kMost entries, pieces in its leaves and nodes below in the others,
// each entry with the sums of what it holds, and the descents that answer positions,
// pieces, lines and values. A descent reads each level's sums side by side, a few lines
// of memory, so that a text of a million pieces is six levels deep and its upper
// levels stay in the processor's caches.
//
// Every leaf is as deep as every other, and every node but the root holds at least
// kLeast entries. An edit within one leaf changes the leaf and the sums above it: the
// leaf gives entries to a neighbour or takes some from one, or is cut in two with the
// full nodes above it. Any other edit is made of cuts and joins of trees. Both take
// their nodes from those kept at hand (spare_), readied before the edit begins, so
// that once begun it needs no memory.
#include "engine/TextPieces.h"

#include "engine/PieceSource.h"
#include "engine/ValueSteps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

constexpr std::uint32_t kMost = 16;         // entries of a node
constexpr std::uint32_t kLeast = kMost / 2; // of a node that is not the root
// The entries a leaf that takes some from an overfilled neighbour leaves free, so that
// an edit of it that adds a piece or two does not cut it in two.
constexpr std::uint32_t kRoom = 2;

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

} // namespace

TGroupStep StepOfPiece(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                       std::size_t to) {
    return SourceOf(piece).Step(grouping, piece, from, to);
}

// A node of the tree: its entries side by side, each with the sums of what it holds
// (a leaf's entries are its pieces, another node's are the nodes below it).
struct TPieceText::TNode {
    std::uint32_t n = 0;                     // entries
    std::uint32_t height = 0;                // 0: a leaf
    mutable std::array<bool, kMost> known{}; // steps[i] is made
    std::array<TNode*, kMost> child{};
    std::array<std::size_t, kMost> size{};         // characters of each entry
    std::array<std::size_t, kMost> count{};        // pieces of each entry
    std::array<TLineSum, kMost> lines{};           // (when the text keeps lines)
    mutable std::array<TGroupStep, kMost> steps{}; // the value walk's, made when asked for
    // The steps of the entries before each, [0, i), made with the steps; `summed` when
    // made for the entries as they are.
    mutable std::array<TGroupStep, kMost + 1> before{};
    mutable bool summed = false;
    std::array<TPiece, kMost> pieces{};
};

namespace {

using TNode = TPieceText::TNode;

// Asks for the lines of memory that hold `array`, all at once, so that a descent into a
// node waits for their misses of the processor's caches together rather than in turn.
template <class A> void Prefetch(const A& array) noexcept {
    const auto* p = reinterpret_cast<const char*>(array.data());
    for (std::size_t at = 0; at < sizeof(A); at += 64) {
        __builtin_prefetch(p + at);
    }
}

// The same for what a descent into `node` reads: the sizes, the nodes below or the
// pieces, and `sums`.
template <class A> void PrefetchNode(const TPieceText::TNode* node, const A& sums) noexcept {
    Prefetch(node->size);
    Prefetch(sums);
    if (node->height > 0) {
        Prefetch(node->child);
    } else {
        Prefetch(node->pieces);
    }
}

// ---- Entries -------------------------------------------------------------------------------

void MoveEntry(TNode& to, std::uint32_t j, TNode& from, std::uint32_t i) noexcept {
    to.summed = false;
    from.summed = false;
    to.size[j] = from.size[i];
    to.count[j] = from.count[i];
    to.lines[j] = from.lines[i];
    to.steps[j] = from.steps[i];
    to.known[j] = from.known[i];
    to.child[j] = from.child[i];
    to.pieces[j] = std::move(from.pieces[i]);
}

// Makes room for `k` entries at `at`.
void Open(TNode& node, std::uint32_t at, std::uint32_t k) noexcept {
    node.summed = false;
    for (std::uint32_t i = node.n; i-- > at;) {
        MoveEntry(node, i + k, node, i);
    }
    node.n += k;
}

// Removes the entries [at, at + k); their pieces are let go of.
void Close(TNode& node, std::uint32_t at, std::uint32_t k) noexcept {
    node.summed = false;
    for (std::uint32_t i = at + k; i < node.n; ++i) {
        MoveEntry(node, i - k, node, i);
    }
    for (std::uint32_t i = node.n - k; i < node.n; ++i) {
        node.pieces[i] = TPiece{};
    }
    node.n -= k;
}

// Moves the entries [at, at + k) of `from` to the end of `to`.
void MoveToEnd(TNode& to, TNode& from, std::uint32_t at, std::uint32_t k) noexcept {
    for (std::uint32_t i = 0; i < k; ++i) {
        MoveEntry(to, to.n + i, from, at + i);
    }
    to.n += k;
    Close(from, at, k);
}

// Moves the entries [at, at + k) of `from` to the front of `to`.
void MoveToFront(TNode& to, TNode& from, std::uint32_t at, std::uint32_t k) noexcept {
    Open(to, 0, k);
    for (std::uint32_t i = 0; i < k; ++i) {
        MoveEntry(to, i, from, at + i);
    }
    Close(from, at, k);
}

std::size_t SizeOf(const TNode& node) noexcept {
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < node.n; ++i) {
        sum += node.size[i];
    }
    return sum;
}

std::size_t CountOf(const TNode& node) noexcept {
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < node.n; ++i) {
        sum += node.count[i];
    }
    return sum;
}

// The line breaks of `sum` (of `empty` characters when `empty`) followed by the entries
// [0, k) of `node`.
TLineSum JoinEntries(const TLineSum& sum, bool empty, const TNode& node, std::uint32_t k) noexcept {
    if (k == 0) {
        return sum;
    }
    std::size_t breaks = 0;
    std::size_t crlf = 0;
    std::size_t pairs = 0; // a CR that ends one entry and an LF that starts the next
    bool lastCr = !empty && sum.lastCr;
    for (std::uint32_t i = 0; i < k; ++i) {
        const TLineSum& lines = node.lines[i];
        breaks += lines.breaks;
        crlf += lines.crlf;
        pairs += lastCr && lines.firstLf ? 1U : 0U;
        lastCr = lines.lastCr;
    }
    return {sum.breaks + breaks - pairs, sum.crlf + crlf + pairs,
            empty ? node.lines[0].firstLf : sum.firstLf, lastCr};
}

// The line breaks of all of `node` (which holds an entry).
TLineSum LinesIn(const TNode& node) noexcept {
    return JoinEntries(TLineSum{}, true, node, node.n);
}

// Makes entry `i` of `parent` the node `child`, with its sums.
void SetChild(TNode& parent, std::uint32_t i, TNode* child) noexcept {
    parent.child[i] = child;
    parent.size[i] = SizeOf(*child);
    parent.count[i] = CountOf(*child);
    parent.lines[i] = LinesIn(*child);
    parent.known[i] = false;
    parent.summed = false;
}

// ---- Nodes at hand -------------------------------------------------------------------------

// The nodes an edit takes and gives back: those kept at hand for it, so that it takes no
// memory once begun.
class TPool {
public:
    explicit TPool(std::vector<TNode*>& spare) : spare_(spare) {}

    TNode* Take(std::uint32_t height) {
        TNode* node = nullptr;
        if (spare_.empty()) {
            node = new TNode; // not reached: an edit readies more than it can take
        } else {
            node = spare_.back();
            spare_.pop_back();
        }
        node->n = 0;
        node->height = height;
        node->summed = false;
        return node;
    }

    void Give(TNode* node) noexcept {
        Close(*node, 0, node->n);
        if (spare_.size() < spare_.capacity()) {
            spare_.push_back(node);
        } else {
            delete node;
        }
    }

private:
    std::vector<TNode*>& spare_;
};

void Destroy(TNode* node, TPool& pool) noexcept {
    if (node == nullptr) {
        return;
    }
    if (node->height > 0) {
        for (std::uint32_t i = 0; i < node->n; ++i) {
            Destroy(node->child[i], pool);
        }
    }
    pool.Give(node);
}

void Delete(TNode* node) noexcept {
    if (node == nullptr) {
        return;
    }
    if (node->height > 0) {
        for (std::uint32_t i = 0; i < node->n; ++i) {
            Delete(node->child[i]);
        }
    }
    delete node;
}

std::size_t NodeCount(const TNode* node) noexcept {
    if (node == nullptr) {
        return 0;
    }
    std::size_t count = 1;
    if (node->height > 0) {
        for (std::uint32_t i = 0; i < node->n; ++i) {
            count += NodeCount(node->child[i]);
        }
    }
    return count;
}

// The nodes a tree of `entries` leaves' entries is built of.
std::size_t NodesFor(std::size_t entries) noexcept {
    std::size_t total = 0;
    while (entries > 1) {
        entries = (entries + kMost - 1) / kMost;
        total += entries;
    }
    return total + (entries == 1 && total == 0 ? 1 : 0);
}

// The most nodes a cut of a tree of height `height` takes: at each level one, and two
// joins of trees at most a level higher.
std::size_t NodesForCut(std::size_t height) noexcept {
    return (height + 1) * (height + 5);
}

// The entry of `node`, whose entries hold `total` characters, that holds `pos` (<
// total), and where it starts: its sizes read from the nearer end.
std::uint32_t EntryAt(const TNode& node, std::size_t total, std::size_t pos,
                      std::size_t* start) noexcept {
    std::uint32_t i = 0;
    std::size_t at = 0;
    if (pos >= total / 2) {
        at = total;
        i = node.n;
        do {
            --i;
            at -= node.size[i];
        } while (pos < at);
    } else {
        while (pos >= at + node.size[i]) {
            at += node.size[i];
            ++i;
        }
    }
    *start = at;
    return i;
}

// Lets go of the nodes at hand beyond `keep`.
void Trim(std::vector<TNode*>& spare, std::size_t keep) noexcept {
    while (spare.size() > keep) {
        delete spare.back();
        spare.pop_back();
    }
}

// As many nodes as an edit of a text whose tree has height `height` takes, but for those
// of the pieces it puts in.
std::size_t NodesForEdit(std::size_t height) noexcept {
    return NodesForCut(height) + NodesForCut(height + 1) + 2 * (height + 8);
}

// ---- Cuts and joins ------------------------------------------------------------------------

// A root with one entry gives way to the node below it.
TNode* Collapse(TNode* root, TPool& pool) noexcept {
    while (root != nullptr && root->height > 0 && root->n == 1) {
        TNode* below = root->child[0];
        root->n = 0;
        pool.Give(root);
        root = below;
    }
    return root;
}

// Appends `child` as the last entry of `node`; when `node` is full, its upper half and
// `child` go to a new node, which is returned to be put after it.
TNode* Append(TNode* node, TNode* child, TPool& pool) {
    if (node->n < kMost) {
        SetChild(*node, node->n++, child);
        return nullptr;
    }
    TNode* next = pool.Take(node->height);
    MoveToEnd(*next, *node, kLeast, node->n - kLeast);
    SetChild(*next, next->n++, child);
    return next;
}

// Puts `child` first in `node`; when `node` is full, `child` and its lower half go to a
// new node, which is returned to be put before it.
TNode* Prepend(TNode* node, TNode* child, TPool& pool) {
    if (node->n < kMost) {
        Open(*node, 0, 1);
        SetChild(*node, 0, child);
        return nullptr;
    }
    TNode* before = pool.Take(node->height);
    SetChild(*before, 0, child);
    before->n = 1;
    MoveToEnd(*before, *node, 0, kLeast);
    return before;
}

// Evens out the neighbours `a` and `b` (in this order), one of them holding less than
// kLeast: all in `a` when they fit (true), otherwise half in each.
bool Even(TNode& a, TNode& b) noexcept {
    const std::uint32_t total = a.n + b.n;
    if (total <= kMost) {
        MoveToEnd(a, b, 0, b.n);
        return true;
    }
    if (a.n < kLeast || b.n < kLeast) {
        const std::uint32_t half = total / 2;
        if (a.n < half) {
            MoveToEnd(a, b, 0, half - a.n);
        } else if (a.n > half) {
            MoveToFront(b, a, half, a.n - half);
        }
    }
    return false;
}

// A new root over `a` and `b`.
TNode* RootOver(TNode* a, TNode* b, TPool& pool) {
    TNode* root = pool.Take(a->height + 1);
    SetChild(*root, 0, a);
    SetChild(*root, 1, b);
    root->n = 2;
    return root;
}

// The tree of `a`'s pieces followed by `b`'s.
TNode* Join(TNode* a, TNode* b, TPool& pool) {
    if (a == nullptr || b == nullptr) {
        return a != nullptr ? a : b;
    }
    if (a->height == b->height) {
        if (Even(*a, *b)) {
            pool.Give(b);
            return a;
        }
        return RootOver(a, b, pool);
    }
    std::array<TNode*, TPieceText::kPathMost> path{};
    std::uint32_t depth = 0;
    TNode* extra = nullptr;
    if (a->height > b->height) {
        // `b` goes after the last node of its height on `a`'s right edge.
        TNode* node = a;
        while (node->height > b->height + 1) {
            path[depth++] = node;
            node = node->child[node->n - 1];
        }
        TNode* last = node->child[node->n - 1];
        const bool merged = b->n < kLeast && Even(*last, *b);
        SetChild(*node, node->n - 1, last);
        if (merged) {
            pool.Give(b);
        } else {
            extra = Append(node, b, pool);
        }
        while (depth > 0) {
            TNode* parent = path[--depth];
            SetChild(*parent, parent->n - 1, node);
            extra = extra != nullptr ? Append(parent, extra, pool) : nullptr;
            node = parent;
        }
        return extra != nullptr ? RootOver(a, extra, pool) : a;
    }
    // `a` goes before the first node of its height on `b`'s left edge.
    TNode* node = b;
    while (node->height > a->height + 1) {
        path[depth++] = node;
        node = node->child[0];
    }
    TNode* first = node->child[0];
    if (a->n < kLeast && Even(*a, *first)) {
        SetChild(*node, 0, a);
        pool.Give(first);
    } else {
        SetChild(*node, 0, first);
        extra = Prepend(node, a, pool);
    }
    while (depth > 0) {
        TNode* parent = path[--depth];
        SetChild(*parent, 0, node);
        extra = extra != nullptr ? Prepend(parent, extra, pool) : nullptr;
        node = parent;
    }
    return extra != nullptr ? RootOver(extra, b, pool) : b;
}

// Cuts `node` into the trees of its first `k` pieces and of the rest (0 < k < its count).
std::pair<TNode*, TNode*> Cut(TNode* node, std::size_t k, TPool& pool) {
    if (node->height == 0) {
        TNode* right = pool.Take(0);
        const auto at = static_cast<std::uint32_t>(k);
        MoveToEnd(*right, *node, at, node->n - at);
        return {node, right};
    }
    std::uint32_t i = 0;
    std::size_t before = 0;
    while (k >= before + node->count[i]) {
        before += node->count[i];
        ++i;
    }
    if (k == before) {
        TNode* right = pool.Take(node->height);
        MoveToEnd(*right, *node, i, node->n - i);
        return {Collapse(node, pool), Collapse(right, pool)};
    }
    auto [low, high] = Cut(node->child[i], k - before, pool);
    TNode* right = nullptr;
    if (i + 1 < node->n) {
        right = pool.Take(node->height);
        MoveToEnd(*right, *node, i + 1, node->n - i - 1);
    }
    node->n = i; // the entry cut, whose halves are `low` and `high`
    TNode* left = low;
    if (i > 0) {
        left = Join(Collapse(node, pool), low, pool);
    } else {
        pool.Give(node);
    }
    if (right != nullptr) {
        high = Join(high, Collapse(right, pool), pool);
    }
    return {Collapse(left, pool), Collapse(high, pool)};
}

// `Cut`, where `k` may be at either end.
std::pair<TNode*, TNode*> CutAt(TNode* node, std::size_t k, TPool& pool) {
    if (node == nullptr || k == 0) {
        return {nullptr, node};
    }
    if (k >= CountOf(*node)) {
        return {node, nullptr};
    }
    return Cut(node, k, pool);
}

// Puts `child` at entry `at` of `node`; when `node` is full, it keeps half of the
// entries and the others go to a new node, which is returned to be put after it.
TNode* InsertChild(TNode* node, std::uint32_t at, TNode* child, TPool& pool) {
    if (node->n < kMost) {
        Open(*node, at, 1);
        SetChild(*node, at, child);
        return nullptr;
    }
    constexpr std::uint32_t kHalf = (kMost + 1) / 2;
    TNode* next = pool.Take(node->height);
    if (at < kHalf) {
        MoveToEnd(*next, *node, kHalf - 1, node->n - (kHalf - 1));
        Open(*node, at, 1);
        SetChild(*node, at, child);
    } else {
        MoveToEnd(*next, *node, kHalf, node->n - kHalf);
        Open(*next, at - kHalf, 1);
        SetChild(*next, at - kHalf, child);
    }
    return next;
}

// Fills a leaf's entry `i` with `piece`.
void SetPiece(TNode& leaf, std::uint32_t i, const TPiece& piece, bool keepLines) {
    leaf.pieces[i] = piece;
    leaf.size[i] = piece.length;
    leaf.count[i] = 1;
    leaf.lines[i] = keepLines ? SourceOf(piece).Lines(piece, 0, piece.length) : TLineSum{};
    leaf.known[i] = false;
    leaf.summed = false;
}

// The tree of `pieces` (their lines listed where kept), its nodes as full as they come
// evenly; `level` and `above` hold room for NodesFor(pieces.size()) nodes.
TNode* Build(const TPieceList& pieces, bool keepLines, TPool& pool, std::vector<TNode*>& level,
             std::vector<TNode*>& above) {
    if (pieces.empty()) {
        return nullptr;
    }
    const auto spread = [](std::size_t total, std::size_t groups, std::size_t g) {
        return total / groups + (g < total % groups ? 1U : 0U);
    };
    std::size_t groups = (pieces.size() + kMost - 1) / kMost;
    std::size_t next = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        TNode* leaf = pool.Take(0);
        const auto n = static_cast<std::uint32_t>(spread(pieces.size(), groups, g));
        for (std::uint32_t i = 0; i < n; ++i) {
            SetPiece(*leaf, i, pieces[next++], keepLines);
        }
        leaf->n = n;
        level.push_back(leaf);
    }
    std::uint32_t height = 0;
    while (level.size() > 1) {
        ++height;
        groups = (level.size() + kMost - 1) / kMost;
        above.clear();
        next = 0;
        for (std::size_t g = 0; g < groups; ++g) {
            TNode* node = pool.Take(height);
            const auto n = static_cast<std::uint32_t>(spread(level.size(), groups, g));
            for (std::uint32_t i = 0; i < n; ++i) {
                SetChild(*node, i, level[next++]);
            }
            node->n = n;
            above.push_back(node);
        }
        level.swap(above);
    }
    return level.front();
}

TNode* Clone(const TNode* node) {
    if (node == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<TNode>(*node);
    if (node->height > 0) {
        std::uint32_t made = 0;
        try {
            for (; made < node->n; ++made) {
                copy->child[made] = Clone(node->child[made]);
            }
        } catch (...) {
            for (std::uint32_t i = 0; i < made; ++i) {
                Delete(copy->child[i]);
            }
            throw;
        }
    }
    return copy.release();
}

// Calls `f(piece, from, to)` for the part [from, to) of each piece that [pos, end)
// overlaps, in order, below `node`, which starts at `start`; stops when it returns false.
template <class F>
bool Visit(const TNode* node, std::size_t start, std::size_t pos, std::size_t end, F& f) {
    for (std::uint32_t i = 0; i < node->n && start < end; ++i) {
        const std::size_t stop = start + node->size[i];
        if (pos < stop) {
            if (node->height > 0) {
                if (!Visit(node->child[i], start, pos, end, f)) {
                    return false;
                }
            } else {
                const std::size_t from = std::max(pos, start) - start;
                const std::size_t to = std::min(end, stop) - start;
                if (!f(node->pieces[i], from, to)) {
                    return false;
                }
            }
        }
        start = stop;
    }
    return true;
}

} // namespace

// ---- TPieceText ----------------------------------------------------------------------------

TPieceText::TPieceText(const TPieceText& other)
    : root_(Clone(other.root_)), keepsLines_(other.keepsLines_), stepsOf_(other.stepsOf_) {}

TPieceText::TPieceText(TPieceText&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), spare_(std::move(other.spare_)),
      keepsLines_(other.keepsLines_), stepsOf_(other.stepsOf_) {}

TPieceText& TPieceText::operator=(const TPieceText& other) {
    if (this != &other) {
        TPieceText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TPieceText& TPieceText::operator=(TPieceText&& other) noexcept {
    if (this != &other) {
        Delete(root_);
        for (TNode* node : spare_) {
            delete node;
        }
        root_ = std::exchange(other.root_, nullptr);
        spare_ = std::move(other.spare_);
        other.spare_.clear();
        keepsLines_ = other.keepsLines_;
        stepsOf_ = other.stepsOf_;
    }
    return *this;
}

TPieceText::~TPieceText() {
    Delete(root_);
    for (TNode* node : spare_) {
        delete node;
    }
}

std::size_t TPieceText::Size() const {
    return root_ != nullptr ? SizeOf(*root_) : 0;
}

std::size_t TPieceText::PieceCount() const {
    return root_ != nullptr ? CountOf(*root_) : 0;
}

std::size_t TPieceText::Find(std::size_t pos) const {
    std::size_t index = 0;
    const TNode* node = root_;
    while (node != nullptr) {
        std::uint32_t i = 0;
        while (i < node->n && pos >= node->size[i]) {
            pos -= node->size[i];
            index += node->count[i];
            ++i;
        }
        if (i == node->n || node->height == 0) {
            return index;
        }
        node = node->child[i];
        PrefetchNode(node, node->count);
    }
    return index;
}

const TNode* TPieceText::LeafOf(std::size_t index, std::size_t* entry, std::size_t* start) const {
    std::size_t at = 0;
    const TNode* node = root_;
    while (node->height > 0) {
        std::uint32_t i = 0;
        while (index >= node->count[i]) {
            index -= node->count[i];
            at += node->size[i];
            ++i;
        }
        node = node->child[i];
        PrefetchNode(node, node->count);
    }
    for (std::size_t i = 0; i < index; ++i) {
        at += node->size[i];
    }
    *entry = index;
    *start = at;
    return node;
}

std::size_t TPieceText::StartOf(std::size_t index) const {
    if (index >= PieceCount()) {
        return Size();
    }
    std::size_t entry = 0;
    std::size_t start = 0;
    LeafOf(index, &entry, &start);
    return start;
}

const TPiece& TPieceText::Piece(std::size_t index) const {
    std::size_t entry = 0;
    std::size_t start = 0;
    return LeafOf(index, &entry, &start)->pieces[entry];
}

const TPiece& TPieceText::PieceAt(std::size_t pos, std::size_t* start) const {
    std::size_t at = 0;
    std::size_t total = Size();
    const TNode* node = root_;
    while (true) {
        std::size_t from = 0;
        const std::uint32_t i = EntryAt(*node, total, pos - at, &from);
        at += from;
        if (node->height == 0) {
            *start = at;
            return node->pieces[i];
        }
        total = node->size[i];
        node = node->child[i];
        PrefetchNode(node, node->size);
    }
}

char TPieceText::At(std::size_t pos) const {
    std::size_t start = 0;
    const TPiece& piece = PieceAt(pos, &start);
    char c = 0;
    SourceOf(piece).Write(piece, pos - start, 1, &c);
    return c;
}

void TPieceText::Copy(std::size_t pos, std::size_t length, char* out) const {
    if (root_ == nullptr || length == 0) {
        return;
    }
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
    if (root_ == nullptr || length == 0) {
        return true;
    }
    auto spans = [&sink](const TPiece& piece, std::size_t from, std::size_t to) {
        return ForEachSpanOf(piece, from, to - from, sink);
    };
    return Visit(root_, 0, pos, pos + length, spans);
}

void TPieceText::ForEachPiece(const std::function<void(const TPiece&)>& f) const {
    if (root_ == nullptr) {
        return;
    }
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

namespace {

// Lists the line breaks of the pieces, so that their sums can be taken.
void ListLinesOf(const TPieceList& pieces) {
    for (const TPiece& piece : pieces) {
        SourceOf(piece).ListLines(piece);
    }
}

} // namespace

void TPieceText::KeepSpare(std::size_t count) {
    spare_.reserve(count);
    while (spare_.size() < count) {
        spare_.push_back(new TNode);
    }
}

bool TPieceText::ReplaceInLeaf(std::size_t first, std::size_t last, const TPieceList& pieces) {
    if (root_ == nullptr) {
        return false;
    }
    std::array<TNode*, TPieceText::kPathMost> path{};
    std::array<std::uint32_t, TPieceText::kPathMost> entries{};
    std::uint32_t depth = 0;
    TNode* node = root_;
    std::size_t index = first;
    while (node->height > 0) {
        std::uint32_t i = 0;
        while (index >= node->count[i]) {
            index -= node->count[i];
            ++i;
        }
        path[depth] = node;
        entries[depth++] = i;
        node = node->child[i];
    }
    auto at = static_cast<std::uint32_t>(index);
    const auto removed = static_cast<std::uint32_t>(last - first);
    if (removed > node->n - at || pieces.size() > kMost) {
        return false;
    }
    const std::size_t n = node->n - removed + pieces.size();
    if (n == 0) {
        return false; // no leaf is empty: the tree goes
    }
    // A leaf that would hold too many entries gives some to a neighbour with room, one
    // that would hold too few takes some from a neighbour that can spare them, so that
    // the leaves stay full where typing goes on at the end of one.
    TNode* parent = depth > 0 ? path[depth - 1] : nullptr;
    const std::uint32_t e = depth > 0 ? entries[depth - 1] : 0;
    TNode* before = parent != nullptr && e > 0 ? parent->child[e - 1] : nullptr;
    TNode* after = parent != nullptr && e + 1 < parent->n ? parent->child[e + 1] : nullptr;
    std::uint32_t fromBefore = 0; // entries to take from there after the edit
    std::uint32_t fromAfter = 0;
    if (n > kMost) {
        const auto over = static_cast<std::uint32_t>(n - kMost);
        if (after != nullptr && after->n + over <= kMost - kRoom &&
            node->n - over >= at + removed) {
            MoveToFront(*after, *node, node->n - over, over);
            before = nullptr;
        } else if (before != nullptr && before->n + over <= kMost - kRoom && at >= over) {
            MoveToEnd(*before, *node, 0, over);
            at -= over;
            after = nullptr;
        } else {
            KeepSpare(depth + 2);
            SplitLeaf(path, entries, depth, node, at, removed, pieces);
            return true;
        }
    } else if (n < kLeast && node != root_) {
        const auto under = static_cast<std::uint32_t>(kLeast - n);
        if (after != nullptr && after->n >= kLeast + under) {
            fromAfter = under;
            before = nullptr;
        } else if (before != nullptr && before->n >= kLeast + under) {
            fromBefore = under;
            after = nullptr;
        } else {
            return false;
        }
    } else {
        before = nullptr;
        after = nullptr;
    }
    Close(*node, at, removed);
    Open(*node, at, static_cast<std::uint32_t>(pieces.size()));
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        SetPiece(*node, at + i, pieces[i], keepsLines_);
    }
    if (fromBefore > 0) {
        MoveToFront(*node, *before, before->n - fromBefore, fromBefore);
    }
    if (fromAfter > 0) {
        MoveToEnd(*node, *after, 0, fromAfter);
    }
    if (before != nullptr) {
        SetChild(*parent, e - 1, before);
    }
    if (after != nullptr) {
        SetChild(*parent, e + 1, after);
    }
    while (depth > 0) {
        --depth;
        SetChild(*path[depth], entries[depth], node);
        node = path[depth];
    }
    return true;
}

void TPieceText::SplitLeaf(std::array<TNode*, kPathMost>& path,
                           std::array<std::uint32_t, kPathMost>& entries, std::uint32_t depth,
                           TNode* leaf, std::uint32_t at, std::uint32_t removed,
                           const TPieceList& pieces) {
    // The entries of the leaf after the edit, in order: its first `at`, the pieces, its
    // entries after the removed ones; the first `keep` of them stay, the others go to a
    // new leaf.
    TPool pool(spare_);
    TNode* next = pool.Take(0);
    const std::uint32_t tail = leaf->n - at - removed;
    const auto count = static_cast<std::uint32_t>(pieces.size());
    const std::uint32_t keep = (at + count + tail) / 2;
    MoveToEnd(*next, *leaf, at + removed, tail);
    Close(*leaf, at, removed);
    std::uint32_t i = 0;
    std::uint32_t place = 0; // of the next piece in the new leaf
    if (at >= keep) {
        MoveToFront(*next, *leaf, keep, at - keep);
        place = at - keep;
    } else {
        for (; i < count && leaf->n < keep; ++i) {
            SetPiece(*leaf, leaf->n++, pieces[i], keepsLines_);
        }
    }
    Open(*next, place, count - i);
    for (; i < count; ++i) {
        SetPiece(*next, place++, pieces[i], keepsLines_);
    }
    // The new leaf goes after the old one, each node above that is full cut in two.
    TNode* node = leaf;
    TNode* extra = next;
    while (depth > 0) {
        --depth;
        TNode* parent = path[depth];
        SetChild(*parent, entries[depth], node);
        extra = extra != nullptr ? InsertChild(parent, entries[depth] + 1, extra, pool) : nullptr;
        node = parent;
    }
    if (extra != nullptr) {
        root_ = RootOver(root_, extra, pool);
    }
}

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
        std::size_t entry = 0;
        std::size_t start = 0;
        TPiece head = LeafOf(i, &entry, &start)->pieces[entry];
        if (start < pos) {
            head.length = std::min(head.length, pos - start);
            AppendJoined(replacement, head);
        }
    }
    for (const TPiece& piece : inserted) {
        AppendJoined(replacement, piece);
    }
    for (std::size_t i = std::max(first, atEnd); i < last; ++i) {
        std::size_t entry = 0;
        std::size_t start = 0;
        TPiece tail = LeafOf(i, &entry, &start)->pieces[entry];
        if (start + tail.length > end) {
            const std::size_t skip = end > start ? end - start : 0;
            tail.start += skip;
            tail.length -= skip;
            AppendJoined(replacement, tail);
        }
    }
    if (ReplaceInLeaf(first, last, replacement)) {
        return;
    }
    if (first == 0 && last == count && (root_ == nullptr || replacement.empty())) {
        // The whole text goes, or a text is put where there was none: no cut, no join.
        const std::size_t built = NodesFor(replacement.size());
        KeepSpare(built);
        std::vector<TNode*> level;
        std::vector<TNode*> above;
        level.reserve(built);
        above.reserve(built);
        // From here on nothing allocates.
        TPool pool(spare_);
        Destroy(root_, pool);
        root_ = Build(replacement, keepsLines_, pool, level, above);
        return;
    }
    const std::size_t height = root_ != nullptr ? root_->height : 0;
    const std::size_t built = NodesFor(replacement.size());
    KeepSpare(built + NodesForEdit(height));
    std::vector<TNode*> level;
    std::vector<TNode*> above;
    level.reserve(built);
    above.reserve(built);

    // From here on nothing allocates.
    TPool pool(spare_);
    TNode* made = Build(replacement, keepsLines_, pool, level, above);
    auto [before, rest] = CutAt(root_, first, pool);
    auto [changed, after] = CutAt(rest, last - first, pool);
    Destroy(changed, pool);
    root_ = Join(Join(before, made, pool), after, pool);
    // What is kept at hand: as much as the next edit may take, but for new pieces.
    Trim(spare_, NodesForEdit(root_ != nullptr ? root_->height : 0));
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
    const std::size_t built = NodesFor(joined.size());
    std::vector<TNode*> made;
    made.reserve(built);
    std::vector<TNode*> level;
    std::vector<TNode*> above;
    level.reserve(built);
    above.reserve(built);
    try {
        while (made.size() < built) {
            made.push_back(new TNode);
        }
    } catch (...) {
        for (TNode* node : made) {
            delete node;
        }
        throw;
    }
    // From here on nothing allocates.
    TPool pool(made);
    TNode* tree = Build(joined, keepsLines_, pool, level, above);
    TPool spare(spare_);
    Destroy(root_, spare);
    root_ = tree;
    Trim(spare_, NodesForEdit(root_ != nullptr ? root_->height : 0));
}

std::size_t TPieceText::MemoryBytes() const {
    std::size_t total = (NodeCount(root_) + spare_.size()) * sizeof(TNode);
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
    if (node == nullptr) {
        return;
    }
    node->summed = false;
    for (std::uint32_t i = 0; i < node->n; ++i) {
        node->known[i] = false;
        if (node->height > 0) {
            ForgetSteps(node->child[i]);
        }
    }
}

// Makes the steps below `node` not yet made, within `budget` when one is given; true
// once all are made.
bool MakeSteps(const TValueGrouping& grouping, const TNode* node, std::size_t* budget) {
    for (std::uint32_t i = 0; i < node->n; ++i) {
        if (node->known[i]) {
            continue;
        }
        if (node->height > 0) {
            const TNode* child = node->child[i];
            if (!MakeSteps(grouping, child, budget)) {
                return false;
            }
            node->steps[i] = child->before[child->n];
        } else {
            const TPiece& piece = node->pieces[i];
            if (budget != nullptr && !SourceOf(piece).MakeSteps(grouping, piece, *budget)) {
                return false;
            }
            node->steps[i] = StepOfPiece(grouping, piece, 0, piece.length);
        }
        node->known[i] = true;
    }
    if (!node->summed) {
        WithWidth(grouping, [&](auto width) {
            node->before[0] = TGroupStep{};
            for (std::uint32_t i = 0; i < node->n; ++i) {
                node->before[i + 1] = ThenOfWidth(width, node->before[i], node->steps[i]);
            }
        });
        node->summed = true;
    }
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
    return root_ == nullptr || MakeSteps(grouping, root_, &length);
}

TValueState TPieceText::ValueStateBefore(const TValueGrouping& grouping, std::size_t pos) const {
    StepsOf(grouping);
    if (root_ == nullptr) {
        return {};
    }
    MakeSteps(grouping, root_, nullptr);
    return WithWidth(grouping, [&](auto width) {
        TValueState state;
        const TNode* node = root_;
        std::size_t total = Size();
        while (pos > 0) {
            if (pos >= total) {
                return ApplyOfWidth(width, state, node->before[node->n]);
            }
            std::size_t start = 0;
            const std::uint32_t i = EntryAt(*node, total, pos, &start);
            pos -= start;
            state = ApplyOfWidth(width, state, node->before[i]);
            if (pos == 0) {
                break;
            }
            if (node->height == 0) {
                return ApplyOfWidth(width, state, StepOfPiece(grouping, node->pieces[i], 0, pos));
            }
            total = node->size[i];
            node = node->child[i];
            PrefetchNode(node, node->before);
        }
        return state;
    });
}

std::size_t TPieceText::ValueStart(const TValueGrouping& grouping, std::size_t value) const {
    StepsOf(grouping);
    if (root_ == nullptr) {
        return 0;
    }
    MakeSteps(grouping, root_, nullptr);
    return WithWidth(grouping, [&](auto width) {
        TValueState state;
        std::size_t at = 0;
        const TNode* node = root_;
        while (true) {
            // The last entry whose steps before it leave the value unstarted: the one
            // that starts it.
            std::uint32_t lo = 0;
            std::uint32_t hi = node->n;
            while (lo < hi) {
                const std::uint32_t mid = (lo + hi + 1) / 2;
                if (ApplyOfWidth(width, state, node->before[mid]).started > value) {
                    hi = mid - 1;
                } else {
                    lo = mid;
                }
            }
            if (lo == node->n) {
                return Size();
            }
            state = ApplyOfWidth(width, state, node->before[lo]);
            for (std::uint32_t i = 0; i < lo; ++i) {
                at += node->size[i];
            }
            if (node->height == 0) {
                const TPiece& piece = node->pieces[lo];
                return at + SourceOf(piece).Locate(grouping, piece, state, value);
            }
            node = node->child[lo];
            PrefetchNode(node, node->before);
        }
    });
}

// ---- Lines ---------------------------------------------------------------------------------

namespace {

// `sum` (of `empty` characters when `empty`) followed by the entries [0, k) of `node`,
// whose entries' sum is `all` when known: summed from the nearer end.
TLineSum JoinFirst(const TLineSum& sum, bool empty, const TNode& node, std::uint32_t k,
                   const TLineSum* all) noexcept {
    if (all == nullptr || k <= node.n / 2) {
        return JoinEntries(sum, empty, node, k);
    }
    TLineSum first = *all;
    if (k < node.n) {
        // The entries from k on, and what the entries before them leave of `all`.
        TLineSum rest = node.lines[node.n - 1];
        for (std::uint32_t i = node.n - 1; i-- > k;) {
            rest = JoinLines(node.lines[i], rest);
        }
        const std::size_t pair = node.lines[k - 1].lastCr && rest.firstLf ? 1U : 0U;
        first = {all->breaks - rest.breaks + pair, all->crlf - rest.crlf - pair, all->firstLf,
                 node.lines[k - 1].lastCr};
    }
    return empty ? first : JoinLines(sum, first);
}

} // namespace

TLineSum TPieceText::LinesBefore(std::size_t pos, bool* lfAt) const {
    TLineSum sum;
    bool empty = true;
    // The piece the descent ends in, which holds `pos`.
    const TPiece* holder = nullptr;
    std::size_t offset = 0;
    const TNode* node = root_;
    std::size_t total = Size();
    const TLineSum* all = nullptr; // of the node's entries, known below the root
    while (node != nullptr) {
        if (pos >= total) {
            sum = JoinEntries(sum, empty, *node, node->n);
            break;
        }
        std::size_t start = 0;
        const std::uint32_t i = EntryAt(*node, total, pos, &start);
        pos -= start;
        sum = JoinFirst(sum, empty, *node, i, all);
        empty = empty && i == 0;
        if (node->height == 0) {
            if (pos > 0) {
                const TLineSum part = LinesOf(node->pieces[i], 0, pos);
                sum = empty ? part : JoinLines(sum, part);
            }
            holder = &node->pieces[i];
            offset = pos;
            break;
        }
        total = node->size[i];
        all = &node->lines[i];
        node = node->child[i];
        PrefetchNode(node, node->lines);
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
    return (root_ != nullptr ? LinesIn(*root_).breaks : 0) + 1;
}

std::pair<std::size_t, std::size_t> TPieceText::StartAndCrLf(std::size_t line) const {
    std::size_t k = line - 1; // the break before it, from 0
    std::size_t at = 0;
    std::size_t crlf = 0;
    bool lfAfter = false; // the character after the node is an LF
    const TNode* node = root_;
    while (node != nullptr) {
        const TNode* below = nullptr;
        for (std::uint32_t i = 0; i < node->n; ++i) {
            const TLineSum& own = node->lines[i];
            const bool lfNext = i + 1 < node->n ? node->lines[i + 1].firstLf : lfAfter;
            const bool pair = own.lastCr && lfNext;
            const std::size_t breaks = own.breaks - (pair ? 1U : 0U);
            if (k < breaks) {
                if (node->height == 0) {
                    const TPiece& piece = node->pieces[i];
                    const TBreakPlace place = SourceOf(piece).BreakAt(piece, 0, piece.length, k);
                    return {at + place.last + 1, crlf + place.crlf};
                }
                lfAfter = lfNext;
                below = node->child[i];
                PrefetchNode(below, below->lines);
                break;
            }
            k -= breaks;
            at += node->size[i];
            crlf += own.crlf + (pair ? 1U : 0U);
        }
        node = below;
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
