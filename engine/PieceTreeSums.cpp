// The sums of the tree of a text's pieces (PieceTree.cpp) that are not simple counts:
// the value walk's steps, made when asked for, and the line breaks, and the descents
// that answer values and lines with them.
#include "engine/PieceTreeNodes.h"

#include "engine/ValueSteps.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quorvel {

using namespace piece_tree;

TGroupStep StepOfPiece(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                       std::size_t to) {
    return SourceOf(piece).Step(grouping, piece, from, to);
}

TLineSum TPieceText::LinesOf(const TPiece& piece, std::size_t from, std::size_t to) {
    return SourceOf(piece).Lines(piece, from, to);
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
        std::size_t total = SizeOfTree(root_);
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
                return SizeOfTree(root_);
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
    std::size_t total = SizeOfTree(root_);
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
    return {SizeOfTree(root_), crlf};
}

std::size_t TPieceText::LineStart(std::size_t line) const {
    if (line == 0 || line >= LineCount()) {
        return line == 0 ? 0 : SizeOfTree(root_);
    }
    return StartAndCrLf(line).first;
}

std::size_t TPieceText::LineOf(std::size_t pos) const {
    pos = std::min(pos, SizeOfTree(root_));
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
    return LinesBefore(std::min(pos, SizeOfTree(root_))).crlf;
}

} // namespace quorvel
