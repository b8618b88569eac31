// What the sources of pieces that are walked share (StoredSource.h, ConvertedSource.h):
// their characters are read in runs from what the piece is taken from, their line
// breaks are listed once by the block, and the steps of their value walk are made of
// the chunks the block keeps, walked once. Plain C++, no toolkit.
#pragma once

#include "engine/PieceSource.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvel {

class TWalkedSource : public TPieceSource {
public:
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

protected:
    using TRun = std::function<void(std::string_view)>;
    // How many characters the piece is taken from (those of its block, not only its own).
    virtual std::size_t SourceSize(const TPiece& piece) const = 0;
    // Hands the characters [from, to) of what the piece is taken from (in its block's
    // coordinates) to `run`, in runs.
    virtual void ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                            const TRun& run) const = 0;

private:
    TGroupStep Walked(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                      std::size_t to) const;
    TGroupStep Chunk(const TValueGrouping& grouping, const TPiece& piece, std::size_t chunk) const;
    // The step of [from, to) in the block's coordinates.
    TGroupStep Stretch(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                       std::size_t to) const;
};

} // namespace quorvel
