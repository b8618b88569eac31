#include "engine/TextPieces.h"

#include "engine/ConvertedText.h"
#include "engine/DigitRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

// ---- TByteBlock --------------------------------------------------------------------------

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
    const std::size_t memory = text->MemoryBytes();
    block->converted_ = std::move(text);
    block->Point(nullptr, 0, memory);
    return block;
}

std::shared_ptr<TByteBlock> TByteBlock::WithRoom(std::size_t capacity) {
    auto block = std::make_shared<TByteBlock>();
    block->bytes_.reserve(capacity);
    TBytes& b = block->bytes_;
    block->Point(b.data(), 0, b.capacity());
    return block;
}

void TByteBlock::Append(std::string_view more) {
    // Within the room reserved: the string does not reallocate below its capacity.
    bytes_.append(more);
    size_ = bytes_.size();
}

bool TByteBlock::NoLineBreakIn(std::size_t from, std::size_t length) const {
    if (searchedSize_ != size_) {
        // Bytes before searchedSize_ never change: only those appended since are
        // searched, and only while no break has been found.
        if (firstBreak_ == searchedSize_) {
            firstBreak_ = static_cast<std::size_t>(
                FindLineBreak(data_ + searchedSize_, data_ + size_) - data_);
        }
        searchedSize_ = size_;
    }
    return from + length <= firstBreak_;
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
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        p += 64;
    }
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(breaks(p));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') {
        ++p;
    }
    return p;
}

// ---- Dumps ---------------------------------------------------------------------------------

std::size_t DumpLength(std::size_t bytes, TBaseKind base) {
    return bytes == 0 ? 0 : bytes * (DigitCount(base) + 1) - 1;
}

namespace {

template <class Codec>
void WriteDumpIn(const unsigned char* bytes, std::size_t first, std::size_t count, char* out) {
    constexpr std::size_t kWidth = Codec::kDigits;
    constexpr std::size_t kStride = kWidth + 1;
    std::size_t value = first / kStride;
    std::size_t digit = first % kStride;
    // The part of a value (or its space) the range starts in.
    if (digit != 0 && count > 0) {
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

} // namespace

void WriteDump(const TByteBlock& block, TBaseKind base, std::size_t first, std::size_t count,
               char* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.Data());
    WithCodec(base, [&](auto codec) { WriteDumpIn<decltype(codec)>(bytes, first, count, out); });
}

TPiece StoredPiece(std::shared_ptr<const TByteBlock> block) {
    const std::size_t size = block->Size();
    return {std::move(block), 0, size, TPieceKind::Stored, TBaseKind::bkHex};
}

TPiece DumpPiece(std::shared_ptr<const TByteBlock> block, TBaseKind base) {
    const std::size_t length = DumpLength(block->Size(), base);
    return {std::move(block), 0, length, TPieceKind::Dump, base};
}

// ---- TPieceText ----------------------------------------------------------------------------

namespace {

// Writes the characters [offset, offset + count) of `piece` at `out`.
void CopyOut(const TPiece& piece, std::size_t offset, std::size_t count, char* out) {
    switch (piece.kind) {
    case TPieceKind::Stored:
        std::memcpy(out, piece.block->Data() + piece.start + offset, count);
        break;
    case TPieceKind::Dump:
        WriteDump(*piece.block, piece.base, piece.start + offset, count, out);
        break;
    case TPieceKind::Converted:
        piece.block->Converted()->Write(piece.base, piece.start + offset, count, out);
        break;
    }
}

// Appends `piece` to `list`, joined to the last one where it continues it.
void AppendJoined(TPieceList& list, const TPiece& piece) {
    if (piece.length == 0) {
        return;
    }
    if (!list.empty() && list.back().Continues(piece)) {
        list.back().length += piece.length;
    } else {
        list.push_back(piece);
    }
}

} // namespace

std::size_t TPieceText::Find(std::size_t pos) const {
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), pos) -
                                    ends_.begin());
}

char TPieceText::At(std::size_t pos) const {
    const std::size_t i = Find(pos);
    const TPiece& piece = pieces_[i];
    const std::size_t offset = pos - StartOf(i);
    if (piece.kind == TPieceKind::Stored) {
        return piece.block->Data()[piece.start + offset];
    }
    char c = 0;
    CopyOut(piece, offset, 1, &c);
    return c;
}

void TPieceText::Copy(std::size_t pos, std::size_t length, char* out) const {
    for (std::size_t i = Find(pos); length > 0; ++i) {
        const std::size_t offset = pos - StartOf(i);
        const std::size_t n = std::min(length, pieces_[i].length - offset);
        CopyOut(pieces_[i], offset, n, out);
        out += n;
        pos += n;
        length -= n;
    }
}

std::string TPieceText::Range(std::size_t pos, std::size_t length) const {
    std::string out(length, '\0');
    Copy(pos, length, out.data());
    return out;
}

