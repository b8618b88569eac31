// The table of the three bases: what differs between them, so that commands, the
// import and the tests read one table instead of spelling out the three cases. It
// holds rules; the texts the window shows for a base are the window's own
// (main/BaseTexts).
//
// A base's rules that cannot be a row of this table live here:
//   - DigitCount (BaseKind.h): characters a value takes in the base;
//   - TConversionWalk::Feed's switch and its FeedHex / FeedGroups (ConversionWalk.h):
//     how the base's source text groups into values;
//   - TDigitTables (ConversionWalk.h): the digit texts of every value, as the walk's
//     output policies and the byte dump write them;
//   - TByteDump's switch (ByteDump.cpp): the dump of raw bytes in each base;
//   - SourceGrouping (ValueIndex.cpp): how a view's values are found again, for the
//     linked selection;
//   - KindOf (cli/ConvertCommand.cpp): the command line's names of the bases;
//   - the window's texts of each base (main/BaseTexts.cpp) and its view of each base
//     (TMainForm::ViewOf).
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"

#include <string_view>

namespace quorvel {

struct TBaseInfo {
    TBaseKind kind;
    std::string_view name; // "Hex", "Dec", "Bin", as in the names of the window's controls
    // The two bases a conversion from this one writes, in the order it writes them.
    TBaseKind firstTarget;
    TBaseKind secondTarget;
    // The conversion from this base: the complete texts of both targets.
    TConversionResult (*convert)(std::string_view source);
    std::string_view invalidMessage; // a character that is no digit of the base
};

const TBaseInfo& BaseInfo(TBaseKind kind);

// The message for a conversion from `kind` that stopped at `stop` (a stop other than
// Completed), as the command line prints it; the window shows the same texts as its
// own (main/BaseTexts).
std::string_view StopMessage(TBaseKind kind, TConversionStop stop);

} // namespace quorvel
