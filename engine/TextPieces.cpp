/*
 * Holds the bytes of a text in blocks and makes the pieces that show ranges of them, as they are
 * or as a dump of digits. A block's bytes lie in memory, are read on demand, or come from a
 * conversion, and a static maker sets up each case. Line breaks are listed when first asked for:
 * ListLines or ListFileLines fills a block's lists, and LinesIn and BreakAt then answer from them,
 * so the listing has to come first. Those lists and the kept chunk steps change in const methods,
 * under linesLock_. Typed or pasted text goes through TAddedText, which appends small additions to
 * one block, so that the ranges of earlier pieces stay valid.
 */
#include "engine/TextPieces.h"

#include "engine/ConvertedText.h"
#include "engine/DigitRows.h"
#include "engine/FileBytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

// ---- TByteBlock --------------------------------------------------------------------------

TByteBlock::~TByteBlock() {
    // Lists above 1 MiB go to ReleaseLater instead of being freed here; smaller ones are freed
    // with the members after this body. The shared_ptr made for the hand-over allocates and can
    // throw, which must not leave a destructor.
    constexpr std::size_t kReleasedAside = std::size_t{1} << 20;
    for (std::unique_ptr<TBreakList>& lines : lines_) {
        if (lines != nullptr && lines->MemoryBytes() > kReleasedAside) {
            try {
                ReleaseLater(std::shared_ptr<TBreakList>(lines.release()));
            } catch (const std::bad_alloc&) {
                // let go of here, then (the list is freed by the failed shared_ptr)
            }
        }
    }
}

// The bytes are moved into the member first and pointed at after that: a short string keeps its
// characters inside the object, so a pointer taken before the move would be left behind.
std::shared_ptr<TByteBlock> TByteBlock::Adopt(std::string&& bytes) {
    auto block = std::make_shared<TByteBlock>();
    block->adopted_ = std::move(bytes);
    std::string& b = block->adopted_;
    block->Point(b.data(), b.size(), b.capacity());
    return block;
}

std::shared_ptr<TByteBlock> TByteBlock::AdoptBytes(TBytes&& bytes) {
    auto block = std::make_shared<TByteBlock>();
    block->bytes_ = std::move(bytes);
    TBytes& b = block->bytes_;
    block->Point(b.data(), b.size(), b.capacity());
    return block;
}

std::shared_ptr<TByteBlock> TByteBlock::Converting(std::shared_ptr<const TConvertedText> text) {
    auto block = std::make_shared<TByteBlock>();
    // Read before `text` is moved into the block below.
    const std::size_t memory = text->MemoryBytes();
    // The target of a text shown from disk is as large: its breaks are kept by chunks.
    bool overFile = false;
    text->Source().ForEachPiece([&](const TPiece& piece) {
        // The second case carries the choice through a chain: a conversion of a conversion of a
        // file finds chunkLines_ set in the block it reads from.
        overFile = overFile || piece.block->File() != nullptr ||
                   (piece.block->Converted() != nullptr && piece.block->chunkLines_ != nullptr);
    });
    if (overFile) {
        block->chunkLines_ = std::make_unique<TChunkLines>();
    }
    block->converted_ = std::move(text);
    // No data pointer and a size of 0: the target's length differs by base and is asked of
    // converted_->Length(base). The memory of the conversion stands as the capacity.
    block->Point(nullptr, 0, memory);
    return block;
}

std::shared_ptr<TByteBlock> TByteBlock::OverFile(std::shared_ptr<const TFileBytes> file) {
    // Passes a copy of the pointer, since `file` is still needed for file_: the block holds the
    // same object both as demand_ and as file_.
    auto block = OnDemand(file);
    block->file_ = std::move(file);
    block->chunkLines_ = std::make_unique<TChunkLines>();
    return block;
}

std::shared_ptr<TByteBlock> TByteBlock::OnDemand(std::shared_ptr<const TDemandBytes> bytes) {
    auto block = std::make_shared<TByteBlock>();
    // Taken before the move on the next line empties `bytes`.
    const auto size = static_cast<std::size_t>(bytes->Size());
    block->demand_ = std::move(bytes);
    block->Point(nullptr, size, size);
    return block;
}

