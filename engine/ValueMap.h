// Where the values of a view's text stand, as the view's own base groups them, for a
// text that the user goes on editing: which value a position lies in, how many values
// the text holds, where value k starts and which byte it stands for.
//
// The questions go to the text's tree of pieces, whose nodes carry the step of the
// grouping walk over their pieces (TGroupStep, ValueSteps.h): each is one descent. The
// step of a dump's stretch is computed from its length and where it starts, without
// making its characters; that of stored text, or of a conversion's target made when it
// is read, is walked, in chunks that its block keeps. Plain C++, no toolkit.
//
// Every character that is not a separator counts as a digit: a bad character takes a
// digit's place in a value, whose byte is then unknown (ByteOf).
#pragma once

#include "engine/BaseKind.h"
#include "engine/TextPieces.h"
#include "engine/ValueSteps.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace quorvel {

// The characters of a selection [start, end) (either way round, clamped to the text)
// whose values it stands for: a caret (start == end) stands for the value it stands in
// or touches, the one before it first; nothing when it touches none.
std::optional<std::pair<std::size_t, std::size_t>>
SelectedRange(const TPieceText& text, std::size_t start, std::size_t end);

class TValueMap {
public:
    // The map of a view of `base`, whose text groups its digits as a conversion from
    // that base reads them.
    explicit TValueMap(TBaseKind base);
    // The same for a text that groups them by `grouping`.
    TValueMap(TBaseKind base, TValueGrouping grouping);

    static constexpr std::size_t kAllValues = static_cast<std::size_t>(-1);

    TBaseKind Base() const { return base_; }
    const TValueGrouping& Grouping() const { return grouping_; }

    // Each query takes the text as it is now. Each may throw std::bad_alloc.

    // Makes the steps of about `length` more characters of stored text (a dump's cost
    // nothing), so that a program can sum a large text while it is idle; true once
    // every step is made, so that no query walks more than a chunk.
    bool BuildMore(const TPieceText& text, std::size_t length);

    // The state before character `pos`.
    TValueState StateBefore(const TPieceText& text, std::size_t pos);
    // The values the text holds whole: a hex digit left alone at the end is none.
    std::size_t Count(const TPieceText& text);
    // The values [first, last] that the selection [start, end) covers, a partly covered
    // value counting whole; with start == end (a caret), the value the caret stands in
    // or at the edge of, the one before it first. Nothing when no whole value is
    // covered or touched. With `most`, only the first `most` values count (those a
    // conversion wrote, when views are linked).
    std::optional<std::pair<std::size_t, std::size_t>> ValuesAt(const TPieceText& text,
                                                                std::size_t start, std::size_t end,
                                                                std::size_t most = kAllValues);
    // The position of the first digit of value `value` (< the values started).
    std::size_t StartOf(const TPieceText& text, std::size_t value);
    // The characters [begin, end) from the first digit of value `first` to after the
    // last digit of value `last` (first <= last, both started).
    std::pair<std::size_t, std::size_t> CharsOf(const TPieceText& text, std::size_t first,
                                                std::size_t last);
    // The byte that value `value` stands for; nothing when its digits make no byte (a
    // bad character, a decimal value above 255, a hex digit without its pair).
    std::optional<unsigned char> ByteOf(const TPieceText& text, std::size_t value);

private:
    // Walks the digits of the value starting at `start`: calls `digit(c)` for each,
    // and returns the position after the last.
    template <class F> std::size_t WalkValue(const TPieceText& text, std::size_t start, F&& digit);

    TBaseKind base_;
    TValueGrouping grouping_;
};

} // namespace quorvel
