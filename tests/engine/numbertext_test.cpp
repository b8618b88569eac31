// The digit tables of the walk, against the number text helpers of the program's
// original design, kept here as the reference: for every byte value the tables hold
// the texts the helpers give.
#include "engine/DigitRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quorvel {
namespace {

// ---- The reference: the number text helpers --------------------------------------

// Binary digits of `value` from bit `topBit` down to bit 0, most significant first.
// Bits above `topBit` are ignored; a negative `topBit` gives the empty text.
std::string IntToBin(int value, int topBit) {
    std::string text;
    if (topBit < 0) {
        return text;
    }
    topBit = std::min(topBit, 31);
    const auto bits = static_cast<unsigned>(value);
    for (int b = topBit; b >= 0; --b) {
        text.push_back(((bits >> b) & 1U) != 0 ? '1' : '0');
    }
    return text;
}

// Value of a text of binary digits, first character most significant. Any character
// other than '1' counts as a zero digit. Only the first 63 characters are read.
long long BinToInt(std::string_view text) {
    text = text.substr(0, 63);
    long long sum = 0;
    for (const char c : text) {
        sum = sum * 2 + (c == '1' ? 1 : 0);
    }
    return sum;
}

// `text` left-padded with '0' to `width`; never shortened.
std::string PadWithZeros(std::string text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// Decimal digits of a non-negative value, without leading zeros.
std::string IntToStr(int value) {
    return std::to_string(value);
}

// Upper-case hexadecimal digits of `value`, left-padded with '0' to `digits`.
std::string IntToHex(int value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    auto v = static_cast<unsigned>(value);
    do {
        text.insert(text.begin(), kDigits[v & 0xFU]);
        v >>= 4U;
    } while (v != 0);
    return PadWithZeros(std::move(text), digits);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Value of "$" followed by hexadecimal digits, or of a run of decimal digits.
// Only those two forms are accepted; anything else gives -1.
int StrToInt(std::string_view text) {
    const bool hex = !text.empty() && text.front() == '$';
    if (hex) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 7) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        const int d = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) {
            return -1;
        }
        value = value * (hex ? 16 : 10) + d;
    }
    return value;
}

// ASCII letters 'a'..'z' upper-cased; every other byte, 128..255 included, unchanged.
std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return result;
}

// ---- The digit tables against the reference --------------------------------------

template <std::size_t N> std::string Text(const std::array<char, N>& entry, std::size_t length) {
    return std::string(entry.data(), length);
}

TEST(DigitTables, EveryValueAsTheHelpersWriteIt) {
    const auto& hexRows = kDigitRows<THexCodec>;
    const auto& decRows = kDigitRows<TDecCodec>;
    const auto& binRows = kDigitRows<TBinCodec>;
    for (int v = 0; v < 256; ++v) {
        const auto i = static_cast<std::size_t>(v);
        const std::string hex = IntToHex(v, 2);
        const std::string dec = PadWithZeros(IntToStr(v), 3);
        const std::string bin = IntToBin(v, 7);
        EXPECT_EQ(Text(hexRows.plain[i], 2), hex) << v;
        EXPECT_EQ(Text(decRows.plain[i], 4), dec + " ") << v;
        EXPECT_EQ(Text(binRows.plain[i], 8), bin) << v;
        EXPECT_EQ(Text(hexRows.spaced[i], 3), std::string(1, ' ') + hex) << v;
        EXPECT_EQ(Text(decRows.spaced[i], 4), std::string(1, ' ') + dec) << v;
        EXPECT_EQ(Text(binRows.spaced[i], 9), std::string(1, ' ') + bin) << v;
        EXPECT_EQ(Text(hexRows.plain[i], 3), hex + " ") << v;
        EXPECT_EQ(Text(binRows.plain[i], 9), bin + " ") << v;
        // And back: the texts read as the value again.
        EXPECT_EQ(StrToInt(std::string("$") + hex), v);
        EXPECT_EQ(StrToInt(dec), v);
        EXPECT_EQ(BinToInt(bin), v);
    }
    // The value of every byte as a hexadecimal digit, in either case, or -1.
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(THexCodec::DigitOf(static_cast<char>(c)),
                  StrToInt(std::string("$") + UpperCase(one)))
            << c;
    }
}

// ---- The reference's own rules ----------------------------------------------------

struct IntToBinCase {
    int value;
    int topBit;
    const char* expected;
};

TEST(NumberText, IntToBin) {
    const IntToBinCase cases[] = {
        {5, 7, "00000101"},  {171, 7, "10101011"}, {255, 7, "11111111"},
        {0, 7, "00000000"},  {1, 7, "00000001"},   {128, 7, "10000000"},
        {10, 7, "00001010"}, {5, 3, "0101"},       {261, 7, "00000101"}, // bit 8 not written
        {5, -1, ""},
    };
    for (const IntToBinCase& c : cases) {
        EXPECT_EQ(IntToBin(c.value, c.topBit), c.expected) << c.value << " top bit " << c.topBit;
    }
    EXPECT_EQ(IntToBin(-1, 31), std::string(32, '1'));
}

TEST(NumberText, BinToInt) {
    const std::pair<std::string, long long> cases[] = {
        {"101", 5},
        {"00000101", 5},
        {"11111111", 255},
        {"10000000", 128},
        {"0", 0},
        {"1", 1},
        {"", 0},
        {"1x1", 5}, // any character but '1' is a zero digit
        {std::string(32, '1'), 4294967295LL},
        {std::string(70, '1'), 9223372036854775807LL}, // only 63 digits are read
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BinToInt(text), expected) << text;
    }
}

TEST(NumberText, PadWithZeros) {
    const struct {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"5", 3, "005"}, {"10", 3, "010"},    {"255", 3, "255"},
        {"", 3, "000"},  {"1234", 3, "1234"}, // never cut
        {"7", 0, "7"},   {"7", -2, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PadWithZeros(c.text, c.width), c.expected) << c.text << " width " << c.width;
    }
}

TEST(NumberText, IntToHexAndIntToStr) {
    EXPECT_EQ(IntToHex(10, 2), "0A");
    EXPECT_EQ(IntToHex(255, 2), "FF");
    EXPECT_EQ(IntToHex(0, 2), "00");
    EXPECT_EQ(IntToHex(171, 2), "AB");
    EXPECT_EQ(IntToHex(175, 2), "AF"); // never lower case
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(7), "7");
    EXPECT_EQ(IntToStr(10), "10");
    EXPECT_EQ(IntToStr(255), "255");
}

TEST(NumberText, StrToInt) {
    const std::pair<const char*, int> cases[] = {
        {"$0A", 10},  {"$FF", 255}, {"$00", 0}, {"007", 7},
        {"256", 256}, {"1x", -1},   {"", -1}, // only the two forms are numbers
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StrToInt(text), expected) << text;
    }
}

TEST(NumberText, UpperCase) {
    EXPECT_EQ(UpperCase("0a fF"), "0A FF");
    const std::string withUmlaut = "a\xE4z";
    EXPECT_EQ(UpperCase(withUmlaut), "A\xE4Z"); // codes 128..255 unchanged, same length
}

} // namespace
} // namespace quorvel
