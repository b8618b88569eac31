// The conversions of a text held as pieces: the same walk as the whole-text
// conversions, fed the text run by run, so that the source never has to be in one
// piece of memory. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/TextPieces.h"

#include <cstddef>
#include <functional>

namespace quorvel {

// The conversion from `from` of a text held as pieces, with the targets as pieces.
struct TPieceConversion {
    TPieceList first;
    TPieceList second;
    TConversionStop stop = TConversionStop::Completed;
    std::size_t errorStart = 0;
    std::size_t errorLength = 0;
    std::size_t values = 0;
    bool cancelled = false; // the progress asked to stop: nothing else holds
};

// Told how much of the work is done, of how much; returns false to cancel.
using TConversionProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Converts `source` into pieces. A dump in the source's own base, from the first place
// between values (or a value's space) in its piece to the last, met where no digit
// waits, stands for the same bytes as the dumps of them in the target bases: those are
// handed on in O(1) without a character made. Met where a hex digit waits, a hex dump
// stands for its bytes shifted by a nibble: made in one pass when it holds fewer than
// kLazyShift values, and otherwise made when they are read (a block over the dump's
// own, read through whatever it is read through), in O(1). The characters of a
// piece before and after those places (a dump cut within a value) are walked, and
// everything else, counted first so that each target's text of a walked stretch is
// allocated once at its exact size. Throws std::bad_alloc.
//
// A walked stretch of at least `lazyStretch` characters is not written out: its targets
// are made when they are read (ConvertedText.h), at a few bytes per thousand
// characters.
inline constexpr std::size_t kLazyStretch = std::size_t{1} << 20;
inline constexpr std::size_t kLazyShift = std::size_t{64} << 10;
TPieceConversion ConvertToPieces(TBaseKind from, const TPieceText& source,
                                 const TConversionProgress& progress = {},
                                 std::size_t lazyStretch = kLazyStretch);

} // namespace quorvel
