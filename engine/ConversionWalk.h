// The one walk behind every conversion of number text. The window's whole-text
// conversions feed it their source at once; the command line feeds it block by block.
// It carries its state (a waiting digit or digit group, the position) from one block
// to the next, so any cut into blocks gives the same values, separators and stop as
// the whole text. What becomes of a value or a separator is the business of an output
// policy: digit text of a base, raw bytes, or mere counting. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

// Digit texts of every byte value, shaped for wide stores, and the hexadecimal digit
// value of every source byte. Built by the compiler.
struct TDigitTables {
    std::array<std::array<char, 2>, 256> hex{};
    std::array<std::array<char, 4>, 256> dec{}; // three digits and a spare byte
    std::array<std::array<char, 8>, 256> bin{};
    // With a space before the digits, as a byte dump writes them.
    std::array<std::array<char, 4>, 256> spacedHex{}; // and a spare byte
    std::array<std::array<char, 4>, 256> spacedDec{};
    std::array<std::array<char, 16>, 256> spacedBin{}; // and seven spare bytes
    // With a space after the digits, and spare bytes for wide stores.
    std::array<std::array<char, 4>, 256> hexThenSpace{};
    std::array<std::array<char, 16>, 256> binThenSpace{};
    std::array<signed char, 256> hexDigit{}; // 0..15 in either case, or -1

