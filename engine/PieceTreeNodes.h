// The nodes of the tree of a text's pieces (TPieceText, PieceTree.cpp) and what the
// tree's files do with them: only PieceTree*.cpp include this header, which is no part
// of the engine's interface. A node's entries and their sums, the nodes kept at hand for
// an edit, and the cuts and joins of trees (PieceTreeNodes.cpp). What a descent calls is
// here, inline, so that each descent is compiled as one piece. Plain C++, no toolkit.
#pragma once

// Defined for the engine's own files only (engine/CMakeLists.txt).
#ifndef QUORVEL_ENGINE_INTERNAL
#error "PieceTreeNodes.h is the tree of pieces' own header, not the engine's interface"
#endif

#include "engine/PieceSource.h"
#include "engine/TextPieces.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvel {

namespace piece_tree {

constexpr std::uint32_t kMost = 16;         // entries of a node
constexpr std::uint32_t kLeast = kMost / 2; // of a node that is not the root
// The entries a leaf that takes some from an overfilled neighbour leaves free, so that
// an edit of it that adds a piece or two does not cut it in two.
constexpr std::uint32_t kRoom = 2;

} // namespace piece_tree

// A node of the tree: its entries side by side, each with the sums of what it holds
// (a leaf's entries are its pieces, another node's are the nodes below it).
struct TPieceText::TNode {
    std::uint32_t n = 0;                                 // entries
    std::uint32_t height = 0;                            // 0: a leaf
    mutable std::array<bool, piece_tree::kMost> known{}; // steps[i] is made
    std::array<TNode*, piece_tree::kMost> child{};
    std::array<std::size_t, piece_tree::kMost> size{};  // characters of each entry
    std::array<std::size_t, piece_tree::kMost> count{}; // pieces of each entry
    std::array<TLineSum, piece_tree::kMost> lines{};    // (when the text keeps lines)
    // The value walk's steps, made when asked for.
    mutable std::array<TGroupStep, piece_tree::kMost> steps{};
    // The steps of the entries before each, [0, i), made with the steps; `summed` when
    // made for the entries as they are.
    mutable std::array<TGroupStep, piece_tree::kMost + 1> before{};
    mutable bool summed = false;
    std::array<TPiece, piece_tree::kMost> pieces{};
};

