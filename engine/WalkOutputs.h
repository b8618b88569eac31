// What becomes of the values and separators that the conversion walk hands on: the
// output policies. Each has Value(v) and Separator(c); a policy that can take a value
// and the space after it in one store has ValueAndSpace(v). Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/DigitRows.h"

#include <cstddef>
#include <cstring>

namespace quorvel {

// Counts what a walk gives, to size the texts before writing them.
struct TCountingOut {
    std::size_t values = 0;
    std::size_t separators = 0;
    void Value(unsigned /*value*/) { ++values; }
    void Separator(char /*c*/) { ++separators; }
};

// The digit text of one base, separators copied, into memory with room for all of it
// (and for sixteen spare bytes beyond it with kSpareRoom).
template <class Codec, bool kSpareRoom = false> struct TTextOut {
    char* at;
    void Value(unsigned value) { at = WriteDigits<Codec, kSpareRoom>(at, value); }
    void Separator(char c) { *at++ = c; }
    // A value and the space after it, in one store of its digit row: where the row is
    // wider than the digits and their space, only with the spare room.
    void ValueAndSpace(unsigned value) requires(TDigitRows<Codec>::kWidth == Codec::kDigits + 1 ||
                                                kSpareRoom) {
        std::memcpy(at, kDigitRows<Codec>.plain[value].data(), TDigitRows<Codec>::kWidth);
        at += Codec::kDigits + 1;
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

// The digit texts of two bases at once, as a Convert button writes them.
template <class First, class Second> struct TTwoTextOut {
    char* first;
    char* second;
    void Value(unsigned value) {
        first = WriteDigits<First>(first, value);
        second = WriteDigits<Second>(second, value);
    }
    void Separator(char c) {
        *first++ = c;
        *second++ = c;
    }
};

// Each value as one raw byte; separators are dropped.
struct TByteOut {
    char* at;
    void Value(unsigned value) { *at++ = static_cast<char>(value); }
    void Separator(char /*c*/) {}
};

} // namespace quorvel
