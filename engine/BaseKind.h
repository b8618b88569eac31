// The bases that the views hold, one codec class for each: its digits, how many a value
// takes, how its source text groups them into values, and the limits of a value. Every
// rule that differs between the bases is read off these classes; the walk
// (ConversionWalk.h), the digit rows (DigitRows.h), the byte dump and the tables of
// BaseInfo.h are written once over them. The walk's fast paths for a base are optional
// (WalkFastPaths.h), and the window's texts of a base are the window's own
// (main/BaseTexts.cpp). Adding a base: a codec here, its value in TBaseKind and its place in
// TAllCodecs, and its window texts (main/BaseTexts.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

namespace quorvel {

enum class TBaseKind { bkHex = 0, bkDec = 1, bkBin = 2 };

// What every codec holds:
//   kKind           its TBaseKind;
//   kName           "Hex", "Dec", "Bin", as in the names of the window's controls;
//   kRadix          the value of a digit's place;
//   kDigits         the characters a value takes as a conversion writes it;
//   kShortGroups    whether a separator (or the end of the text) ends a value before it has
//                   kDigits digits; if not, digits pair across separators and a last short
//                   group is dropped;
//   DigitOf(c)      the value of the character `c` as a digit, or -1;
//   Digit(v, i)     the i-th character of the value v as written, of kDigits;
//   kInvalidMessage the message for a character that is no digit of the base.
// A value of kDigits digits above kMaxValue stops the walk (ValueAbove255).

// Pairs of hexadecimal digits, either case on reading, upper case written; separators do
// not end a pair, a last odd digit is dropped.
struct THexCodec {
    static constexpr TBaseKind kKind = TBaseKind::bkHex;
    static constexpr std::string_view kName = "Hex";
    static constexpr unsigned kRadix = 16;
    static constexpr std::size_t kDigits = 2;
    static constexpr bool kShortGroups = false;
    static constexpr std::string_view kInvalidMessage =
        "Invalid character in the Hex string.\rOnly the characters '0'..'9', 'A', 'B', 'C', 'D', "
        "'E', 'F', space and enter are accepted.";

    static constexpr std::array<signed char, 256> kDigitValues = [] {
        std::array<signed char, 256> v{};
        v.fill(-1);
        for (int d = 0; d < 10; ++d) {
            v[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; ++d) {
            v[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
            v[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
        }
        return v;
    }();
    static constexpr int DigitOf(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }
    static constexpr char Digit(unsigned v, std::size_t i) {
        return "0123456789ABCDEF"[(i == 0 ? v >> 4 : v) & 0xF];
    }
};

// Groups of up to three decimal digits, ended by a separator, the third digit or the end
// of the text; a group above 255 stops the walk.
struct TDecCodec {
    static constexpr TBaseKind kKind = TBaseKind::bkDec;
    static constexpr std::string_view kName = "Dec";
    static constexpr unsigned kRadix = 10;
    static constexpr std::size_t kDigits = 3;
    static constexpr bool kShortGroups = true;
    static constexpr std::string_view kInvalidMessage =
        "Invalid character in the decimal string.\rOnly the characters '0'..'9', space and enter "
        "are accepted.";

    static constexpr int DigitOf(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
    static constexpr char Digit(unsigned v, std::size_t i) {
        return static_cast<char>('0' + (i == 0 ? v / 100 : i == 1 ? v / 10 % 10 : v % 10));
    }
};

// Groups of up to eight binary digits, ended by a separator, the eighth digit or the end
// of the text.
struct TBinCodec {
    static constexpr TBaseKind kKind = TBaseKind::bkBin;
    static constexpr std::string_view kName = "Bin";
    static constexpr unsigned kRadix = 2;
    static constexpr std::size_t kDigits = 8;
    static constexpr bool kShortGroups = true;
    static constexpr std::string_view kInvalidMessage =
        "Invalid character in the binary string.\rOnly the characters '0', '1', space and enter "
        "are accepted.";

    static constexpr int DigitOf(char c) { return c == '0' || c == '1' ? c - '0' : -1; }
    static constexpr char Digit(unsigned v, std::size_t i) {
        return ((v >> (7 - i)) & 1U) != 0 ? '1' : '0';
    }
};

// A value is a byte.
inline constexpr unsigned kMaxValue = 255;

// Every base, in the order of TBaseKind.
using TAllCodecs = std::tuple<THexCodec, TDecCodec, TBinCodec>;

// The codec of `kind`, as a type.
template <TBaseKind kKind>
using TCodecOf = std::tuple_element_t<static_cast<std::size_t>(kKind), TAllCodecs>;

inline constexpr std::array<TBaseKind, std::tuple_size_v<TAllCodecs>> kAllBases = [] {
    std::array<TBaseKind, std::tuple_size_v<TAllCodecs>> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<TBaseKind>(i);
    }
    return all;
}();

// Calls `f` with the codec of `kind` (an object of the codec class), so that a runtime
// base selects a template made for it: the one place where a base is chosen at run time.
template <std::size_t kIndex = 0, class F>
[[gnu::always_inline]] constexpr decltype(auto) WithCodec(TBaseKind kind, F&& f) {
    using TCodec = std::tuple_element_t<kIndex, TAllCodecs>;
    static_assert(static_cast<std::size_t>(TCodec::kKind) == kIndex, "in the order of TBaseKind");
    if constexpr (kIndex + 1 == std::tuple_size_v<TAllCodecs>) {
        return f(TCodec{});
    } else {
        if (kind == TCodec::kKind) {
            return f(TCodec{});
        }
        return WithCodec<kIndex + 1>(kind, std::forward<F>(f));
    }
}

// The largest value a full group of the codec's digits can spell.
template <class Codec> constexpr unsigned LargestGroup() {
    unsigned v = 1;
    for (std::size_t i = 0; i < Codec::kDigits; ++i) {
        v *= Codec::kRadix;
    }
    return v - 1;
}

// How many characters a base writes per value.
constexpr std::size_t DigitCount(TBaseKind base) {
    return WithCodec(base, [](auto codec) { return decltype(codec)::kDigits; });
}

// The two bases that a conversion from `from` writes, in the order it writes them: the
// others, in the order of kAllBases.
constexpr TBaseKind FirstTarget(TBaseKind from) {
    return from == kAllBases[0] ? kAllBases[1] : kAllBases[0];
}
constexpr TBaseKind SecondTarget(TBaseKind from) {
    return from == kAllBases[2] ? kAllBases[1] : kAllBases[2];
}

} // namespace quorvel