// The division rounds up, so chunks of this size number at most kMostStepChunks, and bit_ceil
// makes the size a power of two. For a size of 10 * kMostStepChunks + 1 the division gives 11 and
// the chunk is 16, unless kStepChunk is larger.
std::size_t TByteBlock::FileStepChunk() const {
    return std::max(kStepChunk, std::bit_ceil((size_ + kMostStepChunks - 1) / kMostStepChunks));
}

std::shared_ptr<TByteBlock> TByteBlock::WithRoom(std::size_t capacity) {
    auto block = std::make_shared<TByteBlock>();
    block->bytes_.reserve(capacity);
    TBytes& b = block->bytes_;
    block->Point(b.data(), 0, b.capacity());
    return block;
}

// The caller checks first that `more` fits in Room(). A reallocation would leave data_, and
// whoever reads through it, pointing at freed memory.
void TByteBlock::Append(std::string_view more) {
    // Within the room reserved: the string does not reallocate below its capacity.
    bytes_.append(more);
    size_ = bytes_.size();
}

// Lists breaks at least up to `to`, and does nothing when they are listed that far. Breaks of a
// conversion are listed whole, whatever `to` is.
void TByteBlock::ListLines(TBaseKind base, std::size_t to) const {
    const std::lock_guard lock(linesLock_);
    if (chunkLines_) {
        ListChunked(base, to);
        return;
    }
    // Bytes that are not converted have the same breaks in every base, so they share the first
    // list.
    std::unique_ptr<TBreakList>& lines = lines_[converted_ ? static_cast<std::size_t>(base) : 0];
    if (lines == nullptr) {
        lines = std::make_unique<TBreakList>();
        if (converted_) {
            try {
                lines->ListConverted(*converted_, base);
            } catch (...) {
                // A list left half made would pass for a complete one at the next call, as only a
                // null pointer starts the listing of a conversion. Reset, it is made anew.
                lines.reset();
                throw;
            }
            return;
        }
    }
    if (!converted_ && lines->Listed() < to) {
        lines->ListBytes(data_, size_, Room() > 0);
    }
}

void TByteBlock::ListChunked(TBaseKind base, std::size_t to) const {
    std::unique_ptr<TChunkBreaks>& lines = chunkLines_->bases[LinesIndex(base)];
    if (file_) {
        if (lines == nullptr) {
            lines = std::make_unique<TChunkBreaks>(size_);
        }
        // A file's list can be partial, after a stopped ListFileLines for instance; ListFile goes
        // on from where it ends.
        if (lines->Listed() < to) {
            ListFile(*lines, {});
        }
        return;
    }
    if (lines != nullptr) {
        return;
    }
    // The target's breaks, handed on in order, counted as the characters they are among
    // others that are none.
    const std::size_t length = converted_->Length(base);
    // Built aside and put in its slot only when complete: if the conversion throws, the slot stays
    // null and the next call starts over.
    auto listed = std::make_unique<TChunkBreaks>(length);
    converted_->ForEachLineBreak(base, 0, length,
                                 [&](std::span<const TConvertedText::TLineBreak> breaks) {
                                     for (const TConvertedText::TLineBreak& b : breaks) {
                                         // Skips a break already covered, such as the LF of a
                                         // pair. A CR at 5 with lfAfter lists 5 and 6, so Listed()
                                         // is 7 and a break handed on at 6 adds nothing.
                                         if (b.position < listed->Listed()) {
                                             continue;
                                         }
                                         listed->ListNone(b.position);
                                         if (b.lfAfter) {
                                             listed->ListRun("\r\n", 2);
                                         } else {
                                             listed->ListRun(&b.c, 1);
                                         }
                                     }
                                 });
    // Covers the characters after the last break, or the whole length when there is none.
    listed->ListNone(length);
    lines = std::move(listed);
}

