// What a piece of text is taken from, one class per kind of piece: the block's bytes as
// they are (StoredSource.h), the block's bytes shown as their dump (DumpSource.h), what
// a conversion writes when it is read (ConvertedSource.h). Each gives the characters of
// a stretch of a piece, the sums of its line breaks and of its value walk, and where
// its breaks and values stand; the text of pieces (TextPieces.h) asks them and never
// the kind. A block over a file shown from disk (FileBytes.h) is read by the same
// sources, through the file's cache, a branch per call. Plain C++, no toolkit.
//
// Positions are offsets within the piece: [from, to) of its `length` characters.
#pragma once

#include "engine/LineBreaks.h"
#include "engine/TextPieces.h"
#include "engine/ValueSteps.h"

#include <cstddef>

namespace quorvel {

class TPieceSource {
public:
    virtual ~TPieceSource() = default;

    // Writes the characters [from, from + count) at `out`.
    virtual void Write(const TPiece& piece, std::size_t from, std::size_t count,
                       char* out) const = 0;
    // Hands the characters [from, from + count) to `sink` in runs, until it returns
    // false; returns false when it did.
    virtual bool ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                             TSpanSink sink) const = 0;

    // Lists the line breaks of the piece where they are not yet listed, so that
    // Lines() and BreakAt() answer without allocating. Throws std::bad_alloc.
    virtual void ListLines(const TPiece& piece) const = 0;
    // The line breaks of [from, to), from < to.
    virtual TLineSum Lines(const TPiece& piece, std::size_t from, std::size_t to) const = 0;
    // Where the k-th break of [from, to) (as Lines() counts them) has its last character,
    // and the CR LF pairs of Lines(from, that + 1).
    virtual TBreakPlace BreakAt(const TPiece& piece, std::size_t from, std::size_t to,
                                std::size_t k) const = 0;

    // The step of the value walk of `grouping` over [from, to). May throw std::bad_alloc.
    virtual TGroupStep Step(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                            std::size_t to) const = 0;
    // Makes what the piece's step is made of, while `budget` (characters to walk) lasts;
    // true once it is all made.
    virtual bool MakeSteps(const TValueGrouping& grouping, const TPiece& piece,
                           std::size_t& budget) const = 0;
    // The offset of the digit that starts value `value`, which starts in the piece
    // entered in `state`.
    virtual std::size_t Locate(const TValueGrouping& grouping, const TPiece& piece,
                               TValueState state, std::size_t value) const = 0;
};

// The source of `piece`, of its kind.
const TPieceSource& SourceOf(const TPiece& piece);

} // namespace quorvel