    constexpr TDigitTables() {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        for (std::size_t v = 0; v < 256; ++v) {
            hex[v] = {kHexDigits[v >> 4], kHexDigits[v & 0xF]};
            dec[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                      static_cast<char>('0' + v % 10), ' '};
            for (std::size_t b = 0; b < 8; ++b) {
                bin[v][b] = ((v >> (7 - b)) & 1U) != 0 ? '1' : '0';
            }
            spacedHex[v] = {' ', hex[v][0], hex[v][1], ' '};
            spacedDec[v] = {' ', dec[v][0], dec[v][1], dec[v][2]};
            hexThenSpace[v] = {hex[v][0], hex[v][1], ' ', ' '};
            binThenSpace[v].fill(' ');
            for (std::size_t b = 0; b < 8; ++b) {
                binThenSpace[v][b] = bin[v][b];
            }
            spacedBin[v].fill(' ');
            for (std::size_t b = 0; b < 8; ++b) {
                spacedBin[v][b + 1] = bin[v][b];
            }
            hexDigit[v] = -1;
        }
        for (int d = 0; d < 10; ++d) {
            hexDigit[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; ++d) {
            hexDigit[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
            hexDigit[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
        }
    }
};

inline constexpr TDigitTables kDigitTables{};

// The layout of eight binary groups, each followed by a space, seventy-two
// characters: what each character is compared with, and which of its bits must
// match (all but the lowest of a digit, all of a space).
struct TSpacedBinaryLayout {
    alignas(16) std::array<unsigned char, 72> expected{};
    alignas(16) std::array<unsigned char, 72> checked{};
    constexpr TSpacedBinaryLayout() {
        for (std::size_t i = 0; i < 72; ++i) {
            const bool space = i % 9 == 8;
            expected[i] = space ? ' ' : '0';
            checked[i] = space ? 0xFF : 0xFE;
        }
    }
};
inline constexpr TSpacedBinaryLayout kSpacedBinary{};

// The set bits of `x`, without a call where the build may not use the instruction.
inline unsigned BitCount(std::uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(std::popcount(x));
#else
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#endif
}

// Output policy: counts what a walk gives, to size the texts before writing them.
struct TCountingOut {
    std::size_t values = 0;
    std::size_t separators = 0;
    void Value(unsigned /*value*/) { ++values; }
    void Separator(char /*c*/) { ++separators; }
};

// Writes a value in one base at `at`, which must have room for it (and for a spare
// byte beyond it with kSpareRoom), and returns the position after it.
template <TBaseKind kBase, bool kSpareRoom = false>
inline char* WriteDigits(char* at, unsigned value) {
    const TDigitTables& t = kDigitTables;
    if constexpr (kBase == TBaseKind::bkHex) {
        std::memcpy(at, t.hex[value].data(), 2);
        return at + 2;
    } else if constexpr (kBase == TBaseKind::bkDec) {
        std::memcpy(at, t.dec[value].data(), kSpareRoom ? 4 : 3);
        return at + 3;
    } else {
        std::memcpy(at, t.bin[value].data(), 8);
        return at + 8;
    }
}

// Output policy: the digit text of one base, separators copied, into memory with room
// for all of it (and for sixteen spare bytes beyond it with kSpareRoom).
template <TBaseKind kBase, bool kSpareRoom = false> struct TTextOut {
    char* at;
    void Value(unsigned value) { at = WriteDigits<kBase, kSpareRoom>(at, value); }
    void Separator(char c) { *at++ = c; }
    // A value and the space after it, in one store: a decimal value's table entry ends
    // in its space; the wider stores of the other bases need the spare room.
    void ValueAndSpace(unsigned value) requires(kBase == TBaseKind::bkDec || kSpareRoom) {
        const TDigitTables& t = kDigitTables;
        if constexpr (kBase == TBaseKind::bkDec) {
            std::memcpy(at, t.dec[value].data(), 4);
            at += 4;
        } else if constexpr (kBase == TBaseKind::bkHex) {
            std::memcpy(at, t.hexThenSpace[value].data(), 4);
            at += 3;
        } else {
            std::memcpy(at, t.binThenSpace[value].data(), 16);
            at += 9;
        }
    }
};

// Hands `out` a value and the space after it, together where the policy can take them
// so.
template <class Out> inline void ValueAndSpace(Out& out, unsigned value) {
    if constexpr (requires { out.ValueAndSpace(value); }) {
        out.ValueAndSpace(value);
    } else {
        out.Value(value);
        out.Separator(' ');
    }
}

// Output policy: the digit texts of two bases at once, as a Convert button writes them.
template <TBaseKind kFirst, TBaseKind kSecond> struct TTwoTextOut {
    char* first;
    char* second;
    void Value(unsigned value) {
        first = WriteDigits<kFirst>(first, value);
        second = WriteDigits<kSecond>(second, value);
    }
    void Separator(char c) {
        *first++ = c;
        *second++ = c;
    }
};

// Output policy: each value as one raw byte; separators are dropped.
struct TByteOut {
    char* at;
    void Value(unsigned value) { *at++ = static_cast<char>(value); }
    void Separator(char /*c*/) {}
};

class TConversionWalk {
public:
    explicit TConversionWalk(TBaseKind from) : from_(from) {}

    // Walks the next characters of the source, handing each value and each separator
    // to `out` in source order. Returns false when the walk stopped at bad input:
    // `out` then holds everything before it, and later calls do nothing.
    template <class Out> bool Feed(std::string_view block, Out& out) {
        if (stop_ != TConversionStop::Completed) {
            return false;
        }
        // A local copy, whose pointers can stay in registers: the characters written
        // through them could otherwise be the policy's own pointers, as far as the
        // compiler knows.
        Out local = out;
        bool going = false;
        switch (from_) {
        case TBaseKind::bkHex:
            going = FeedHex(block, local);
            break;
        case TBaseKind::bkDec:
            going = FeedGroups<10, 3>(block, local);
            break;
        case TBaseKind::bkBin:
            going = FeedGroups<2, 8>(block, local);
            break;
        }
        out = local;
        return going;
    }

    // The end of the source: a waiting decimal or binary group is converted as at the
    // last character of a whole text; a waiting hexadecimal digit is dropped.
    template <class Out> void Finish(Out& out) {
        if (stop_ == TConversionStop::Completed && from_ != TBaseKind::bkHex && groupLength_ > 0) {
            // A group shorter than three decimal digits cannot exceed 255.
            out.Value(group_);
        }
        group_ = 0;
        groupLength_ = 0;
    }

    // Whether no digit waits and the walk has not stopped, so that a run of whole values
    // and spaces may be passed on by the caller as it is (see Skip).
    bool Clean() const { return stop_ == TConversionStop::Completed && groupLength_ == 0; }
    // Goes past `length` characters of whole values and spaces that the caller passed on
    // itself; the walk stays clean. They hold no line break.
    void Skip(std::uint64_t length) { position_ += length; }

    // The hexadecimal digit that waits for its pair (-1: none, or not a hex walk).
    int WaitingHexDigit() const {
        return from_ == TBaseKind::bkHex && stop_ == TConversionStop::Completed && groupLength_ == 1
                   ? static_cast<int>(group_)
                   : -1;
    }
    // Goes past `length` characters of a hex walk that the caller converted itself,
    // after which `digit` waits for its pair. They hold no line break.
    void SkipWaiting(std::uint64_t length, unsigned digit) {
        position_ += length;
        group_ = digit;
        groupLength_ = 1;
    }

    // Where the next character fed stands in the whole source, counted from 0.
    std::uint64_t Position() const { return position_; }
    TConversionStop Stop() const { return stop_; }
    // Where the stop lies in the whole source, counted from 0, and how many characters
    // it covers: one bad character, or the digits of a decimal group above 255.
    std::uint64_t ErrorStart() const { return errorStart_; }
    std::uint64_t ErrorLength() const { return errorLength_; }
    // Line and column of the stop, both from 1. A line ends at LF, at CR LF, or at a
    // lone CR.
    std::uint64_t ErrorLine() const { return breaks_ + 1; }
    std::uint64_t ErrorColumn() const { return errorStart_ - lineStart_ + 1; }

private:
    // Counts the line breaks. Only the character-by-character path meets them: the
    // fast paths take nothing but digits and spaces.
    void NoteSeparator(char c, std::uint64_t at) {
        if (c == ' ') {
            return;
        }
        // An LF right after a CR ends the same line.
        if (c == '\r' || at != afterCr_) {
            ++breaks_;
        }
        afterCr_ = c == '\r' ? at + 1 : kNoCr;
        lineStart_ = at + 1;
    }

    bool StopAt(TConversionStop stop, std::uint64_t start, std::uint64_t length) {
        stop_ = stop;
        errorStart_ = start;
        errorLength_ = length;
        return false;
    }

    // Pairs of digits make a value; separators are copied and do not end a pair.
    template <class Out> bool FeedHex(std::string_view block, Out& out) {
        const TDigitTables& t = kDigitTables;
        const char* s = block.data();
        const std::size_t n = block.size();
        std::size_t p = 0;
        int pending = groupLength_ > 0 ? static_cast<int>(group_) : -1;
        while (p < n) {
            if constexpr (std::is_same_v<Out, TCountingOut>) {
                p = CountHexRuns(s, n, p, pending, out);
                if (p >= n) {
                    break;
                }
            }
            if (pending < 0) {
                // Whole pairs, each perhaps followed by a space, the usual layout.
                while (p + 2 <= n) {
                    const int high = t.hexDigit[static_cast<unsigned char>(s[p])];
                    const int low = t.hexDigit[static_cast<unsigned char>(s[p + 1])];
                    if ((high | low) < 0) {
                        break;
                    }
                    p += 2;
                    if (p < n && s[p] == ' ') {
                        ValueAndSpace(out, static_cast<unsigned>(high * 16 + low));
                        ++p;
                    } else {
                        out.Value(static_cast<unsigned>(high * 16 + low));
                    }
                }
                if (p >= n) {
                    break;
                }
            }
            const char c = s[p];
            const int d = t.hexDigit[static_cast<unsigned char>(c)];
            if (d >= 0) {
                if (pending < 0) {
                    pending = d;
                } else {
                    out.Value(static_cast<unsigned>(pending * 16 + d));
                    pending = -1;
                }
            } else if (IsSeparator(c)) {
                NoteSeparator(c, position_ + p);
                out.Separator(c);
            } else {
                return StopAt(TConversionStop::InvalidChar, position_ + p, 1);
            }
            ++p;
        }
        group_ = pending < 0 ? 0 : static_cast<unsigned>(pending);
        groupLength_ = pending < 0 ? 0 : 1;
        position_ += n;
        return true;
    }

    // Counting only: runs of 64 characters from `p` on that hold hex digits and
    // separators alone are taken whole, their digits, separators and line breaks
    // counted off masks; returns where the first run that holds anything else, or the
    // last shorter one, starts. `pending` is the digit waiting for its pair (-1: none).
    std::size_t CountHexRuns(const char* s, std::size_t n, std::size_t p, int& pending,
                             TCountingOut& out) {
#if defined(__SSE2__)
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i nine = _mm_set1_epi8(9);
        const __m128i lower = _mm_set1_epi8(0x20);
        const __m128i a = _mm_set1_epi8('a');
        const __m128i five = _mm_set1_epi8(5);
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (p + 64 <= n) {
            std::uint64_t good = 0;
            std::uint64_t separators = 0;
            std::uint64_t crs = 0;
            std::uint64_t lfs = 0;
            for (unsigned k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 16 * k));
                const __m128i d = _mm_sub_epi8(x, zero);
                const __m128i l = _mm_sub_epi8(_mm_or_si128(x, lower), a);
                const __m128i isCr = _mm_cmpeq_epi8(x, cr);
                const __m128i isLf = _mm_cmpeq_epi8(x, lf);
                const __m128i isSeparator =
                    _mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_or_si128(isCr, isLf));
                const __m128i isDigit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d),
                                                     _mm_cmpeq_epi8(_mm_min_epu8(l, five), l));
                const auto mask = [k](__m128i m) {
                    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                           << (16 * k);
                };
                good |= mask(_mm_or_si128(isDigit, isSeparator));
                separators |= mask(isSeparator);
                crs |= mask(isCr);
                lfs |= mask(isLf);
            }
            if (good != ~std::uint64_t{0}) {
                break;
            }
            const unsigned separatorCount = BitCount(separators);
            const unsigned digits = 64 - separatorCount + (pending >= 0 ? 1U : 0U);
            out.values += digits / 2;
            out.separators += separatorCount;
            if ((digits & 1U) == 0) {
                pending = -1;
            } else if (separatorCount < 64) {
                const auto last = static_cast<unsigned>(63 - std::countl_zero(~separators));
                pending = kDigitTables.hexDigit[static_cast<unsigned char>(s[p + last])];
            }
            if (const std::uint64_t breaks = crs | lfs; breaks != 0) {
                const std::uint64_t at = position_ + p;
                const std::uint64_t afterCr = crs << 1 | (afterCr_ == at ? 1U : 0U);
                breaks_ += BitCount(crs) + BitCount(lfs & ~afterCr);
                const auto last = static_cast<unsigned>(63 - std::countl_zero(breaks));
                lineStart_ = at + last + 1;
                afterCr_ = (crs >> last & 1U) != 0 ? at + last + 1 : kNoCr;
            }
            p += 64;
        }
