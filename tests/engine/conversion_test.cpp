// The three conversions, one row per rule, with every expected text written out.
#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ConversionWalk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr auto kHex = TBaseKind::bkHex;
constexpr auto kDec = TBaseKind::bkDec;
constexpr auto kBin = TBaseKind::bkBin;
constexpr auto kDone = TConversionStop::Completed;
constexpr auto kInvalid = TConversionStop::InvalidChar;
// Only decimal rows expect this stop: two hex digits or eight binary digits reach 255 at most,
// while three decimal digits reach 999.
constexpr auto kAbove = TConversionStop::ValueAbove255;

// One source text with both expected outputs. Which base each output is in follows from the
// source's entry in the BaseInfo table: a hex row lists decimal then binary, a decimal row hex
// then binary, a binary row hex then decimal. The last three members default to a completed
// conversion, so only rows that stop spell them out. Error offsets count characters of the source
// from zero, so a line break written as \r\n takes two.
struct Row {
    const char* name;
    TBaseKind from;
    std::string source;
    std::string first;  // the first target's text
    std::string second; // the second target's text
    TConversionStop stop = kDone;
    std::size_t errorStart = 0;
    std::size_t errorLength = 0;
};

std::string Repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Drops the last character, here the trailing space that Repeat leaves: 130 copies of "00 " become
// 389 characters ending in a digit. The text must not be empty, since pop_back on an empty string
// is undefined.
std::string Chop(std::string text) {
    text.pop_back();
    return text;
}

// A row that stops still expects the text of everything finished before the stop, while a digit or
// group in progress leaves nothing. In "12 G4" the pair 12 gives "018", the space is copied, and G
// stops the run at offset 3. A value above 255 is reported as its whole group, so "12 256" gives
// start 3 and length 3. Separators are written as they are met, which is why "A B" gives the space
// before 171.
const Row kRows[] = {
    // From hexadecimal: pairs, in either case; separators do not end a pair.
    {"hex empty", kHex, "", "", ""},
    {"hex FF 0a", kHex, "FF 0a", "255 010", "11111111 00001010"},
    {"hex ff", kHex, "ff", "255", "11111111"},
    {"hex 0102", kHex, "0102", "001002", "0000000100000010"},
    {"hex pair across a space", kHex, "A B", " 171", " 10101011"},
    {"hex FFF F", kHex, "FFF F", "255 255", "11111111 11111111"},
    {"hex odd digit dropped", kHex, "ABC", "171", "10101011"},
    {"hex single digit", kHex, "A", "", ""},
    {"hex three spaces", kHex, "   ", "   ", "   "},
    {"hex line break", kHex, "01\r\n02", "001\r\n002", "00000001\r\n00000010"},
    {"hex lone LF and CR", kHex, "01\n02\r", "001\n002\r", "00000001\n00000010\r"},
    {"hex mixed case", kHex, "aF", "175", "10101111"},
    {"hex bad G", kHex, "12 G4", "018 ", "00010010 ", kInvalid, 3, 1},
    {"hex waiting digit dropped", kHex, "1 G", " ", " ", kInvalid, 2, 1},
    {"hex tab", kHex, "00\t01", "000", "00000000", kInvalid, 2, 1},
    {"hex 0x prefix", kHex, "0x1F", "", "", kInvalid, 1, 1},
    {"hex byte 0xE4", kHex, "0\xE4", "", "", kInvalid, 1, 1},
    {"hex bad character after a line break", kHex, "01\r\n0Z", "001\r\n", "00000001\r\n", kInvalid,
     5, 1},
    {"hex 200 pairs", kHex, Repeat("FF", 200), Repeat("255", 200), Repeat("11111111", 200)},
    {"hex 130 spaced pairs", kHex, Chop(Repeat("00 ", 130)), Chop(Repeat("000 ", 130)),
     Chop(Repeat("00000000 ", 130))},

    // From decimal: up to three digits; a separator, the third digit or the end ends a group.
    {"dec empty", kDec, "", "", ""},
    {"dec line break only", kDec, "\r\n", "\r\n", "\r\n"},
    {"dec 255 1", kDec, "255 1", "FF 01", "11111111 00000001"},
    {"dec run cut in threes", kDec, "1234", "7B04", "0111101100000100"},
    {"dec 2551", kDec, "2551", "FF01", "1111111100000001"},
    {"dec separator ends group", kDec, "25 6", "19 06", "00011001 00000110"},
    {"dec leading zeros", kDec, "007", "07", "00000111"},
    {"dec 0", kDec, "0", "00", "00000000"},
    {"dec 000000", kDec, "000000", "0000", "0000000000000000"},
    {"dec spaces around", kDec, "  7  ", "  07  ", "  00000111  "},
    {"dec line break", kDec, "1\r\n2", "01\r\n02", "00000001\r\n00000010"},
    {"dec 256", kDec, "256", "", "", kAbove, 0, 3},
    {"dec 999", kDec, "999", "", "", kAbove, 0, 3},
    {"dec second group above 255", kDec, "12 256", "0C ", "00001100 ", kAbove, 3, 3},
    {"dec fourth digit group above 255", kDec, "255999", "FF", "11111111", kAbove, 3, 3},
    {"dec 12x", kDec, "12x", "", "", kInvalid, 2, 1},
    {"dec tab", kDec, "1\t2", "", "", kInvalid, 1, 1},
    {"dec minus", kDec, "-5", "", "", kInvalid, 0, 1},
    {"dec hex letter", kDec, "1 A", "01 ", "00000001 ", kInvalid, 2, 1},

    // From binary: up to eight digits, ended like decimal groups.
    {"bin empty", kBin, "", "", ""},
    {"bin 11111111", kBin, "11111111", "FF", "255"},
    {"bin 101", kBin, "101", "05", "005"},
    {"bin nine ones", kBin, "111111111", "FF01", "255001"},
    {"bin one and eight zeros", kBin, "100000000", "8000", "128000"},
    {"bin 1 0", kBin, "1 0", "01 00", "001 000"},
    {"bin line break", kBin, "1\r\n10", "01\r\n02", "001\r\n002"},
    {"bin 12", kBin, "12", "", "", kInvalid, 1, 1},
    {"bin bad after a value", kBin, "1 1 2", "01 01 ", "001 001 ", kInvalid, 4, 1},
};

