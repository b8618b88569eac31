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
//
// The nodes and what is done with them are in PieceTreeNodes.h and .cpp, the edits in
// PieceTreeEdit.cpp, the values' and the lines' sums in PieceTreeSums.cpp; here are the
// questions of positions and pieces.
#include "engine/PieceTreeNodes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace quorvel {

using namespace piece_tree;

namespace {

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
    return SizeOfTree(root_);
}

std::size_t TPieceText::PieceCount() const {
    return CountOfTree(root_);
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

} // namespace quorvel