#else
        (void)s;
        (void)n;
        (void)pending;
        (void)out;
#endif
        return p;
    }

    // Groups of up to kMaxDigits digits, ended by a separator or their last digit; a
    // decimal group above 255 stops the walk at the group's first digit.
    template <unsigned kBase, unsigned kMaxDigits, class Out>
    bool FeedGroups(std::string_view block, Out& out) {
        constexpr char kMaxDigit = static_cast<char>('0' + kBase - 1);
        const char* s = block.data();
        const std::size_t n = block.size();
        std::size_t p = 0;
        unsigned group = group_;
        unsigned length = groupLength_;
        while (p < n) {
            if (length == 0) {
                // Whole groups of the most digits, each perhaps followed by a space.
                while (p + 8 <= n) {
#if defined(__SSE2__)
                    if constexpr (kBase == 10) {
                        // Four groups of three digits, each followed by a space.
                        unsigned values[4];
                        if (p + 16 <= n && FourSpacedDecimalGroups(s + p, values)) {
                            for (unsigned g = 0; g < 4; ++g) {
                                if (values[g] > 255) {
                                    return StopAt(TConversionStop::ValueAbove255,
                                                  position_ + p + 4 * g, 3);
                                }
                                ValueAndSpace(out, values[g]);
                            }
                            p += 16;
                            continue;
                        }
                    }
#endif
                    if constexpr (kBase == 10 && std::endian::native == std::endian::little) {
                        // Two groups of three digits, each followed by a space.
                        std::uint64_t x = 0;
                        std::memcpy(&x, s + p, 8);
                        constexpr std::uint64_t kDigitNibbles = 0x00F0F0F000F0F0F0ULL;
                        constexpr std::uint64_t kDigits = 0x0030303000303030ULL;
                        constexpr std::uint64_t kSpaceBytes = 0xFF000000FF000000ULL;
                        constexpr std::uint64_t kSpaces = 0x2000000020000000ULL;
                        if ((x & (kDigitNibbles | kSpaceBytes)) == (kDigits | kSpaces) &&
                            ((x + 0x0006060600060606ULL) & kDigitNibbles) == kDigits) {
                            const auto first = static_cast<unsigned>(
                                (x & 0xF) * 100 + ((x >> 8) & 0xF) * 10 + ((x >> 16) & 0xF));
                            const auto second =
                                static_cast<unsigned>(((x >> 32) & 0xF) * 100 +
                                                      ((x >> 40) & 0xF) * 10 + ((x >> 48) & 0xF));
                            if (first > 255) {
                                return StopAt(TConversionStop::ValueAbove255, position_ + p, 3);
                            }
                            ValueAndSpace(out, first);
                            if (second > 255) {
                                return StopAt(TConversionStop::ValueAbove255, position_ + p + 4, 3);
                            }
                            ValueAndSpace(out, second);
                            p += 8;
                            continue;
                        }
                    }
                    if constexpr (kBase == 2 && std::endian::native == std::endian::little) {
                        // Eight groups of eight digits, each followed by a space, as a
                        // dump lays them out: one test for all seventy-two characters,
                        // fewer branches than a test per group.
                        constexpr std::size_t kGroups = 8;
                        if (p + 9 * kGroups <= n) {
                            if (SpacedBinaryGroups(s + p)) {
                                constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
                                constexpr std::uint64_t kGather = 0x8040201008040201ULL;
                                for (std::size_t g = 0; g < kGroups; ++g) {
                                    std::uint64_t digits = 0;
                                    std::memcpy(&digits, s + p + 9 * g, 8);
                                    ValueAndSpace(out, static_cast<unsigned>(
                                                           ((digits & kLowBits) * kGather) >> 56));
                                }
                                p += 9 * kGroups;
                                continue;
                            }
                        }
                    }
                    unsigned value = 0;
                    if (!FullGroup<kBase, kMaxDigits>(s + p, value)) {
                        break;
                    }
                    if (kBase == 10 && value > 255) {
                        return StopAt(TConversionStop::ValueAbove255, position_ + p, kMaxDigits);
                    }
                    p += kMaxDigits;
                    if (p < n && s[p] == ' ') {
                        ValueAndSpace(out, value);
                        ++p;
                    } else {
                        out.Value(value);
                    }
                }
                if (p >= n) {
                    break;
                }
            }
            const char c = s[p];
            if (c >= '0' && c <= kMaxDigit) {
                group = group * kBase + static_cast<unsigned>(c - '0');
                if (++length == kMaxDigits) {
                    if (kBase == 10 && group > 255) {
                        return StopAt(TConversionStop::ValueAbove255,
                                      position_ + p + 1 - kMaxDigits, kMaxDigits);
                    }
                    out.Value(group);
                    group = 0;
                    length = 0;
                }
            } else if (IsSeparator(c)) {
                NoteSeparator(c, position_ + p);
                if (length > 0) {
                    out.Value(group);
                    group = 0;
                    length = 0;
                }
                out.Separator(c);
            } else {
                return StopAt(TConversionStop::InvalidChar, position_ + p, 1);
            }
            ++p;
        }
        group_ = group;
        groupLength_ = length;
        position_ += n;
        return true;
    }

    // Whether the seventy-two characters at `s` are eight groups of eight binary
    // digits, each followed by a space. One test for them all: fewer branches than a
    // test per group.
    static bool SpacedBinaryGroups(const char* s) {
        const TSpacedBinaryLayout& l = kSpacedBinary;
        std::uint64_t tail = 0;
        std::uint64_t tailExpected = 0;
        std::uint64_t tailChecked = 0;
        std::memcpy(&tail, s + 64, 8);
        std::memcpy(&tailExpected, l.expected.data() + 64, 8);
        std::memcpy(&tailChecked, l.checked.data() + 64, 8);
        std::uint64_t off = (tail ^ tailExpected) & tailChecked;
#if defined(__SSE2__)
        __m128i wrong = _mm_setzero_si128();
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(&l.expected[i]));
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(&l.checked[i]));
            wrong = _mm_or_si128(wrong, _mm_and_si128(_mm_xor_si128(x, e), c));
        }
        return off == 0 && _mm_movemask_epi8(_mm_cmpeq_epi8(wrong, _mm_setzero_si128())) == 0xFFFF;