TEST(Conversion, EveryRule) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const TBaseInfo& base = BaseInfo(row.from);
        // Converting through the table entry also checks that each base is wired to its own
        // conversion.
        const TConversionResult r = base.convert(row.source);
        EXPECT_EQ(r.first, row.first);
        EXPECT_EQ(r.second, row.second);
        EXPECT_EQ(r.stop, row.stop);
        // The values written: the first target's digits, two, three or eight a value.
        const std::size_t digits = static_cast<std::size_t>(std::count_if(
            row.first.begin(), row.first.end(), [](char c) { return !IsSeparator(c); }));
        // Binary is never a first target, so two widths are enough: "1234" gives "7B04", four
        // digits and so two values. Rows that stop are counted too: "018 " is one value.
        EXPECT_EQ(r.values, digits / (base.firstTarget == kHex ? 2U : 3U));
        if (row.stop != kDone) {
            EXPECT_EQ(r.errorStart, row.errorStart);
            EXPECT_EQ(r.errorLength, row.errorLength);
        }
    }
}

// Every byte value written in each base converts to the same values in the others.
TEST(Conversion, EveryByteValueInEveryBase) {
    // The three texts list the values 0 to 255 in the same order, each followed by a space. Value
    // 171 adds "AB ", "171 " and "10101011 ".
    std::string hex;
    std::string dec;
    std::string bin;
    for (unsigned v = 0; v < 256; ++v) {
        const char* digits = "0123456789ABCDEF";
        hex += {digits[v >> 4], digits[v & 15], ' '};
        // Leading zeros are kept, 7 becoming "007", because this text is also the expected output
        // and the conversions write fixed widths.
        dec += {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                static_cast<char>('0' + v % 10), ' '};
        // The counter is signed so that the loop can end by passing below zero.
        for (int b = 7; b >= 0; --b) {
            bin += ((v >> b) & 1U) != 0 ? '1' : '0';
        }
        bin += ' ';
    }
    // Each text serves as a source once and as an expected result twice, which covers all six
    // directions.
    const TConversionResult fromHex = ConvertHexText(hex);
    EXPECT_EQ(fromHex.first, dec);
    EXPECT_EQ(fromHex.second, bin);
    const TConversionResult fromDec = ConvertDecText(dec);
    EXPECT_EQ(fromDec.first, hex);
    EXPECT_EQ(fromDec.second, bin);
    const TConversionResult fromBin = ConvertBinText(bin);
    EXPECT_EQ(fromBin.first, hex);
    EXPECT_EQ(fromBin.second, dec);
    EXPECT_EQ(fromHex.stop, kDone);
    EXPECT_EQ(fromDec.stop, kDone);
    EXPECT_EQ(fromBin.stop, kDone);
}