namespace piece_tree {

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

inline void MoveEntry(TNode& to, std::uint32_t j, TNode& from, std::uint32_t i) noexcept {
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
inline void Open(TNode& node, std::uint32_t at, std::uint32_t k) noexcept {
    node.summed = false;
    for (std::uint32_t i = node.n; i-- > at;) {
        MoveEntry(node, i + k, node, i);
    }
    node.n += k;
}

// Removes the entries [at, at + k); their pieces are let go of.
inline void Close(TNode& node, std::uint32_t at, std::uint32_t k) noexcept {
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
inline void MoveToEnd(TNode& to, TNode& from, std::uint32_t at, std::uint32_t k) noexcept {
    for (std::uint32_t i = 0; i < k; ++i) {
        MoveEntry(to, to.n + i, from, at + i);
    }
    to.n += k;
    Close(from, at, k);
}

// Moves the entries [at, at + k) of `from` to the front of `to`.
inline void MoveToFront(TNode& to, TNode& from, std::uint32_t at, std::uint32_t k) noexcept {
    Open(to, 0, k);
    for (std::uint32_t i = 0; i < k; ++i) {
        MoveEntry(to, i, from, at + i);
    }
    Close(from, at, k);
}

inline std::size_t SizeOf(const TNode& node) noexcept {
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < node.n; ++i) {
        sum += node.size[i];
    }
    return sum;
}

inline std::size_t CountOf(const TNode& node) noexcept {
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < node.n; ++i) {
        sum += node.count[i];
    }
    return sum;
}

// The characters and the pieces of the tree `root` (null for an empty text): what
// TPieceText's Size and PieceCount answer, here so that the descents of each of the
// tree's files have them inline.
inline std::size_t SizeOfTree(const TNode* root) noexcept {
    return root != nullptr ? SizeOf(*root) : 0;
}

inline std::size_t CountOfTree(const TNode* root) noexcept {
    return root != nullptr ? CountOf(*root) : 0;
}

// The line breaks of `sum` (of `empty` characters when `empty`) followed by the entries
// [0, k) of `node`.
inline TLineSum JoinEntries(const TLineSum& sum, bool empty, const TNode& node,
                            std::uint32_t k) noexcept {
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
inline TLineSum LinesIn(const TNode& node) noexcept {
    return JoinEntries(TLineSum{}, true, node, node.n);
}

// Makes entry `i` of `parent` the node `child`, with its sums.
inline void SetChild(TNode& parent, std::uint32_t i, TNode* child) noexcept {
    parent.child[i] = child;
    parent.size[i] = SizeOf(*child);
    parent.count[i] = CountOf(*child);
    parent.lines[i] = LinesIn(*child);
    parent.known[i] = false;
    parent.summed = false;
}

// Fills a leaf's entry `i` with `piece`.
inline void SetPiece(TNode& leaf, std::uint32_t i, const TPiece& piece, bool keepLines) {
    leaf.pieces[i] = piece;
    leaf.size[i] = piece.length;
    leaf.count[i] = 1;
    leaf.lines[i] = keepLines ? SourceOf(piece).Lines(piece, 0, piece.length) : TLineSum{};
    leaf.known[i] = false;
    leaf.summed = false;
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

// The nodes a tree of `entries` leaves' entries is built of.
inline std::size_t NodesFor(std::size_t entries) noexcept {
    std::size_t total = 0;
    while (entries > 1) {
        entries = (entries + kMost - 1) / kMost;
        total += entries;
    }
    return total + (entries == 1 && total == 0 ? 1 : 0);
}

// The most nodes a cut of a tree of height `height` takes: at each level one, and two
// joins of trees at most a level higher.
inline std::size_t NodesForCut(std::size_t height) noexcept {
    return (height + 1) * (height + 5);
}

// The entry of `node`, whose entries hold `total` characters, that holds `pos` (<
// total), and where it starts: its sizes read from the nearer end.
inline std::uint32_t EntryAt(const TNode& node, std::size_t total, std::size_t pos,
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

// As many nodes as an edit of a text whose tree has height `height` takes, but for those
// of the pieces it puts in.
inline std::size_t NodesForEdit(std::size_t height) noexcept {
    return NodesForCut(height) + NodesForCut(height + 1) + 2 * (height + 8);
}

// Gives the nodes of the tree `node` (which may be null) back to `pool`.
void Destroy(TNode* node, TPool& pool) noexcept;
// Deletes the nodes of the tree `node` (which may be null).
void Delete(TNode* node) noexcept;
// The nodes of the tree `node` (which may be null).
std::size_t NodeCount(const TNode* node) noexcept;
// Lets go of the nodes at hand beyond `keep`.
void Trim(std::vector<TNode*>& spare, std::size_t keep) noexcept;
// A new root over `a` and `b`.
TNode* RootOver(TNode* a, TNode* b, TPool& pool);
// The tree of `a`'s pieces followed by `b`'s.
TNode* Join(TNode* a, TNode* b, TPool& pool);
// Cuts `node` (null when the text is empty) into the trees of its first `k` pieces and
// of the rest; either may be null.
std::pair<TNode*, TNode*> CutAt(TNode* node, std::size_t k, TPool& pool);
// Puts `child` at entry `at` of `node`; when `node` is full, it keeps half of the
// entries and the others go to a new node, which is returned to be put after it.
TNode* InsertChild(TNode* node, std::uint32_t at, TNode* child, TPool& pool);
// The tree of `pieces` (their lines listed where kept), its nodes as full as they come
// evenly; `level` and `above` hold room for NodesFor(pieces.size()) nodes.
TNode* Build(const TPieceList& pieces, bool keepLines, TPool& pool, std::vector<TNode*>& level,
             std::vector<TNode*>& above);
// A copy of the tree `node` (which may be null).
TNode* Clone(const TNode* node);

} // namespace piece_tree

} // namespace quorvel
