// The three bases that the views hold, and how many characters a value takes in
// each. The rest of what differs between them is in BaseInfo.h.
#pragma once

#include <array>
#include <cstddef>

namespace quorvel {

enum class TBaseKind { bkHex = 0, bkDec = 1, bkBin = 2 };

inline constexpr std::array<TBaseKind, 3> kAllBases = {TBaseKind::bkHex, TBaseKind::bkDec,
                                                       TBaseKind::bkBin};

// How many characters a base writes per value.
constexpr std::size_t DigitCount(TBaseKind base) {
    return base == TBaseKind::bkHex ? 2 : base == TBaseKind::bkDec ? 3 : 8;
}

} // namespace quorvel