// A big source with line breaks converts whole, with the error found at its far end.
TEST(Conversion, LargeInputIsConvertedWhole) {
    // Each line is 13 characters, so the G sits at offset 260000, after 80000 values.
    const std::string hex = Repeat("00 7F 80 FF\r\n", 20000) + "G";
    const TConversionResult r = ConvertHexText(hex);
    EXPECT_EQ(r.stop, kInvalid);
    EXPECT_EQ(r.errorStart, hex.size() - 1);
    EXPECT_EQ(r.first, Repeat("000 127 128 255\r\n", 20000));
    EXPECT_EQ(r.second, Repeat("00000000 01111111 10000000 11111111\r\n", 20000));
}

TEST(BaseInfo, TableHoldsEachBasesRules) {
    const struct {
        TBaseKind kind;
        const char* name;
        TBaseKind first;
        TBaseKind second;
        std::size_t digits;
        const char* invalid;
    } rows[] = {
        {kHex, "Hex", kDec, kBin, 2,
         "Invalid character in the Hex string.\rOnly the characters '0'..'9', 'A', 'B', 'C', "
         "'D', 'E', 'F', space and enter are accepted."},
        {kDec, "Dec", kHex, kBin, 3,
         "Invalid character in the decimal string.\rOnly the characters '0'..'9', space and "
         "enter are accepted."},
        {kBin, "Bin", kHex, kDec, 8,
         "Invalid character in the binary string.\rOnly the characters '0', '1', space and "
         "enter are accepted."},
    };
    for (const auto& row : rows) {
        const TBaseInfo& base = BaseInfo(row.kind);
        EXPECT_EQ(base.kind, row.kind);
        EXPECT_EQ(base.name, row.name);
        EXPECT_EQ(base.firstTarget, row.first);
        EXPECT_EQ(base.secondTarget, row.second);
        EXPECT_EQ(DigitCount(row.kind), row.digits);
        EXPECT_EQ(base.invalidMessage, row.invalid);
        // The message is reachable by two routes, the table field and StopMessage, and both must
        // give the same text.
        EXPECT_EQ(StopMessage(row.kind, kInvalid), row.invalid);
    }
    EXPECT_EQ(StopMessage(kDec, TConversionStop::ValueAbove255),
              "A decimal value cannot exceed 255!");
}

