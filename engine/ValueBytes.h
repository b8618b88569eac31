// The bytes that a view's text stands for, read by the rules of the conversion from
// the view's base, and the search for a byte sequence among them. Plain C++, no
// toolkit.
//
// The reading is the conversion's walk fed the text span by span, so that it finds the
// same values and stops at the same bad input, with one shortcut: a dump of the view's
// own base, entered at a value's start with no digit waiting, stands for its block's
// bytes, which are handed on where they lie instead of being made into digits and read
// back (or streamed from the file a block over a file reads, in runs).
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/TextPieces.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>

namespace quorvel {

class TValueMap;

// What a reading met.
struct TByteReading {
    std::size_t values = 0;                            // bytes handed on
    bool stoppedBySink = false;                        // the sink wanted no more
    TConversionStop stop = TConversionStop::Completed; // bad input before the values asked for
    std::size_t errorStart = 0;                        // where it lies in the text
    std::size_t errorLength = 0;                       // how many characters to select
    // The bad input is bytes of a file shown from disk that could not be read: the file
    // changed (FileBytes.h).
    bool unreadable = false;
};

// Runs of bytes handed on at a time, at most: a sink hears from the reading at least
// this often.
inline constexpr std::size_t kByteRun = 4 << 20;

// Reads the values of `text`, written in `base`, from position `from` (the text's start
// or the first digit of a value) until `count` values have been read or the text ends,
// and hands their bytes to `sink` in runs (a run's characters are the bytes).
TByteReading ReadValueBytes(const TPieceText& text, TBaseKind base, std::size_t from,
                            std::size_t count, TSpanSink sink);

// All the values of `text` from its start: what the conversion from `base` reads.
inline TByteReading ReadAllBytes(const TPieceText& text, TBaseKind base, TSpanSink sink) {
    return ReadValueBytes(text, base, 0, std::numeric_limits<std::size_t>::max(), sink);
}

enum class TFindOutcome {
    Found,
    NotFound,
    Stopped,   // bad input in the text ended the search
    Cancelled, // the progress asked to stop
};

struct TFindResult {
    TFindOutcome outcome = TFindOutcome::NotFound;
    std::size_t value = 0; // the first value of the match
    bool wrapped = false;  // found after running past one end of the text
    TConversionStop stop = TConversionStop::Completed;
    std::size_t errorStart = 0;
    std::size_t errorLength = 0;
    bool unreadable = false; // Stopped by bytes of a file that could not be read
};

// Told how many of `total` values a search has read; returns false to cancel it.
using TSearchProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Looks for `pattern` among the bytes of the values of `text`, as `map` groups them.
// Forward: the first match that starts at value `from` or later, else (wrapped) the
// first that starts before it. Backward: the last match that starts before `from`, else
// (wrapped) the last that starts at `from` or later.
TFindResult FindBytes(TValueMap& map, const TPieceText& text, std::string_view pattern,
                      std::size_t from, bool forward, const TSearchProgress& progress);

} // namespace quorvel
