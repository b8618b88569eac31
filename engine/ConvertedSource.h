// Pieces of what a conversion writes in a base, made when they are read
// (ConvertedText.h).
#pragma once

#include "engine/WalkedSource.h"

namespace quorvel {

// A target's values all have its base's width, and between two of the conversion's
// marks (TConvertedText::TMark) the values written are known: the value walk of a
// grouping of that width crosses a long stretch by arithmetic from mark to mark,
// walking only from its ends to the nearest marks.
class TConvertedSource final : public TWalkedSource {
public:
    void Write(const TPiece& piece, std::size_t from, std::size_t count, char* out) const override;
    bool ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                     TSpanSink sink) const override;
    TGroupStep Step(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                    std::size_t to) const override;
    bool MakeSteps(const TValueGrouping& grouping, const TPiece& piece,
                   std::size_t& budget) const override;
    std::size_t Locate(const TValueGrouping& grouping, const TPiece& piece, TValueState state,
                       std::size_t value) const override;

protected:
    std::size_t SourceSize(const TPiece& piece) const override;
    void ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                    const TRun& run) const override;
};

} // namespace quorvel
