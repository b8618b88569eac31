// Lines and columns of a text walked from its start: a line ends at LF, at CR LF, or at
// a lone CR. Told each separator, or the CRs and LFs of a run at once. Plain C++, no
// toolkit.
#pragma once

#include "engine/WalkKernels.h"

#include <bit>
#include <cstdint>

namespace quorvel {

class TLineTracker {
public:
    // The separator `c` at `at`.
    void Note(char c, std::uint64_t at) {
        if (c == ' ') {
            return;
        }
        // An LF right after a CR ends the same line.
        if (c == '\r' || at != afterCr_) {
            ++breaks_;
        }
        afterCr_ = c == '\r' ? at + 1 : kNoCr;
        lineStart_ = at + 1;
    }

    // The CRs and LFs of the sixty-four characters from `at` on, a bit each.
    void NoteRun(std::uint64_t crs, std::uint64_t lfs, std::uint64_t at) {
        const std::uint64_t breaks = crs | lfs;
        if (breaks == 0) {
            return;
        }
        const std::uint64_t afterCr = crs << 1 | (afterCr_ == at ? 1U : 0U);
        breaks_ += BitCount(crs) + BitCount(lfs & ~afterCr);
        const auto last = static_cast<unsigned>(63 - std::countl_zero(breaks));
        lineStart_ = at + last + 1;
        afterCr_ = (crs >> last & 1U) != 0 ? at + last + 1 : kNoCr;
    }

    // The line and column of `at`, at or after everything noted, both from 1.
    std::uint64_t Line() const { return breaks_ + 1; }
    std::uint64_t Column(std::uint64_t at) const { return at - lineStart_ + 1; }

private:
    static constexpr std::uint64_t kNoCr = ~std::uint64_t{0};
    std::uint64_t breaks_ = 0;      // line breaks walked
    std::uint64_t lineStart_ = 0;   // position of the current line's first character
    std::uint64_t afterCr_ = kNoCr; // position right after the last CR walked
};

} // namespace quorvel
