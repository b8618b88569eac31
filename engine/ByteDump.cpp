#include "engine/ByteDump.h"

#include "engine/DigitRows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

// Writes a separator and the value after it with one wide store of the value's spaced
// row; `out` has spare bytes beyond the value.
template <class Codec> inline char* SeparatorAndDigits(char* out, char separator, unsigned v) {
    std::memcpy(out, kDigitRows<Codec>.spaced[v].data(), TDigitRows<Codec>::kWidth);
    if (separator != ' ') {
        *out = separator;
    }
    return out + Codec::kDigits + 1;
}

} // namespace

TByteDump::TByteDump(TBaseKind base, std::size_t width) : base_(base), width_(width) {}

std::size_t TByteDump::MaxOutput(std::size_t count) const {
    // A separator and the digits for each byte, and room for the widest store (a row of
    // the digit rows) past the last.
    return count * (DigitCount(base_) + 1) + 16;
}

std::size_t TByteDump::Feed(const unsigned char* bytes, std::size_t count, char* out) {
    char* const end =
        WithCodec(base_, [&](auto codec) { return Dump<decltype(codec)>(bytes, count, out); });
    return static_cast<std::size_t>(end - out);
}

std::size_t TByteDump::Finish(char* out) {
    if (!any_) {
        return 0;
    }
    *out = '\n';
    any_ = false;
    column_ = 0;
    return 1;
}

template <class Codec>
char* TByteDump::Dump(const unsigned char* bytes, std::size_t count, char* out) {
    std::size_t i = 0;
    if (count > 0 && !any_) {
        // The first value has no separator before it.
        out = WriteDigits<Codec>(out, bytes[0]);
        any_ = true;
        column_ = 1;
        i = 1;
    }
    while (i < count) {
        std::size_t run = count - i;
        if (width_ > 0) {
            if (column_ == width_) {
                out = SeparatorAndDigits<Codec>(out, '\n', bytes[i]);
                column_ = 1;
                ++i;
                continue;
            }
            run = std::min(run, width_ - column_);
        }
        const unsigned char* b = bytes + i;
        std::size_t k = 0;
        // A value and its separator, where they fit in four bytes.
        constexpr unsigned kWidth = Codec::kDigits + 1;
        if constexpr (kWidth <= 4 && std::endian::native == std::endian::little) {
            // Two values with one eight-byte store.
            const auto& spaced = kDigitRows<Codec>.spaced;
            for (; k + 2 <= run; k += 2) {
                std::uint32_t first = 0;
                std::uint32_t second = 0;
                std::memcpy(&first, spaced[b[k]].data(), 4);
                std::memcpy(&second, spaced[b[k + 1]].data(), 4);
                const std::uint64_t pair = (first & ((1ULL << (8 * kWidth)) - 1)) |
                                           (std::uint64_t{second} << (8 * kWidth));
                std::memcpy(out, &pair, 8);
                out += 2 * kWidth;
            }
        }
        for (; k < run; ++k) {
            out = SeparatorAndDigits<Codec>(out, ' ', b[k]);
        }
        column_ += run;
        i += run;
    }
    return out;
}

} // namespace quorvel