// The texts are allocated at their exact size: a view may hold hundreds of megabytes.
TEST(Conversion, TextsHaveNoSpareCapacity) {
    for (const TBaseKind base : kAllBases) {
        const std::string source = base == kHex   ? Repeat("0F a0 \r\n", 5000)
                                   : base == kDec ? Repeat("15 160 \r\n", 5000)
                                                  : Repeat("1111 10100000\r\n", 5000);
        // The tail makes every base stop on an invalid character: x for hex and decimal, where the
        // 9 is still waiting, and the 9 itself for binary. The exact size must therefore hold for
        // a conversion that ends early. The long source matters as well, since a short string can
        // report the capacity of its built-in buffer instead of its length.
        const TConversionResult r = BaseInfo(base).convert(source + "9x");
        EXPECT_EQ(r.stop, kInvalid);
        EXPECT_EQ(r.first.capacity(), r.first.size());
        EXPECT_EQ(r.second.capacity(), r.second.size());
    }
}

// What the walk hands on, one entry a value or a separator.
struct TRecordingOut {
    // Values and separators share one list so that their order is compared too. Values are zero or
    // more and separators negative, a space being -33, so the two cannot be confused: "A B"
    // records -33, then 171.
    std::vector<int> events; // a value, or -1 - the separator's code
    void Value(unsigned v) { events.push_back(static_cast<int>(v)); }
    void Separator(char c) { events.push_back(-1 - c); }
};

struct TWalked {
    std::vector<int> events;
    TConversionStop stop;
    std::uint64_t errorStart;
    std::uint64_t errorLength;
    std::uint64_t errorLine;
    std::uint64_t errorColumn;
    bool operator==(const TWalked&) const = default;
};

TWalked Walk(TBaseKind from, std::string_view source, std::size_t block) {
    TConversionWalk walk(from);
    TRecordingOut out;
    bool going = true;
    for (std::size_t at = 0; going && at < source.size(); at += block) {
        going = walk.Feed(source.substr(at, block), out);
    }
    if (going) {
        walk.Finish(out);
    }
    return {out.events,         walk.Stop(),      walk.ErrorStart(),
            walk.ErrorLength(), walk.ErrorLine(), walk.ErrorColumn()};
}

// The walk fed a character, two or three at a time gives what it gives fed the whole
// text: a waiting digit or group, and a stop, carry across every boundary.
TEST(ConversionWalk, AnyBlocksGiveTheWholeTextsWalk) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // One more than the length puts the whole text into a single Feed and keeps the size above
        // zero for an empty source.
        const TWalked whole = Walk(row.from, row.source, row.source.size() + 1);
        EXPECT_EQ(whole.stop, row.stop);
        // Size 1 puts a boundary after every character, even between \r and \n. Size 2 splits the
        // second pair of "FF 0a", and size 3 cuts a binary group of eight twice.
        for (const std::size_t block : {1U, 2U, 3U}) {
            EXPECT_TRUE(Walk(row.from, row.source, block) == whole) << "block " << block;
        }
    }
}

// The fast paths take whole values of a base's usual layout many at a time; a value
// above 255 or a bad character anywhere among them stops the walk where the walk's step,
// fed one character at a time (too few for any fast path), stops it, with the same
// values before it.
TEST(ConversionWalk, FastPathsStopWhereTheStepDoes) {
    struct FastRow {
        TBaseKind from;
        std::string value; // one value as a dump writes it
        std::vector<std::string> bad;
    };
    const FastRow rows[] = {
        {TBaseKind::bkHex, "A5", {"G5", "AG", "A\t"}},
        {TBaseKind::bkDec, "165", {"256", "999", "300", "1x5", "16/", ":65"}},
        {TBaseKind::bkBin, "10100101", {"10100102", "2", "1010010 ", "/0100101"}},
    };
    // The lines end in each kind of break, and in two, so that the line and column of a
    // stop count them as the step does.
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r"};
    for (const FastRow& row : rows) {
        for (const char* lineBreak : breaks) {
            for (const std::string& bad : row.bad) {
                for (std::size_t at = 0; at < 40; ++at) {
                    std::string source;
                    for (std::size_t v = 0; v < 40; ++v) {
                        source += v == at ? bad : row.value;
                        source += v % 16 == 15 ? lineBreak : " ";
                    }
                    SCOPED_TRACE(std::string(BaseInfo(row.from).name) + " " + bad + " at " +
                                 std::to_string(at) + " in lines of " +
                                 std::to_string(std::strlen(lineBreak)) + " break characters");
                    const TWalked whole = Walk(row.from, source, source.size());
                    EXPECT_TRUE(whole == Walk(row.from, source, 1));
                }
            }
        }
    }
}

