/*
 * Answers for a dump by computing from the block's bytes or from positions alone, storing nothing
 * between calls. Offsets count from the piece's start, and piece.start is added before WriteDump
 * or DumpStep sees them, since a piece may begin partway into its dump. Finding a value is a
 * binary search over such steps.
 */
#include "engine/DumpSource.h"

#include <algorithm>
#include <array>

namespace quorvel {

void TDumpSource::Write(const TPiece& piece, std::size_t from, std::size_t count, char* out) const {
    WriteDump(*piece.block, piece.base, piece.start + from, count, out);
}

bool TDumpSource::ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                              TSpanSink sink) const {
    // Filled anew for each run, so the view given to the sink holds only during that call.
    std::array<char, TPieceText::kDumpSpan> buffer;
    for (std::size_t done = 0; done < count;) {
        const std::size_t run = std::min(count - done, buffer.size());
        WriteDump(*piece.block, piece.base, piece.start + from + done, run, buffer.data());
        if (!sink(std::string_view(buffer.data(), run))) {
            return false;
        }
        done += run;
    }
    return true;
}

void TDumpSource::ListLines(const TPiece& /*piece*/) const {}

TLineSum TDumpSource::Lines(const TPiece& /*piece*/, std::size_t /*from*/,
                            std::size_t /*to*/) const {
    return {}; // digits and spaces only
}

TBreakPlace TDumpSource::BreakAt(const TPiece& /*piece*/, std::size_t /*from*/, std::size_t to,
                                 std::size_t /*k*/) const {
    return {to - 1, 0}; // never asked: there is none
}

TGroupStep TDumpSource::Step(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                             std::size_t to) const {
    return DumpStep(grouping, DigitCount(piece.base), piece.start + from, to - from);
}

bool TDumpSource::MakeSteps(const TValueGrouping& /*grouping*/, const TPiece& /*piece*/,
                            std::size_t& /*budget*/) const {
    return true; // computed, at no cost
}

std::size_t TDumpSource::Locate(const TValueGrouping& grouping, const TPiece& piece,
                                TValueState state, std::size_t value) const {
    // The first character after which the value has started: a search by steps, each
    // computed.
    std::size_t low = 0;
    // Needs a piece that is not empty, as length - 1 would wrap at 0; a value that does not start
    // here gives the last index.
    std::size_t high = piece.length - 1;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        // Tests the prefix that ends with mid. With length 6 and the value started after 4
        // characters, mid goes 2, 4, 3 and the result is index 3.
        if (Apply(grouping, state, Step(grouping, piece, 0, mid + 1)).started > value) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

bool IsDumpIn(const TPiece& piece, TBaseKind base) {
    return piece.kind == TPieceKind::Dump && piece.base == base;
}

} // namespace quorvel