// Only for a block over a file, as file_ and chunkLines_ are used unchecked. `progress` runs with
// linesLock_ held, so other threads that ask for this block's lines wait meanwhile; returning
// false from it stops the listing.
bool TByteBlock::ListFileLines(
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress) const {
    const std::lock_guard lock(linesLock_);
    std::unique_ptr<TChunkBreaks>& lines = chunkLines_->bases[0];
    if (lines == nullptr) {
        lines = std::make_unique<TChunkBreaks>(size_);
    }
    return ListFile(*lines, progress);
}

bool TByteBlock::ReadShown(TBaseKind base, std::size_t from, std::size_t count, char* out) const {
    if (file_) {
        return file_->Read(from, count, reinterpret_cast<unsigned char*>(out));
    }
    // Only the breaks matter: the target's other characters read as '?', and its breaks
    // are found without its values written.
    std::memset(out, '?', count);
    converted_->ForEachLineBreak(base, from, count,
                                 [&](std::span<const TConvertedText::TLineBreak> breaks) {
                                     for (const TConvertedText::TLineBreak& b : breaks) {
                                         out[b.position - from] = b.c;
                                         // The LF of a pair may fall just past the range. With
                                         // `from` 10 and `count` 4, a CR at 13 goes to out[3] and
                                         // its LF at 14 is left out.
                                         if (b.lfAfter && b.position + 1 < from + count) {
                                             out[b.position + 1 - from] = '\n';
                                         }
                                     }
                                 });
    return true;
}

