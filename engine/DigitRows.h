// The digit text of every byte value in a base, as rows shaped for wide stores, built
// by the compiler from the codec's digits (BaseKind.h). Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace quorvel {

template <class Codec> struct TDigitRows {
    // A row is the value's digits with room for a space on either side, padded with
    // spaces to a width that one store writes.
    static constexpr std::size_t kWidth = std::bit_ceil(Codec::kDigits + 1);
    // The digits, then spaces.
    std::array<std::array<char, kWidth>, 256> plain{};
    // A space, the digits, then spaces: a value with the separator before it, as a byte
    // dump writes it.
    std::array<std::array<char, kWidth>, 256> spaced{};

    constexpr TDigitRows() {
        for (std::size_t v = 0; v < 256; ++v) {
            plain[v].fill(' ');
            spaced[v].fill(' ');
            for (std::size_t i = 0; i < Codec::kDigits; ++i) {
                plain[v][i] = Codec::Digit(static_cast<unsigned>(v), i);
                spaced[v][i + 1] = plain[v][i];
            }
        }
    }
};

template <class Codec> inline constexpr TDigitRows<Codec> kDigitRows{};

// The digits of `value` in the codec's base, kDigits characters.
template <class Codec> inline const char* DigitsOf(unsigned value) {
    return kDigitRows<Codec>.plain[value].data();
}

// Writes `value` in the codec's base at `at`, which must have room for it (and, with
// kSpareRoom, for the spare bytes of a store as wide as a power of two), and returns the
// position after it.
template <class Codec, bool kSpareRoom = false> inline char* WriteDigits(char* at, unsigned value) {
    constexpr std::size_t kStore = kSpareRoom ? std::bit_ceil(Codec::kDigits) : Codec::kDigits;
    std::memcpy(at, DigitsOf<Codec>(value), kStore);
    return at + Codec::kDigits;
}

} // namespace quorvel
