// Where each byte value stands in a view's text, so that a selection in one view can be
// mapped to the same values in the other two.
//
// After a conversion the three views hold the same values in order: the source with its
// own grouping rules, each target with a fixed number of digits per value. A value's
// characters are its digits; separators (space, CR, LF) belong to no value. Only the
// first `valueCount` values are linked: the values the conversion wrote. A waiting odd
// hex digit, a group cut off by a bad character or a decimal group above 255 is no
// linked value.
//
// The index keeps a checkpoint of the walk every kCheckpointSpacing characters and is
// built as far as it is asked, so that it costs a few bytes per thousand characters and
// a query walks at most one spacing of text from the nearest checkpoint. A dump of
// bytes (an imported file, a conversion's output) has values of one width and single
// spaces, so its stretch is crossed by arithmetic with one checkpoint at each end,
// whatever its size.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/TextPieces.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

// How a text groups its digits into values.
struct TValueGrouping {
    std::size_t digitsPerValue; // the most digits of one value
    bool separatorEndsValue;    // a separator ends a value before it is full
};

// Steps a walk over the values of a text of `grouping` by the character `c`: `started`
// counts the values begun, `digits` the digits of the value open. True when `c` is a
// digit that starts a value (every character that is no separator counts as a digit).
inline bool StepValue(const TValueGrouping& grouping, std::size_t& started, std::size_t& digits,
                      char c) {
    if (IsSeparator(c)) {
        if (grouping.separatorEndsValue) {
            digits = 0;
        }
        return false;
    }
    const bool starts = digits == 0;
    if (starts) {
        ++started;
    }
    digits = digits + 1 == grouping.digitsPerValue ? 0 : digits + 1;
    return starts;
}

// The grouping of the text of a view: the source of a conversion from `source`, or a
// target of it written in base `base`.
TValueGrouping SourceGrouping(TBaseKind source);
TValueGrouping TargetGrouping(TBaseKind base);

// The characters of a selection [start, end) (either way round, clamped to the text)
// whose values it stands for: a caret (start == end) stands for the value it stands in
// or touches, the one before it first; nothing when it touches none.
std::optional<std::pair<std::size_t, std::size_t>>
SelectedRange(const TPieceText& text, std::size_t start, std::size_t end);

class TValueIndex {
public:
    static constexpr std::size_t kCheckpointSpacing = 4096;

    TValueIndex(TValueGrouping grouping, std::size_t valueCount);

    std::size_t ValueCount() const { return valueCount_; }

    // Builds the checkpoints of `text` for `length` more characters; true once every
    // checkpoint is built, so that no query walks far.
    bool BuildMore(const TPieceText& text, std::size_t length) {
        BuildTo(text, checkpoints_.back().position + length);
        return checkpoints_.back().position + kCheckpointSpacing > text.Size();
    }

    // The values [first, last] that the selection [start, end) covers, a partly covered
    // value counting whole; with start == end (a caret), the value the caret stands in
    // or at the edge of. Nothing when no linked value is covered or touched.
    std::optional<std::pair<std::size_t, std::size_t>> ValuesAt(const TPieceText& text,
                                                                std::size_t start, std::size_t end);

    // The characters [begin, end) from the first digit of value `first` to after the
    // last digit of value `last` (first <= last < ValueCount()). Separators inside the
    // range belong to no value.
    std::pair<std::size_t, std::size_t> CharsOf(const TPieceText& text, std::size_t first,
                                                std::size_t last);

private:
    // The walk's state before a character: how many values have started, and how many
    // digits the current value holds.
    struct TState {
        std::size_t position = 0;
        std::size_t started = 0;
        std::size_t digits = 0;
    };

    // Steps the walk over the character at `state.position`; true when it is a digit
    // that starts a value.
    bool Step(TState& state, char c) const;
    // The state before character `position`.
    TState StateAt(const TPieceText& text, std::size_t position);
    static constexpr std::size_t kNoValue = static_cast<std::size_t>(-1);
    // Extends the checkpoints up to `position`, or until value `value` has started.
    void BuildTo(const TPieceText& text, std::size_t position, std::size_t value = kNoValue);
    // The position of the first digit of value `value`.
    std::size_t StartOf(const TPieceText& text, std::size_t value);
    // Where `state` stands in a dump whose values have this grouping's width, between
    // values or within one as far as the state says: the piece and the place in its
    // dump. Within such a dump the walk's state follows from arithmetic.
    struct TInDump {
        std::size_t pieceStart; // of the piece in the text
        std::size_t at;         // the state's position in the piece's dump
        std::size_t end;        // the piece's end in its dump
    };
    std::optional<TInDump> InDump(const TPieceText& text, const TState& state) const;
    // Moves `state` within such a dump to its last place between values at or before
    // `limit` before value `value` starts; false when it cannot move. Within what a
    // conversion writes (a converted piece) it moves from one of the conversion's
    // marks to another likewise.
    bool Jump(const TPieceText& text, TState& state, std::size_t limit,
              std::size_t value = kNoValue) const;
    bool JumpConverted(const TPieceText& text, TState& state, std::size_t limit,
                       std::size_t value) const;
    // How far the walk goes in one step from `state`: one spacing, or to the next mark
    // within a converted piece.
    std::size_t StepLength(const TPieceText& text, const TState& state) const;
    // The first digit of `value` when it lies in such a dump at `state`.
    std::optional<std::size_t> ValueInDump(const TPieceText& text, const TState& state,
                                           std::size_t value) const;
    // The last checkpoint at or before `position`.
    const TState& CheckpointBefore(std::size_t position) const;

    TValueGrouping grouping_;
    std::size_t valueCount_;
    std::vector<TState> checkpoints_; // in order of position, from 0, as far as built
};

} // namespace quorvel
