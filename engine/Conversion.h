// The three conversions between hexadecimal, decimal and binary byte text.
// Each produces the complete text of both target views, each allocated at its exact
// size, so that a caller writes every view exactly once. They are the resumable walk
// of ConversionWalk.h fed the whole text in one block. Plain C++, no toolkit.
#pragma once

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

// Hex source -> (decimal, binary). Pairs of hex digits (either case) make one value;
// separators do not end a pair. A trailing odd digit is dropped.
TConversionResult ConvertHexText(std::string_view source);

// Decimal source -> (hex, binary). Groups of up to three digits, ended by a separator,
// the third digit or the end of the text; a group above 255 stops the walk.
TConversionResult ConvertDecText(std::string_view source);

// Binary source -> (hex, decimal). Groups of up to eight digits, ended by a separator,
// the eighth digit or the end of the text.
TConversionResult ConvertBinText(std::string_view source);

// The messages for a stop, as the command line prints them and the window shows them;
// "\r" is a line break.
inline constexpr std::string_view kInvalidHexMessage =
    "Invalid character in the Hex string.\rOnly the characters '0'..'9', 'A', 'B', 'C', 'D', "
    "'E', 'F', space and enter are accepted.";
inline constexpr std::string_view kInvalidDecMessage =
    "Invalid character in the decimal string.\rOnly the characters '0'..'9', space and enter "
    "are accepted.";
inline constexpr std::string_view kInvalidBinMessage =
    "Invalid character in the binary string.\rOnly the characters '0', '1', space and enter are "
    "accepted.";
inline constexpr std::string_view kDecimalAbove255Message = "A decimal value cannot exceed 255!";

} // namespace quorvel
