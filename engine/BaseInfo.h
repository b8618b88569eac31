// The table of the bases, a row made from each base's codec (BaseKind.h), for the code
// that holds a base as a value at run time: commands, the import, the command line and
// the tests read one row instead of spelling out the cases. It holds rules; the texts
// the window shows for a base are the window's own (main/BaseTexts.cpp).
//
// Where a base's rules live:
//   - its codec (BaseKind.h): digits and their values, the characters of a value, how the
//     source groups them (kShortGroups), the limit of a value, the name and the message
//     for a bad character; DigitCount, FirstTarget and SecondTarget read them;
//   - the walk (ConversionWalk.h): written once over the codec, its one character step
//     holds every rule and every error position; the optional fast path of a base
//     (WalkFastPaths.h) takes clean runs with the kernels of WalkKernels.h;
//   - the digit rows (DigitRows.h), made from the codec's digits, which the walk's
//     output policies (WalkOutputs.h), the byte dump and the dumps of pieces write;
//   - this table's rows, and the grouping of a view's values (SourceGrouping), read off
//     the codec;
//   - WithCodec (BaseKind.h): the one place where a base held at run time picks the
//     template made for it;
//   - the window's texts of each base: one row each in main/BaseTexts.cpp, and the
//     window's view of each base (TMainForm::ViewOf).
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"

#include <optional>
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
    unsigned radix;                  // the value of a digit's place
    std::size_t digits;              // the characters of a value as a conversion writes it
    bool shortGroups;                // a separator ends a value before it has all its digits
    int (*digitOf)(char c);          // the value of `c` as a digit of the base, or -1
};

const TBaseInfo& BaseInfo(TBaseKind kind);

// The message for a conversion from `kind` that stopped at `stop` (a stop other than
// Completed), as the command line prints it; the window shows the same texts as its
// own (main/BaseTexts).
std::string_view StopMessage(TBaseKind kind, TConversionStop stop);

// The byte that the digits `digits` of `base` spell, if they are digits of it and
// spell one.
std::optional<unsigned char> ByteOfDigits(TBaseKind base, std::string_view digits);

} // namespace quorvel
