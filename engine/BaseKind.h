// The three bases that the views hold, and everything that differs between them:
// names, the conversion from each base, messages and status texts. Commands, the
// import and the tests read this table instead of spelling out the three cases.
#pragma once

#include "engine/Conversion.h"

#include <array>
#include <string>
#include <string_view>

namespace quorvel {

enum class TBaseKind { bkHex = 0, bkDec = 1, bkBin = 2 };

inline constexpr std::array<TBaseKind, 3> kAllBases = {TBaseKind::bkHex, TBaseKind::bkDec,
                                                       TBaseKind::bkBin};

struct TBaseInfo {
    TBaseKind kind;
    std::string_view name; // "Hex", "Dec", "Bin": in captions, titles and status texts
    // The two bases a conversion from this one writes, in the order it writes them.
    TBaseKind firstTarget;
    TBaseKind secondTarget;
    // The conversion from this base: the complete texts of both targets.
    ConversionResult (*convert)(std::string_view source);
    std::string_view invalidMessage; // a character that is no digit of the base
    std::string_view convertingStatus;
    std::string_view finishedStatus;
};

const TBaseInfo& BaseInfo(TBaseKind kind);

// The error message for a conversion from `kind` that stopped at `stop` (a stop other
// than Completed).
std::string_view StopMessage(TBaseKind kind, ConversionStop stop);

// "Select Hex file to import", the import dialog's title.
std::string ImportTitle(TBaseKind kind);

} // namespace quorvel
