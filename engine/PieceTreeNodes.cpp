// The tree of a text's pieces: the nodes given back and let go of, and the cuts and
// joins of trees, which an edit beyond one leaf is made of (PieceTreeNodes.h).
#include "engine/PieceTreeNodes.h"

#include <memory>

namespace quorvel::piece_tree {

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

// Lets go of the nodes at hand beyond `keep`.
void Trim(std::vector<TNode*>& spare, std::size_t keep) noexcept {
    while (spare.size() > keep) {
        delete spare.back();
        spare.pop_back();
    }
}

// ---- Cuts and joins ------------------------------------------------------------------------

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

} // namespace quorvel::piece_tree
