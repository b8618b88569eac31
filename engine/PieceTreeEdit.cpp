// The edits of the tree of a text's pieces (PieceTree.cpp): within one leaf, which
// changes the leaf and the sums above it, or made of cuts and joins of trees, each with
// its nodes readied before it begins so that once begun it needs no memory.
#include "engine/PieceTreeNodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvel {

using namespace piece_tree;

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
    const std::size_t count = CountOfTree(root_);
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

} // namespace quorvel