bool TByteBlock::ListFile(TChunkBreaks& lines,
                          const std::function<bool(std::uint64_t, std::uint64_t)>& progress) const {
    std::uint64_t at = lines.Listed(); // where the next run starts
    bool stopped = false;
    const bool read = file_->Stream(at, size_ - at, [&](const unsigned char* run, std::size_t n) {
        lines.ListRun(reinterpret_cast<const char*>(run), n);
        at += n;
        // Asked after the run is listed, so a stop loses nothing: the next call starts at the end
        // of this run.
        if (progress && !progress(at, size_)) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (read || stopped) {
        return read;
    }
    // The rest could not be read: it shows as '?', which holds no break.
    lines.ListNone(size_);
    return true;
}

// ListLines must have been called for this base up to `to`: the chunked list is used here without
// a check that it exists.
TLineSum TByteBlock::LinesIn(TBaseKind base, std::size_t from, std::size_t to) const {
    const std::lock_guard lock(linesLock_);
    if (chunkLines_) {
        return chunkLines_->bases[LinesIndex(base)]->In(from, to, ReaderOf(base));
    }
    return Lines(base).In(from, to);
}

TBreakPlace TByteBlock::BreakAt(TBaseKind base, std::size_t from, std::size_t to,
                                std::size_t k) const {
    const std::lock_guard lock(linesLock_);
    if (chunkLines_) {
        return chunkLines_->bases[LinesIndex(base)]->BreakAt(from, to, k, ReaderOf(base));
    }
    return Lines(base).BreakAt(from, to, k);
}

std::optional<TGroupStep> TByteBlock::KnownChunkStep(const TValueGrouping& grouping, TBaseKind base,
                                                     std::size_t chunk) const {
    const std::lock_guard lock(linesLock_);
    for (const TChunkSteps& steps : steps_) {
        // The base tells steps apart only for a conversion, whose characters depend on it. Other
        // blocks keep one set for each grouping.
        if (steps.grouping == grouping && (!converted_ || steps.base == base)) {
            return chunk < steps.chunks.size() ? steps.chunks[chunk] : std::nullopt;
        }
    }
    return std::nullopt;
}

void TByteBlock::KeepChunkStep(const TValueGrouping& grouping, TBaseKind base, std::size_t chunk,
                               const TGroupStep& step) const {
    const std::lock_guard lock(linesLock_);
    auto found = std::find_if(steps_.begin(), steps_.end(), [&](const TChunkSteps& steps) {
        return steps.grouping == grouping && (!converted_ || steps.base == base);
    });
    if (found == steps_.end()) {
        steps_.push_back({grouping, base, {}});
        found = steps_.end() - 1;
    }
    // A block with room may have grown since: its whole chunks never change.
    if (found->chunks.size() <= chunk) {
        // Chunks may be kept in any order; those skipped stay empty and read as unknown. Keeping
        // chunk 5 in a list of 2 makes it 6 long, with 2 to 4 empty.
        found->chunks.resize(chunk + 1);
    }
    found->chunks[chunk] = step;
}

std::size_t TByteBlock::LinesMemory() const {
    const std::lock_guard lock(linesLock_);
    std::size_t total = 0;
    for (const auto& lines : lines_) {
        total += lines ? lines->MemoryBytes() + sizeof(TBreakList) : 0;
    }
    for (std::size_t i = 0; chunkLines_ && i < chunkLines_->bases.size(); ++i) {
        const auto& lines = chunkLines_->bases[i];
        total += lines ? lines->MemoryBytes() + sizeof(TChunkBreaks) : 0;
    }
    for (const TChunkSteps& steps : steps_) {
        // Counts the capacity, since room reserved beyond the kept steps takes memory too.
        total += steps.chunks.capacity() * sizeof(std::optional<TGroupStep>);
    }
    return total;
}

// One pass over the bytes, 64 at a time, where two searches for one byte each would
// read them twice.
const char* FindLineBreak(const char* from, const char* end) {
    const char* p = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto breaks = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    };
    while (end - p >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(breaks(p), breaks(p + 16)),
                                         _mm_or_si128(breaks(p + 32), breaks(p + 48)));
        // Tells only that one of the 64 bytes is a break. The loop below goes over them again, 16
        // at a time, to find which.
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        p += 64;
    }
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(breaks(p));
        if (mask != 0) {
            // Bit i of the mask stands for byte i, so the lowest set bit is the first break: a
            // mask of binary 101000 gives p + 3.
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than 16 after the vector loops, or all of them without SSE2. The
    // result is `end` when there is no break.
    while (p < end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// ---- Dumps ---------------------------------------------------------------------------------

std::size_t DumpLength(std::size_t bytes, TBaseKind base) {
    // Each value takes its digits and a space, except the last, which has no space: 3 bytes of two
    // digits give 3 * 3 - 1 = 8. Without the case for 0 the subtraction would wrap around.
    return bytes == 0 ? 0 : bytes * (DigitCount(base) + 1) - 1;
}

namespace {

template <class Codec>
void WriteDumpIn(const unsigned char* bytes, std::size_t first, std::size_t count, char* out) {
    constexpr std::size_t kWidth = Codec::kDigits;
    constexpr std::size_t kStride = kWidth + 1;
    // `first` counts characters of the dump, not bytes. With two digits a value, `first` 4 and
    // `count` 5 start at value 1, digit 1: one digit and a space are written, then value 2 with
    // its space.
    std::size_t value = first / kStride;
    std::size_t digit = first % kStride;
    // The part of a value (or its space) the range starts in.
    if (digit != 0 && count > 0) {
        // When `digit` equals kWidth the range starts on the space itself, and no digit is copied.
        if (digit < kWidth) {
            const std::size_t n = std::min(kWidth - digit, count);
            std::memcpy(out, DigitsOf<Codec>(bytes[value]) + digit, n);
            out += n;
            count -= n;
        }
        if (count > 0) {
            *out++ = ' ';
            --count;
        }
        ++value;
    }
    // Whole values, each with its space.
    for (; count >= kStride; count -= kStride, ++value) {
        std::memcpy(out, DigitsOf<Codec>(bytes[value]), kWidth);
        out[kWidth] = ' ';
        out += kStride;
    }
    // The start of the last one.
    if (count > 0) {
        std::memcpy(out, DigitsOf<Codec>(bytes[value]), std::min(count, kWidth));
    }
}

// The dump of bytes read on demand, a run of values at a time; a value that cannot be
// read shows as '?' digits.
template <class Codec>
void WriteDemandDump(const TDemandBytes& file, std::size_t first, std::size_t count, char* out) {
    constexpr std::size_t kStride = Codec::kDigits + 1;
    constexpr std::size_t kRun = 4096; // values read at a time
    std::array<unsigned char, kRun> bytes;
    while (count > 0) {
        const std::size_t value = first / kStride;
        // Cuts the run at the end of a value, so that later runs start on a whole one. With a
        // stride of 3, `first` 4 and `count` 20000, the run starts in value 1, n is 4097 * 3 - 4 =
        // 12287 and `values` is 4096; the next run starts at 12291, the first digit of value 4097.
        const std::size_t n = std::min(count, (value + kRun) * kStride - first);
        const std::size_t values = (first + n - 1) / kStride - value + 1;
        const std::size_t within = first - value * kStride;
        const bool whole = file.Read(value, values, bytes.data());
        WriteDumpIn<Codec>(bytes.data(), within, n, out);
        if (!whole) {
            ReadMarking(file, value, values, bytes.data(), [&](std::size_t from, std::size_t m) {
                // The digits of values [from, from + m) within [within, within + n).
                const std::size_t a = std::max(within, from * kStride);
                const std::size_t b = std::min(within + n, (from + m) * kStride);
                for (std::size_t c = a; c < b; ++c) {
                    // Spaces are left in place, so an unreadable value is as wide as any other.
                    if (c % kStride != Codec::kDigits) {
                        out[c - within] = '?';
                    }
                }
            });
        }
        first += n;
        out += n;
        count -= n;
    }
}

} // namespace

// Demand() is asked first because such a block has no data pointer. Otherwise the bytes must be in
// memory: the block of a conversion has none to dump.
void WriteDump(const TByteBlock& block, TBaseKind base, std::size_t first, std::size_t count,
               char* out) {
    if (const TDemandBytes* bytes = block.Demand()) {
        WithCodec(base,
                  [&](auto codec) { WriteDemandDump<decltype(codec)>(*bytes, first, count, out); });
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.Data());
    WithCodec(base, [&](auto codec) { WriteDumpIn<decltype(codec)>(bytes, first, count, out); });
}

TPiece StoredPiece(std::shared_ptr<const TByteBlock> block) {
    // Read first: the braces below are evaluated from left to right, and `block` is empty once
    // moved.
    const std::size_t size = block->Size();
    return {std::move(block), 0, size, TPieceKind::Stored, TBaseKind::bkHex};
}

TPiece DumpPiece(std::shared_ptr<const TByteBlock> block, TBaseKind base) {
    // The length of a dump piece counts its characters, digits and spaces, not the bytes of the
    // block.
    const std::size_t length = DumpLength(block->Size(), base);
    return {std::move(block), 0, length, TPieceKind::Dump, base};
}

// ---- TAddedText ----------------------------------------------------------------------------

TPieceList TAddedText::Add(TBytes&& bytes) {
    // Small additions are copied into the shared block, which spares a block for each; from half
    // of kBlockSize on, the bytes are adopted without a copy.
    if (bytes.size() < kBlockSize / 2) {
        return Add(std::string_view(bytes));
    }
    TPieceList pieces;
    pieces.push_back(StoredPiece(TByteBlock::AdoptBytes(std::move(bytes))));
    return pieces;
}

TPieceList TAddedText::Add(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    TPieceList pieces;
    pieces.reserve(1);
    if (current_ == nullptr || current_->Room() < bytes.size()) {
        if (bytes.size() >= kBlockSize / 2) {
            // A large addition gets a block of its own size; small ones go on filling
            // the current block.
            auto own = TByteBlock::WithRoom(bytes.size());
            own->Append(bytes);
            pieces.push_back(StoredPiece(std::move(own)));
            return pieces;
        }
        // The room left in the old block is given up. Pieces made from it share its ownership, so
        // it lives as long as they do.
        current_ = TByteBlock::WithRoom(kBlockSize);
    }
    // Taken before the append, which moves Size() on: with 100 bytes in the block, 20 more make a
    // piece at 100 of length 20.
    const std::size_t start = current_->Size();
    current_->Append(bytes);
    pieces.push_back({current_, start, bytes.size(), TPieceKind::Stored, TBaseKind::bkHex});
    return pieces;
}

} // namespace quorvel
