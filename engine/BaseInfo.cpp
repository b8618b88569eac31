/*
 * Holds one constant row per base and answers lookups from it, including the message for a
 * conversion that stopped early.
 */
#include "engine/BaseInfo.h"

#include <array>

namespace quorvel {

namespace {

// BaseInfo uses the enum's value as the index, so the rows must keep its order: bkHex 0, bkDec 1,
// bkBin 2.
constexpr std::array<TBaseInfo, 3> kBases = {{
    {TBaseKind::bkHex, "Hex", TBaseKind::bkDec, TBaseKind::bkBin, &ConvertHexText,
     kInvalidHexMessage},
    {TBaseKind::bkDec, "Dec", TBaseKind::bkHex, TBaseKind::bkBin, &ConvertDecText,
     kInvalidDecMessage},
    {TBaseKind::bkBin, "Bin", TBaseKind::bkHex, TBaseKind::bkDec, &ConvertBinText,
     kInvalidBinMessage},
}};

} // namespace

const TBaseInfo& BaseInfo(TBaseKind kind) {
    return kBases[static_cast<std::size_t>(kind)];
}

std::string_view StopMessage(TBaseKind kind, TConversionStop stop) {
    return stop == TConversionStop::ValueAbove255 ? kDecimalAbove255Message
                                                  : BaseInfo(kind).invalidMessage;
}

} // namespace quorvel