bool TPieceText::ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) const {
    std::array<char, kDumpSpan> buffer;
    for (std::size_t i = Find(pos); length > 0; ++i) {
        const TPiece& piece = pieces_[i];
        std::size_t offset = pos - StartOf(i);
        const std::size_t n = std::min(length, piece.length - offset);
        if (piece.kind == TPieceKind::Stored) {
            if (!sink(std::string_view(piece.block->Data() + piece.start + offset, n))) {
                return false;
            }
        } else if (piece.kind == TPieceKind::Converted) {
            if (!piece.block->Converted()->ForEachSpan(piece.base, piece.start + offset, n, sink)) {
                return false;
            }
        } else {
            for (std::size_t done = 0; done < n;) {
                const std::size_t run = std::min(n - done, buffer.size());
                WriteDump(*piece.block, piece.base, piece.start + offset + done, run,
                          buffer.data());
                if (!sink(std::string_view(buffer.data(), run))) {
                    return false;
                }
                done += run;
            }
        }
        pos += n;
        length -= n;
    }
    return true;
}

TPieceList TPieceText::Pieces(std::size_t pos, std::size_t length) const {
    TPieceList out;
    if (length == 0) {
        return out;
    }
    const std::size_t first = Find(pos);
    const std::size_t last = Find(pos + length - 1);
    out.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        TPiece piece = pieces_[i];
        const std::size_t start = StartOf(i);
        const std::size_t from = std::max(pos, start) - start;
        const std::size_t to = std::min(pos + length, ends_[i]) - start;
        piece.start += from;
        piece.length = to - from;
        out.push_back(std::move(piece));
    }
    return out;
}

void TPieceText::Replace(std::size_t pos, std::size_t removed, const TPieceList& inserted) {
    // The pieces [first, last) that change: those the range touches, and one on either
    // side, so that the new pieces can join their neighbours.
    std::size_t first = Find(pos);
    if (first > 0) {
        --first;
    }
    std::size_t last = removed == 0 ? Find(pos) : Find(pos + removed - 1) + 1;
    last = std::min(last + 1, pieces_.size());
    const std::size_t from = first < pieces_.size() ? StartOf(first) : Size();

    // Everything that can fail comes first.
    TPieceList replacement;
    replacement.reserve(inserted.size() + 2 * (last - first) + 2);
    for (std::size_t i = first; i < last && StartOf(i) < pos; ++i) {
        TPiece head = pieces_[i];
        head.length = std::min(head.length, pos - StartOf(i));
        AppendJoined(replacement, head);
    }
    for (const TPiece& piece : inserted) {
        AppendJoined(replacement, piece);
    }
    const std::size_t end = pos + removed;
    for (std::size_t i = first; i < last; ++i) {
        if (ends_[i] > end) {
            TPiece tail = pieces_[i];
            const std::size_t skip = end > StartOf(i) ? end - StartOf(i) : 0;
            tail.start += skip;
            tail.length -= skip;
            AppendJoined(replacement, tail);
        }
    }
    const std::size_t count = pieces_.size() - (last - first) + replacement.size();
    pieces_.reserve(count);
    ends_.reserve(count);

    // From here on nothing allocates.
    const auto at = pieces_.begin() + static_cast<std::ptrdiff_t>(first);
    const std::size_t common = std::min(last - first, replacement.size());
    std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common), at);
    if (replacement.size() > common) {
        pieces_.insert(
            at + static_cast<std::ptrdiff_t>(common),
            std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
            std::make_move_iterator(replacement.end()));
    } else {
        pieces_.erase(at + static_cast<std::ptrdiff_t>(common),
                      pieces_.begin() + static_cast<std::ptrdiff_t>(last));
    }
    ends_.resize(pieces_.size());
    std::size_t running = from;
    for (std::size_t i = first; i < pieces_.size(); ++i) {
        running += pieces_[i].length;
        ends_[i] = running;
    }
}

void TPieceText::Assign(TPieceList pieces) {
    TPieceList joined;
    joined.reserve(pieces.size());
    for (TPiece& piece : pieces) {
        AppendJoined(joined, piece);
    }
    std::vector<std::size_t> ends(joined.size());
    std::size_t running = 0;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        running += joined[i].length;
        ends[i] = running;
    }
    pieces_.swap(joined);
    ends_.swap(ends);
}

std::size_t TPieceText::MemoryBytes() const {
    std::size_t total =
        pieces_.capacity() * sizeof(TPiece) + ends_.capacity() * sizeof(std::size_t);
    std::unordered_set<const TByteBlock*> seen;
    for (const TPiece& piece : pieces_) {
        if (seen.insert(piece.block.get()).second) {
            total += piece.block->Capacity();
        }
    }
    return total;
}

// ---- TAddedText ----------------------------------------------------------------------------

TPieceList TAddedText::Add(TBytes&& bytes) {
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
        current_ = TByteBlock::WithRoom(kBlockSize);
    }
    const std::size_t start = current_->Size();
    current_->Append(bytes);
    pieces.push_back({current_, start, bytes.size(), TPieceKind::Stored, TBaseKind::bkHex});
    return pieces;
}

} // namespace quorvel
