// Number text helpers: byte values as hexadecimal, decimal and binary digit text.
// Plain functions with no toolkit dependency; texts are 8-bit strings.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Binary digits of `value` from bit `topBit` down to bit 0, most significant first.
// Bits above `topBit` are ignored; a negative `topBit` gives the empty text.
std::string IntToBin(int value, int topBit);

// Value of a text of binary digits, first character most significant. Any character
// other than '1' counts as a zero digit. Only the first 63 characters are read.
long long BinToInt(std::string_view text);

// `text` left-padded with '0' to `width`; never shortened.
std::string PadWithZeros(std::string text, int width);

// Decimal digits of a non-negative value, without leading zeros.
std::string IntToStr(int value);

// Upper-case hexadecimal digits of `value`, left-padded with '0' to `digits`.
std::string IntToHex(int value, int digits);

// Value of "$" followed by hexadecimal digits, or of a run of decimal digits.
// Only those two forms are accepted; anything else gives -1.
int StrToInt(std::string_view text);

// ASCII letters 'a'..'z' upper-cased; every other byte, 128..255 included, unchanged.
std::string UpperCase(std::string_view text);

} // namespace quorvel
