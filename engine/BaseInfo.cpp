/*
 * Builds one constant table at compile time, a row for each codec in TAllCodecs, and answers
 * lookups by a base held at run time from it.
 */
#include "engine/BaseInfo.h"

#include <array>
#include <tuple>
#include <utility>

namespace quorvel {

namespace {

// The lambdas capture nothing, so they convert to plain function pointers and rows of different
// codec types share one struct type.
template <class Codec> constexpr TBaseInfo RowOf() {
    return {Codec::kKind,
            Codec::kName,
            FirstTarget(Codec::kKind),
            SecondTarget(Codec::kKind),
            [](std::string_view source) { return ConvertText(Codec::kKind, source); },
            Codec::kInvalidMessage,
            Codec::kRadix,
            Codec::kDigits,
            Codec::kShortGroups,
            [](char c) { return Codec::DigitOf(c); }};
}

template <std::size_t... kIndex> constexpr auto RowsOf(std::index_sequence<kIndex...> /*all*/) {
    return std::array<TBaseInfo, sizeof...(kIndex)>{
        RowOf<std::tuple_element_t<kIndex, TAllCodecs>>()...};
}

constexpr auto kBases = RowsOf(std::make_index_sequence<std::tuple_size_v<TAllCodecs>>());

} // namespace

// The enumerator's value is the row index, with no range check, so TAllCodecs must keep the order
// of TBaseKind.
const TBaseInfo& BaseInfo(TBaseKind kind) {
    return kBases[static_cast<std::size_t>(kind)];
}

std::string_view StopMessage(TBaseKind kind, TConversionStop stop) {
    return stop == TConversionStop::ValueAbove255 ? kDecimalAbove255Message
                                                  : BaseInfo(kind).invalidMessage;
}

std::optional<unsigned char> ByteOfDigits(TBaseKind base, std::string_view digits) {
    const TBaseInfo& info = BaseInfo(base);
    unsigned byte = 0;
    for (const char c : digits) {
        const int d = info.digitOf(c);
        if (d < 0) {
            return std::nullopt;
        }
        // Most significant digit first: hex "1F" gives 1, then 1 * 16 + 15 = 31.
        byte = byte * info.radix + static_cast<unsigned>(d);
    }
    // Three decimal digits reach 999, so "256" ends here.
    if (byte > kMaxValue) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(byte);
}

} // namespace quorvel
