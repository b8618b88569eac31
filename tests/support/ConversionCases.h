// One table of number-text conversions that both the window (its Convert buttons)
// and quorvel-convert (--from/--to) must give, so that the two never disagree. Each
// row names one of the two targets of its source's Convert button. Sources use CR LF
// line breaks, as a view holds them; none is empty (the window then says "Nothing to
// convert..." while the command writes nothing). Plain C++, no toolkit.
#pragma once

#include "engine/BaseInfo.h"
#include "engine/Conversion.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::test {

struct TConversionCase {
    const char* name;
    TBaseKind from;
    TBaseKind to;
    std::string_view source;
    std::string_view expected; // the target's text, everything before a stop
    TConversionStop stop = TConversionStop::Completed;
    std::size_t line = 0;   // where the stop lies, from 1 (the group's first digit
    std::size_t column = 0; // for a decimal value above 255)
};

inline constexpr auto kHex = TBaseKind::bkHex;
inline constexpr auto kDec = TBaseKind::bkDec;
inline constexpr auto kBin = TBaseKind::bkBin;
inline constexpr auto kInvalid = TConversionStop::InvalidChar;
inline constexpr auto kAbove = TConversionStop::ValueAbove255;

inline constexpr TConversionCase kConversionCases[] = {
    // From hexadecimal: pairs in either case; separators do not end a pair.
    {"hex FF 0a to dec", kHex, kDec, "FF 0a", "255 010"},
    {"hex FF 0a to bin", kHex, kBin, "FF 0a", "11111111 00001010"},
    {"hex pair across a space", kHex, kDec, "A B", " 171"},
    {"hex odd last digit dropped", kHex, kDec, "ABC", "171"},
    {"hex single digit", kHex, kBin, "A", ""},
    {"hex spaces only", kHex, kDec, "   ", "   "},
    {"hex line break", kHex, kBin, "01\r\n02", "00000001\r\n00000010"},
    {"hex pair across a line break", kHex, kDec, "0\r\n1 2", "\r\n001 "},
    {"hex mixed case", kHex, kDec, "aF", "175"},
    {"hex spaced pairs over two lines", kHex, kBin, "00 01 FE ff\r\n80",
     "00000000 00000001 11111110 11111111\r\n10000000"},
    {"hex bad G", kHex, kDec, "12 G4", "018 ", kInvalid, 1, 4},
    {"hex waiting digit dropped", kHex, kBin, "1 G", " ", kInvalid, 1, 3},
    {"hex tab", kHex, kDec, "00\t01", "000", kInvalid, 1, 3},
    {"hex 0x prefix", kHex, kBin, "0x1F", "", kInvalid, 1, 2},
    {"hex bad on line 2", kHex, kDec, "01\r\n0Z", "001\r\n", kInvalid, 2, 2},
    {"hex bad on line 3 after an empty line", kHex, kBin, "FF\r\n\r\n  0x", "11111111\r\n\r\n  ",
     kInvalid, 3, 4},

    // From decimal: up to three digits; a separator or the third digit ends a group.
    {"dec 255 1 to hex", kDec, kHex, "255 1", "FF 01"},
    {"dec 255 1 to bin", kDec, kBin, "255 1", "11111111 00000001"},
    {"dec run cut in threes", kDec, kHex, "1234", "7B04"},
    {"dec separator ends a group", kDec, kBin, "25 6", "00011001 00000110"},
    {"dec leading zeros", kDec, kHex, "007", "07"},
    {"dec six zeros", kDec, kHex, "000000", "0000"},
    {"dec spaces around", kDec, kHex, "  7  ", "  07  "},
    {"dec line break", kDec, kBin, "1\r\n2", "00000001\r\n00000010"},
    {"dec line break only", kDec, kHex, "\r\n", "\r\n"},
    {"dec 256", kDec, kHex, "256", "", kAbove, 1, 1},
    {"dec second group above 255", kDec, kBin, "12 256", "00001100 ", kAbove, 1, 4},
    {"dec fourth digit starts a group above 255", kDec, kHex, "255999", "FF", kAbove, 1, 4},
    {"dec above 255 on line 3", kDec, kHex, "1 2\r\n3 4\r\n 300", "01 02\r\n03 04\r\n ", kAbove, 3,
     2},
    {"dec spaced groups, the second above 255", kDec, kHex, "001 256 7", "01 ", kAbove, 1, 5},
    {"dec spaced groups, the first above 255", kDec, kBin, "260 001 ", "", kAbove, 1, 1},
    {"dec spaced groups then a bad one", kDec, kHex, "010 020 030 04x", "0A 14 1E ", kInvalid, 1,
     15},
    {"dec four spaced groups, the third above 255", kDec, kHex, "001 002 300 004 5", "01 02 ",
     kAbove, 1, 9},
    {"dec four spaced groups on two lines", kDec, kBin, "000 001 127 255 \r\n128 254 ",
     "00000000 00000001 01111111 11111111 \r\n10000000 11111110 "},
    {"dec 12x", kDec, kHex, "12x", "", kInvalid, 1, 3},
    {"dec minus", kDec, kBin, "-5", "", kInvalid, 1, 1},
    {"dec hex letter on line 2", kDec, kHex, "1\r\n2 A", "01\r\n02 ", kInvalid, 2, 3},

    // From binary: up to eight digits, ended like decimal groups.
    {"bin 11111111 to hex", kBin, kHex, "11111111", "FF"},
    {"bin 11111111 to dec", kBin, kDec, "11111111", "255"},
    {"bin 101", kBin, kDec, "101", "005"},
    {"bin nine ones", kBin, kHex, "111111111", "FF01"},
    {"bin one and eight zeros", kBin, kDec, "100000000", "128000"},
    {"bin 1 0", kBin, kHex, "1 0", "01 00"},
    {"bin line break", kBin, kDec, "1\r\n10", "001\r\n002"},
    {"bin groups of eight and a short one", kBin, kDec, "00000001 11111111\r\n1", "001 255\r\n001"},
    {"bin 12", kBin, kHex, "12", "", kInvalid, 1, 2},
    {"bin bad after values", kBin, kDec, "1 1 2", "001 001 ", kInvalid, 1, 5},
    {"bin bad on line 3", kBin, kHex, "1010\r\n0101\r\n11a", "0A\r\n05\r\n", kInvalid, 3, 3},
    // Eight and more groups of eight digits, each followed by a space, as a dump lays
    // them out; a break or a bad character among them.
    {"bin ten spaced groups", kBin, kHex,
     "00000000 00000001 00000010 00000011 00000100 00000101 00000110 00000111 00001000 11111111 ",
     "00 01 02 03 04 05 06 07 08 FF "},
    {"bin eight groups ended by a line break", kBin, kHex,
     "00000001 00000010 00000011 00000100 00000101 00000110 00000111 10000000\r\n11111111 ",
     "01 02 03 04 05 06 07 80\r\nFF "},
    {"bin bad last digit of the eighth group", kBin, kDec,
     "00000001 00000010 00000011 00000100 00000101 00000110 00000111 1000000x 11111111 ",
     "001 002 003 004 005 006 007 ", kInvalid, 1, 71},
};

// The window's message for the row's stop ("\r" between its two lines).
inline std::string_view CaseMessage(const TConversionCase& c) {
    return c.stop == TConversionStop::ValueAbove255 ? kDecimalAbove255Message
                                                    : BaseInfo(c.from).invalidMessage;
}

// Position from 0 in the source of the row's stop, and how many characters it covers.
inline std::size_t CaseErrorOffset(const TConversionCase& c) {
    std::size_t offset = 0;
    for (std::size_t line = 1; line < c.line; ++line) {
        offset = c.source.find("\r\n", offset) + 2;
    }
    return offset + c.column - 1;
}

inline std::size_t CaseErrorLength(const TConversionCase& c) {
    return c.stop == TConversionStop::ValueAbove255 ? 3 : 1;
}

} // namespace quorvel::test
