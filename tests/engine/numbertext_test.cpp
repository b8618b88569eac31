// The number text helpers.
#include "engine/NumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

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
