#include "engine/StoredSource.h"

#include <cstring>

namespace quorvel {

void TStoredSource::Write(const TPiece& piece, std::size_t from, std::size_t count,
                          char* out) const {
    std::memcpy(out, piece.block->Data() + piece.start + from, count);
}

bool TStoredSource::ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                                TSpanSink sink) const {
    return sink(std::string_view(piece.block->Data() + piece.start + from, count));
}

std::size_t TStoredSource::SourceSize(const TPiece& piece) const {
    return piece.block->Size();
}

void TStoredSource::ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                               const TRun& run) const {
    run(std::string_view(piece.block->Data() + from, to - from));
}

} // namespace quorvel
