#include "engine/ConvertedSource.h"

#include "engine/ConvertedText.h"

namespace quorvel {

void TConvertedSource::Write(const TPiece& piece, std::size_t from, std::size_t count,
                             char* out) const {
    piece.block->Converted()->Write(piece.base, piece.start + from, count, out);
}

bool TConvertedSource::ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                                   TSpanSink sink) const {
    return piece.block->Converted()->ForEachSpan(piece.base, piece.start + from, count, sink);
}

std::size_t TConvertedSource::SourceSize(const TPiece& piece) const {
    return piece.block->Converted()->Length(piece.base);
}

void TConvertedSource::ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                                  const TRun& run) const {
    auto span = [&run](std::string_view text) {
        run(text);
        return true;
    };
    piece.block->Converted()->ForEachSpan(piece.base, from, to - from, span);
}

} // namespace quorvel
