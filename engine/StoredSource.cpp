#include "engine/StoredSource.h"

#include "engine/FileBytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvel {

namespace {

// Characters of a file read at a time for a span or a run.
constexpr std::size_t kFileRun = TPieceText::kDumpSpan;

// Copies the file's bytes [from, from + count) to `out`; those that cannot be read show
// as '?' (no number text, so that a conversion stops there).
void ReadFileText(const TFileBytes& file, std::size_t from, std::size_t count, char* out) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    ReadMarking(file, from, count, bytes,
                [&](std::size_t at, std::size_t n) { std::memset(bytes + at, '?', n); });
}

// Hands the file's bytes [from, from + count) to `sink` in runs: long stretches streamed
// past the cache, the rest (and what the stream could not read) through it.
template <class Sink>
bool ForEachFileRun(const TFileBytes& file, std::size_t from, std::size_t count, const Sink& sink) {
    std::size_t done = 0;
    if (count >= TFileBytes::kBlockSize) {
        bool stopped = false;
        file.Stream(from, count, [&](const unsigned char* run, std::size_t n) {
            done += n;
            stopped = !sink(std::string_view(reinterpret_cast<const char*>(run), n));
            return !stopped;
        });
        if (stopped) {
            return false;
        }
    }
    std::array<char, kFileRun> buffer;
    while (done < count) {
        const std::size_t n = std::min(count - done, buffer.size());
        ReadFileText(file, from + done, n, buffer.data());
        if (!sink(std::string_view(buffer.data(), n))) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

void TStoredSource::Write(const TPiece& piece, std::size_t from, std::size_t count,
                          char* out) const {
    if (const TFileBytes* file = piece.block->File()) {
        ReadFileText(*file, piece.start + from, count, out);
        return;
    }
    std::memcpy(out, piece.block->Data() + piece.start + from, count);
}

bool TStoredSource::ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                                TSpanSink sink) const {
    if (const TFileBytes* file = piece.block->File()) {
        return ForEachFileRun(*file, piece.start + from, count, sink);
    }
    return sink(std::string_view(piece.block->Data() + piece.start + from, count));
}

std::size_t TStoredSource::SourceSize(const TPiece& piece) const {
    return piece.block->Size();
}

void TStoredSource::ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                               const TRun& run) const {
    if (const TFileBytes* file = piece.block->File()) {
        ForEachFileRun(*file, from, to - from, [&](std::string_view part) {
            run(part);
            return true;
        });
        return;
    }
    run(std::string_view(piece.block->Data() + from, to - from));
}

} // namespace quorvel
