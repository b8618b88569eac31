// Pieces of a block's bytes shown as their dump in a base: values of the base's width
// with single spaces between them, made when they are read. A dump holds no line break,
// and its value walk is arithmetic.
#pragma once

#include "engine/PieceSource.h"

namespace quorvel {

class TDumpSource final : public TPieceSource {
public:
    void Write(const TPiece& piece, std::size_t from, std::size_t count, char* out) const override;
    bool ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                     TSpanSink sink) const override;
    void ListLines(const TPiece& piece) const override;
    TLineSum Lines(const TPiece& piece, std::size_t from, std::size_t to) const override;
    TBreakPlace BreakAt(const TPiece& piece, std::size_t from, std::size_t to,
                        std::size_t k) const override;
    TGroupStep Step(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                    std::size_t to) const override;
    bool MakeSteps(const TValueGrouping& grouping, const TPiece& piece,
                   std::size_t& budget) const override;
    std::size_t Locate(const TValueGrouping& grouping, const TPiece& piece, TValueState state,
                       std::size_t value) const override;
};

// Whether `piece` is a dump in `base`, whose values a conversion from that base can
// take as bytes without reading them.
bool IsDumpIn(const TPiece& piece, TBaseKind base);

} // namespace quorvel
