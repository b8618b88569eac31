// The wide tests of the conversion walk's fast paths (WalkFastPaths.h): SSE2 where the
// build has it, eight-byte words (SWAR) elsewhere. Each says only what a run of
// characters is and what it holds; what the walk makes of it is the walk's business.
// Plain C++, no toolkit.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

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

#if defined(__SSE2__)
inline constexpr bool kHaveRunMasks = true;

// What each of sixty-four characters is, one bit a character, the first the lowest.
struct TRunMasks {
    std::uint64_t hexOrSeparator = 0; // a hex digit (either case) or a separator (with
                                      // kHexDigits only)
    std::uint64_t separators = 0;     // space, CR, LF
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
};

// The masks of the sixty-four characters at `s`.
template <bool kHexDigits> inline TRunMasks RunMasks(const char* s) {
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a');
    const __m128i five = _mm_set1_epi8(5);
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    TRunMasks m;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const auto bits = [k](__m128i v) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)))
                   << (16 * k);
        };
        const __m128i isCr = _mm_cmpeq_epi8(x, cr);
        const __m128i isLf = _mm_cmpeq_epi8(x, lf);
        m.crs |= bits(isCr);
        m.lfs |= bits(isLf);
        const __m128i isSeparator =
            _mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_or_si128(isCr, isLf));
        m.separators |= bits(isSeparator);
        if constexpr (kHexDigits) {
            const __m128i d = _mm_sub_epi8(x, zero);
            const __m128i l = _mm_sub_epi8(_mm_or_si128(x, lower), a);
            const __m128i isDigit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, nine), d),
                                                 _mm_cmpeq_epi8(_mm_min_epu8(l, five), l));
            m.hexOrSeparator |= bits(_mm_or_si128(isDigit, isSeparator));
        }
    }
    return m;
}
#else
inline constexpr bool kHaveRunMasks = false;
#endif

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

// Whether the seventy-two characters at `s` are eight groups of eight binary digits,
// each followed by a space. One test for them all: fewer branches than a test per group.
inline bool SpacedBinaryGroups(const char* s) {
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

// The value of the eight binary digits at `s` (the first the top bit), whose low bits
// are the digits: every byte '0' or '1'.
inline unsigned BinaryGroupValue(const char* s) {
    std::uint64_t digits = 0;
    std::memcpy(&digits, s, 8);
    if constexpr (std::endian::native == std::endian::little) {
        // Gathers the low bit of each byte, the first byte's as the top bit.
        return static_cast<unsigned>(((digits & 0x0101010101010101ULL) * 0x8040201008040201ULL) >>
                                     56);
    } else {
        unsigned v = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            v = v * 2 + static_cast<unsigned>(s[i] & 1);
        }
        return v;
    }
}

#if defined(__SSE2__)
// Reads the values of sixteen characters at `s` that are four groups of three decimal
// digits, each followed by a space, each at most `kLimit`; false if they are anything
// else.
template <unsigned kLimit>
inline bool FourSpacedDecimalGroups(const char* s, unsigned (&values)[4]) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i bias = _mm_setr_epi8('0', '0', '0', ' ', '0', '0', '0', ' ', '0', '0', '0', ' ',
                                       '0', '0', '0', ' ');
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
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(sums, _mm_set1_epi32(static_cast<int>(kLimit)))) != 0) {
        return false;
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    for (unsigned g = 0; g < 4; ++g) {
        values[g] = lanes[g];
    }
    return true;
}
#endif

// Reads the values of the eight characters at `s` that are two groups of three decimal
// digits, each followed by a space; false if they are anything else.
inline bool TwoSpacedDecimalGroups(const char* s, unsigned& first, unsigned& second) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t x = 0;
        std::memcpy(&x, s, 8);
        constexpr std::uint64_t kDigitNibbles = 0x00F0F0F000F0F0F0ULL;
        constexpr std::uint64_t kDigits = 0x0030303000303030ULL;
        constexpr std::uint64_t kSpaceBytes = 0xFF000000FF000000ULL;
        constexpr std::uint64_t kSpaces = 0x2000000020000000ULL;
        if ((x & (kDigitNibbles | kSpaceBytes)) != (kDigits | kSpaces) ||
            ((x + 0x0006060600060606ULL) & kDigitNibbles) != kDigits) {
            return false;
        }
        first = static_cast<unsigned>((x & 0xF) * 100 + ((x >> 8) & 0xF) * 10 + ((x >> 16) & 0xF));
        second = static_cast<unsigned>(((x >> 32) & 0xF) * 100 + ((x >> 40) & 0xF) * 10 +
                                       ((x >> 48) & 0xF));
        return true;
    } else {
        (void)s;
        (void)first;
        (void)second;
        return false;
    }
}

// Reads the `kDigits` digits of base `kRadix` at `s` into `value`; false if any is none.
// The eight bytes from `s` on may be read.
template <unsigned kRadix, std::size_t kDigits>
inline bool FullGroup(const char* s, unsigned& value) {
    if constexpr (std::endian::native == std::endian::little && kRadix == 2 && kDigits == 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, s, 8);
        if ((x & 0xFEFEFEFEFEFEFEFEULL) != 0x3030303030303030ULL) {
            return false;
        }
        value = BinaryGroupValue(s);
        return true;
    } else if constexpr (std::endian::native == std::endian::little && kRadix == 10 &&
                         kDigits == 3) {
        std::uint64_t x = 0;
        std::memcpy(&x, s, 8);
        // Three bytes of 0x30..0x39: high nibble 3, and adding 6 to the low nibble does not
        // carry into it.
        x &= 0xFFFFFFU;
        if ((x & 0xF0F0F0U) != 0x303030U || ((x + 0x060606U) & 0xF0F0F0U) != 0x303030U) {
            return false;
        }
        value =
            static_cast<unsigned>((x & 0xFU) * 100 + ((x >> 8) & 0xFU) * 10 + ((x >> 16) & 0xFU));
        return true;
    } else {
        unsigned v = 0;
        for (std::size_t i = 0; i < kDigits; ++i) {
            const auto d = static_cast<unsigned>(static_cast<unsigned char>(s[i]) - '0');
            if (d >= kRadix) {
                return false;
            }
            v = v * kRadix + d;
        }
        value = v;
        return true;
    }
}

} // namespace quorvel
