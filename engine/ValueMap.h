// Where the values of a view's text stand, as the view's own base groups them, for a
// text that the user goes on editing: which value a position lies in, how many values
// the text holds, where value k starts and which byte it stands for.
//
// The map sums the text piece by piece. How a stretch of text moves the grouping walk
// is a small step (TGroupStep) that composes with the next one, so a piece's step is
// made once and kept while the piece stays in the text, whatever is edited before or
// after it. The step of a dump's stretch is computed from its length and where it
// starts, without making its characters; that of stored text, or of a conversion's
// target made when it is read, is walked, in chunks that are kept for each large block. A query
// then costs a step per piece before the position asked for, and a walk of at most one chunk. Plain
// C++, no toolkit.
//
// Every character that is not a separator counts as a digit, as in TValueIndex: a bad
// character takes a digit's place in a value, whose byte is then unknown (ByteOf).
#pragma once

#include "engine/BaseKind.h"
#include "engine/TextPieces.h"
#include "engine/ValueIndex.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

// The walk's state before a position: how many values have started, and how many
// digits the value open there holds (0: none is open).
struct TValueState {
    std::size_t started = 0;
    std::size_t digits = 0;
    bool operator==(const TValueState&) const = default;
};

// How a stretch of text moves the walk: the digits before the first separator that
// ends a value and, when there is such a separator, the values started after it and the
// digits open at the stretch's end. Under a grouping whose separators end no value,
// `ends` stays false and `lead` counts every digit.
struct TGroupStep {
    std::size_t lead = 0;
    bool ends = false;
    std::size_t after = 0;
    std::size_t tail = 0;
    bool operator==(const TGroupStep&) const = default;
};

// The state after `step` from `state`, under `grouping`.
TValueState Apply(const TValueGrouping& grouping, TValueState state, const TGroupStep& step);
// `first` followed by `second`.
TGroupStep Then(const TValueGrouping& grouping, const TGroupStep& first, const TGroupStep& second);
// The step of `text`, walked.
TGroupStep StepOf(const TValueGrouping& grouping, std::string_view text);
// The step of the characters [first, first + count) of a dump whose values have
// `width` digits, computed.
TGroupStep DumpStep(const TValueGrouping& grouping, std::size_t width, std::size_t first,
                    std::size_t count);

class TValueMap {
public:
    // The map of a view of `base`, whose text groups its digits as a conversion from
    // that base reads them.
    explicit TValueMap(TBaseKind base);

    TBaseKind Base() const { return base_; }
    const TValueGrouping& Grouping() const { return grouping_; }

    // Each query takes the text as it is now; the map follows its changes.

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
    // covered or touched.
    std::optional<std::pair<std::size_t, std::size_t>> ValuesAt(const TPieceText& text,
                                                                std::size_t start, std::size_t end);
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
    // What the map knows of a piece of the text it last saw: the piece (without
    // keeping its block alive) and its step, once made.
    struct TKnownPiece {
        std::weak_ptr<const TByteBlock> block;
        std::size_t start = 0;
        std::size_t length = 0;
        TPieceKind kind = TPieceKind::Stored;
        TBaseKind base = TBaseKind::bkHex;
        std::optional<TGroupStep> step;
        bool Is(const TPiece& piece) const;
    };
    // The steps of a large block's chunks (of its bytes, or of its conversion's target
    // in `base`), made as they are asked for.
    struct TBlockChunks {
        std::weak_ptr<const TByteBlock> block;
        TBaseKind base = TBaseKind::bkHex;
        std::vector<std::optional<TGroupStep>> chunks;
    };

    // Brings the known pieces in line with `text`, keeping what did not change.
    void Follow(const TPieceText& text);
    const TGroupStep& PieceStep(const TPieceText& text, std::size_t index);
    // The step of the characters [from, to) of `piece`.
    TGroupStep StepWithin(const TPiece& piece, std::size_t from, std::size_t to);
    // For a piece that is no dump, in the coordinates of what it is taken from (its
    // block's bytes, or its conversion's target): the step of [from, to) made of kept
    // chunks where it can, walked, and kept.
    TGroupStep TextStep(const TPiece& piece, std::size_t from, std::size_t to);
    TGroupStep WalkedStep(const TPiece& piece, std::size_t from, std::size_t to);
    const TGroupStep& ChunkStep(const TPiece& piece, std::size_t chunk);
    std::optional<TGroupStep>* KnownChunk(const TPiece& piece, std::size_t chunk);
    // The state at the start of piece `index` (the end of the text for the last + 1).
    TValueState StateAtPiece(const TPieceText& text, std::size_t index);
    // The offset within `piece` (entered in `state`) of the digit that starts value
    // `value`, which starts in that piece.
    std::size_t LocateIn(const TPiece& piece, TValueState state, std::size_t value);
    // Walks the digits of the value starting at `start`: calls `digit(c)` for each,
    // and returns the position after the last.
    template <class F> std::size_t WalkValue(const TPieceText& text, std::size_t start, F&& digit);

    TBaseKind base_;
    TValueGrouping grouping_;
    std::vector<TKnownPiece> pieces_;
    std::vector<TValueState> before_; // the state at each piece's start, as far as known
    std::unordered_map<const TByteBlock*, TBlockChunks> chunks_;
};

} // namespace quorvel