#else
        for (std::size_t i = 0; i < 64; i += 8) {
            std::uint64_t x = 0;
            std::uint64_t e = 0;
            std::uint64_t c = 0;
            std::memcpy(&x, s + i, 8);
            std::memcpy(&e, l.expected.data() + i, 8);
            std::memcpy(&c, l.checked.data() + i, 8);
            off |= (x ^ e) & c;
        }
        return off == 0;
#endif
    }

#if defined(__SSE2__)
    // Reads the values of sixteen characters at `s` that are four groups of three
    // decimal digits, each followed by a space; false if they are anything else.
    static bool FourSpacedDecimalGroups(const char* s, unsigned (&values)[4]) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i bias = _mm_setr_epi8('0', '0', '0', ' ', '0', '0', '0', ' ', '0', '0', '0',
                                           ' ', '0', '0', '0', ' ');
        const __m128i limit = _mm_setr_epi8(9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0);
        // Digits become 0..9 and spaces 0; anything else exceeds its limit.
        const __m128i d = _mm_sub_epi8(x, bias);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, limit), limit)) != 0xFFFF) {
            return false;
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i weights = _mm_setr_epi16(100, 10, 1, 0, 100, 10, 1, 0);
        // Per group two partial sums, hundreds and tens, then units.
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), weights);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), weights);
        const __m128i lowPairs = _mm_shuffle_epi32(low, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i highPairs = _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(lowPairs, highPairs),
                                           _mm_unpackhi_epi64(lowPairs, highPairs));
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        for (unsigned g = 0; g < 4; ++g) {
            values[g] = lanes[g];
        }
        return true;
    }
