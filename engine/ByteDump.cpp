/*
 * Turns blocks of bytes into number text, choosing the base once per block so that the inner loops
 * are compiled for each base. A separator goes before each value except the first of the dump, so
 * a block never ends in a dangling one and the cut between blocks leaves no trace. The column and
 * the flag for a first value carry over between Feed calls, until Finish closes the text and
 * resets both.
 */
#include "engine/ByteDump.h"

#include "engine/ConversionWalk.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

// Writes a separator and the value after it with one wide store; `out` has spare
// bytes beyond the value.
template <TBaseKind kBase> inline char* SeparatorAndDigits(char* out, char separator, unsigned v) {
    const TDigitTables& t = kDigitTables;
    if constexpr (kBase == TBaseKind::bkHex) {
        std::memcpy(out, t.spacedHex[v].data(), 4);
    } else if constexpr (kBase == TBaseKind::bkDec) {
        std::memcpy(out, t.spacedDec[v].data(), 4);
    } else {
        std::memcpy(out, t.spacedBin[v].data(), 16);
    }
    if (separator != ' ') {
        *out = separator;
    }
    // The spare bytes are not counted, so the next store overwrites them: hexadecimal stores four
    // bytes but advances three.
    return out + DigitCount(kBase) + 1;
}

} // namespace

TByteDump::TByteDump(TBaseKind base, std::size_t width) : base_(base), width_(width) {}

std::size_t TByteDump::MaxOutput(std::size_t count) const {
    // A separator and the digits for each byte, and room for the widest store (a
    // separator, eight binary digits and seven spare bytes) past the last.
    return count * (DigitCount(base_) + 1) + 16;
}

std::size_t TByteDump::Feed(const unsigned char* bytes, std::size_t count, char* out) {
    char* end = out;
    switch (base_) {
    case TBaseKind::bkHex:
        end = Dump<TBaseKind::bkHex>(bytes, count, out);
        break;
    case TBaseKind::bkDec:
        end = Dump<TBaseKind::bkDec>(bytes, count, out);
        break;
    case TBaseKind::bkBin:
        end = Dump<TBaseKind::bkBin>(bytes, count, out);
        break;
    }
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

template <TBaseKind kBase>
char* TByteDump::Dump(const unsigned char* bytes, std::size_t count, char* out) {
    std::size_t i = 0;
    if (count > 0 && !any_) {
        // The first value has no separator before it.
        out = WriteDigits<kBase>(out, bytes[0]);
        any_ = true;
        column_ = 1;
        i = 1;
    }
    while (i < count) {
        std::size_t run = count - i;
        if (width_ > 0) {
            // A full line is broken only when another value follows, so Finish does not add a
            // second line feed. With width 2, bytes 1, 2, 3 give "01 02", a line feed, then "03".
            if (column_ == width_) {
                out = SeparatorAndDigits<kBase>(out, '\n', bytes[i]);
                column_ = 1;
                ++i;
                continue;
            }
            run = std::min(run, width_ - column_);
        }
        const unsigned char* b = bytes + i;
        std::size_t k = 0;
        // A binary value with its space takes nine characters, too many for this store.
        if constexpr (kBase != TBaseKind::bkBin && std::endian::native == std::endian::little) {
            // Two values with one eight-byte store.
            const TDigitTables& t = kDigitTables;
            const auto& spaced = kBase == TBaseKind::bkHex ? t.spacedHex : t.spacedDec;
            constexpr unsigned kWidth = kBase == TBaseKind::bkHex ? 3 : 4;
            for (; k + 2 <= run; k += 2) {
                std::uint32_t first = 0;
                std::uint32_t second = 0;
                std::memcpy(&first, spaced[b[k]].data(), 4);
                std::memcpy(&second, spaced[b[k + 1]].data(), 4);
                // The mask drops the first entry's spare byte in hexadecimal, where the second
                // starts at byte 3: 0x0A and 0xFF give " 0A FF" and two bytes to be overwritten.
                const std::uint64_t pair = (first & ((1ULL << (8 * kWidth)) - 1)) |
                                           (std::uint64_t{second} << (8 * kWidth));
                std::memcpy(out, &pair, 8);
                out += 2 * kWidth;
            }
        }
        for (; k < run; ++k) {
            out = SeparatorAndDigits<kBase>(out, ' ', b[k]);
        }
        column_ += run;
        i += run;
    }
    return out;
}

} // namespace quorvel