// A hex text for the counting walk: `lines` lines of 16 pairs, each line's layout one
// of the kinds a row names, so that runs of 64 characters start and end anywhere in it.
std::string HexLines(std::size_t lines, const char* breakText, bool splitPairs) {
    static constexpr char kDigits[] = "0123456789ABCDEFabcdef";
    std::string text;
    for (std::size_t line = 0; line < lines; ++line) {
        for (std::size_t v = 0; v < 16; ++v) {
            text += kDigits[(line * 7 + v * 5) % 22];
            if (splitPairs && v == line % 16) {
                text += breakText; // between the two digits of a pair
            }
            text += kDigits[(line * 3 + v * 11) % 22];
            text += v == 15 ? breakText : " ";
        }
    }
    return text;
}

// The counting walk, which takes runs of hex digits and separators 64 characters at a
// time, counts what the walk hands on value by value, and stands where it stands: the
// digit waiting, the position, or a stop's place, line and column, fed whole or in
// blocks that cut the runs anywhere.
TEST(ConversionWalk, CountingGivesTheWalksCountsAndPlace) {
    struct CountRow {
        const char* name;
        std::string source;
    };
    const CountRow rows[] = {
        {"CR LF after every 16 values", HexLines(40, "\r\n", false)},
        {"lone CR", HexLines(40, "\r", false)},
        {"lone LF", HexLines(40, "\n", false)},
        {"CR LF between the digits of a pair", HexLines(40, "\r\n", true)},
        {"lone CR between the digits of a pair", HexLines(40, "\r", true)},
        {"CR at the end of a run, LF after it", std::string(63, 'A') + "\r\n" + Repeat("0", 130)},
        {"CR at the end of a run, no LF", std::string(63, 'A') + "\r" + Repeat("0", 130)},
        {"breaks only", Repeat("\r\n\n\r\r", 60)},
        {"an odd digit waits across runs", Repeat("1 ", 97) + Repeat("ab ", 50)},
    };
    for (const CountRow& row : rows) {
        for (const std::string& tail : {std::string(), std::string("x"), std::string("\r\n1x"),
                                        std::string("\r"), std::string("F")}) {
            const std::string source = row.source + tail;
            SCOPED_TRACE(std::string(row.name) + " + " + std::to_string(tail.size()));
            TConversionWalk recording(kHex);
            TRecordingOut events;
            recording.Feed(source, events);
            const auto values = static_cast<std::size_t>(std::count_if(
                events.events.begin(), events.events.end(), [](int e) { return e >= 0; }));
            for (const std::size_t block : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                            std::size_t{100}, source.size()}) {
                TConversionWalk walk(kHex);
                TCountingOut count;
                for (std::size_t at = 0; at < source.size(); at += block) {
                    if (!walk.Feed(std::string_view(source).substr(at, block), count)) {
                        break;
                    }
                }
                EXPECT_EQ(count.values, values) << block;
                EXPECT_EQ(count.separators, events.events.size() - values) << block;
                EXPECT_EQ(walk.Stop(), recording.Stop()) << block;
                EXPECT_EQ(walk.ErrorStart(), recording.ErrorStart()) << block;
                EXPECT_EQ(walk.ErrorLine(), recording.ErrorLine()) << block;
                EXPECT_EQ(walk.ErrorColumn(), recording.ErrorColumn()) << block;
                EXPECT_EQ(walk.WaitingHexDigit(), recording.WaitingHexDigit()) << block;
                if (walk.Stop() == kDone) {
                    EXPECT_EQ(walk.Position(), source.size()) << block;
                }
            }
        }
    }
}

} // namespace
} // namespace quorvel