#endif

    // Reads kMaxDigits digits of the base at `s` into `value`; false if any is none.
    // The eight bytes from `s` on may be read.
    template <unsigned kBase, unsigned kMaxDigits>
    static bool FullGroup(const char* s, unsigned& value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t x = 0;
            std::memcpy(&x, s, 8);
            if constexpr (kBase == 2) {
                if ((x & 0xFEFEFEFEFEFEFEFEULL) != 0x3030303030303030ULL) {
                    return false;
                }
                // Gathers the low bit of each byte, the first byte's as the top bit.
                value = static_cast<unsigned>(
                    ((x & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
                return true;
            } else {
                // Three bytes of 0x30..0x39: high nibble 3, and adding 6 to the low
                // nibble does not carry into it.
                x &= 0xFFFFFFU;
                if ((x & 0xF0F0F0U) != 0x303030U || ((x + 0x060606U) & 0xF0F0F0U) != 0x303030U) {
                    return false;
                }
                value = static_cast<unsigned>((x & 0xFU) * 100 + ((x >> 8) & 0xFU) * 10 +
                                              ((x >> 16) & 0xFU));
                return true;
            }
        } else {
            unsigned v = 0;
            for (unsigned i = 0; i < kMaxDigits; ++i) {
                const auto d = static_cast<unsigned>(static_cast<unsigned char>(s[i]) - '0');
                if (d >= kBase) {
                    return false;
                }
                v = v * kBase + d;
            }
            value = v;
            return true;
        }
    }

    TBaseKind from_;
    std::uint64_t position_ = 0; // of the next block's first character
    unsigned group_ = 0;         // value of the waiting digits
    unsigned groupLength_ = 0;   // how many digits wait (a hex digit waits alone)
    TConversionStop stop_ = TConversionStop::Completed;
    std::uint64_t errorStart_ = 0;
    std::uint64_t errorLength_ = 0;
    static constexpr std::uint64_t kNoCr = ~std::uint64_t{0};
    std::uint64_t breaks_ = 0;      // line breaks walked
    std::uint64_t lineStart_ = 0;   // position of the current line's first character
    std::uint64_t afterCr_ = kNoCr; // position right after the last CR walked
};

} // namespace quorvel
