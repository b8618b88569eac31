/*
 * Looks up a base's row of rules and texts by its enum value, and derives the stop message and the
 * import title from it.
 */
#include "engine/BaseKind.h"

namespace quorvel {

namespace {

constexpr std::array<TBaseInfo, 3> kBases = {{
    {TBaseKind::bkHex, "Hex", TBaseKind::bkDec, TBaseKind::bkBin, &ConvertHexText,
     kInvalidHexMessage, "Converting from Hex to Dec and Bin...",
     "Finished conversion from Hex to Dec and Bin"},
    {TBaseKind::bkDec, "Dec", TBaseKind::bkHex, TBaseKind::bkBin, &ConvertDecText,
     kInvalidDecMessage, "Converting from Dec to Hex and Bin...",
     "Finished conversion from Dec to Hex and Bin"},
    {TBaseKind::bkBin, "Bin", TBaseKind::bkHex, TBaseKind::bkDec, &ConvertBinText,
     kInvalidBinMessage, "Converting from Bin to Hex and Dec...",
     "Finished conversion from Bin to Hex and Dec"},
}};

} // namespace

const TBaseInfo& BaseInfo(TBaseKind kind) {
    return kBases[static_cast<std::size_t>(kind)];
}

// Only ValueAbove255 has a message of its own; any other stop, Completed included, gets the row's
// invalid message, so ask only after a real stop.
std::string_view StopMessage(TBaseKind kind, ConversionStop stop) {
    return stop == ConversionStop::ValueAbove255 ? kDecimalAbove255Message
                                                 : BaseInfo(kind).invalidMessage;
}

std::string ImportTitle(TBaseKind kind) {
    // The name is a string_view and is copied into a string to be joined; bkHex gives "Select Hex
    // file to import".
    return "Select " + std::string(BaseInfo(kind).name) + " file to import";
}

} // namespace quorvel
