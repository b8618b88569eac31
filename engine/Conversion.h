// The three conversions between hexadecimal, decimal and binary byte text.
// Each produces the complete text of both target views, each allocated at its exact
// size, so that a caller writes every view exactly once. They are the resumable walk
// of ConversionWalk.h fed the whole text in one block. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

enum class TConversionStop {
    Completed,     // the walk reached the end of the source
    InvalidChar,   // a character that is neither a digit of the base nor a separator
    ValueAbove255, // a decimal group above 255 (decimal source only)
};

struct TConversionResult {
    std::string first;  // text for the first target view
    std::string second; // text for the second target view
    TConversionStop stop = TConversionStop::Completed;
    std::size_t errorStart = 0;  // position of the offending character(s) in the source
    std::size_t errorLength = 0; // how many characters to select
    std::size_t values = 0;      // how many values each target holds
};

// A space, carriage return or line feed: copied through to both targets.
constexpr bool IsSeparator(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// The conversion from `from`: the complete texts of both targets (FirstTarget,
// SecondTarget), as the base's codec groups the source (BaseKind.h).
TConversionResult ConvertText(TBaseKind from, std::string_view source);

// The same for each base: hex source -> (decimal, binary); decimal source -> (hex,
// binary); binary source -> (hex, decimal).
TConversionResult ConvertHexText(std::string_view source);
TConversionResult ConvertDecText(std::string_view source);
TConversionResult ConvertBinText(std::string_view source);

// The messages for a stop, as the command line prints them and the window shows them;
// "\r" is a line break. A bad character's is its base's (BaseKind.h).
inline constexpr std::string_view kInvalidHexMessage = THexCodec::kInvalidMessage;
inline constexpr std::string_view kInvalidDecMessage = TDecCodec::kInvalidMessage;
inline constexpr std::string_view kInvalidBinMessage = TBinCodec::kInvalidMessage;
inline constexpr std::string_view kDecimalAbove255Message = "A decimal value cannot exceed 255!";

} // namespace quorvel
