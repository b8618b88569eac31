// Pieces of a block's bytes as they are: text as it was written, typed or pasted.
#pragma once

#include "engine/WalkedSource.h"

namespace quorvel {

class TStoredSource final : public TWalkedSource {
public:
    void Write(const TPiece& piece, std::size_t from, std::size_t count, char* out) const override;
    bool ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                     TSpanSink sink) const override;

protected:
    std::size_t SourceSize(const TPiece& piece) const override;
    void ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                    const TRun& run) const override;
};

} // namespace quorvel
