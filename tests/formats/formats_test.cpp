// The formats' readers on bad input, located as the command line reports it however
// the text is cut into blocks, and the detection's candidates and words.
#include "formats/Readers.h"
#include "tests/formats/FormatTools.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace quorvel::formats::test {
namespace {

struct TErrorCase {
    const char* format;
    std::string text;
    std::uint64_t line, column;
    const char* reason;
};

// Whole lines as xxd -g1, hexdump -C, od -tx1 and xxd -b write them, which their
// readers take at once, of the bytes "ABCDEFGHIJKLMNOP".
const std::string kXxdLine =
    "00000000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n";
const std::string kHexdumpLine =
    "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n";
const std::string kOdLines = "0000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n"
                             "0000020 51 52 53 54 55 56 57 58 59 5a 30 31 32 33 34 35\n";
const std::string kBitsLine =
    "00000000: 01000001 01000010 01000011 01000100 01000101 01000110  ABCDEF\n";

// Sixty characters of decimal values of each digit count, as a C array has them.
const std::string kDecimals = "1, 22, 133, 1, 22, 133, 1, 22, 133, 1, 22, 133, 1, 22, 133, ";
const std::string kDecimalBytes =
    std::string("\x01\x16\x85", 3) + "\x01\x16\x85\x01\x16\x85" + "\x01\x16\x85\x01\x16\x85";

// `bytes` as a C array of decimal values, `perLine` a line after `indent`, each line
// ended by `end`.
std::string DecimalArray(std::string_view bytes, std::size_t perLine, std::string_view indent,
                         std::string_view end = "\n") {
    std::string text = "unsigned char a[] = {\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text.append(i % perLine == 0 ? indent : " ");
        text += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
        if (i % perLine == perLine - 1 || i + 1 == bytes.size()) {
            text.append(end);
        }
    }
    return text + "};\n";
}

// Values of one, two and three digits in turns that shift against any width, and all
// 256 values.
std::string MixedBytes() {
    static constexpr unsigned char kValues[] = {7, 42, 255, 0, 99, 100, 9, 10, 200, 1, 56};
    std::string bytes;
    for (std::size_t i = 0; i < 600; ++i) {
        bytes.push_back(static_cast<char>(kValues[i % std::size(kValues)] + i / 400));
    }
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

const TErrorCase kErrorCases[] = {
    // Runs of decimal values that turn bad after a few dozen characters: a value over
    // 255, four digits, a 0 before a digit that is no octal one, a '-' after a value, and
    // a value too big after lines of good ones.
    {"c-array", "{" + kDecimals + "256, " + kDecimals + "}", 1, 62,
     "a value of 256: a byte holds -128 to 255"},
    {"c-array", "{" + kDecimals + "1000, " + kDecimals + "}", 1, 62,
     "a value of 1000: a byte holds -128 to 255"},
    {"c-array", "{" + kDecimals + "08, " + kDecimals + "}", 1, 62, "'08' that is no number"},
    {"c-array", "{" + kDecimals + "66-1, " + kDecimals + "}", 1, 64, "'-' where a number belongs"},
    {"c-array", "{\n  " + kDecimals + "\n  " + kDecimals + "\n  " + kDecimals + "300, 1}", 4, 63,
     "a value of 300: a byte holds -128 to 255"},
    // Lines in the layout the readers take at once, up to one that turns bad at its end.
    {"xxd",
     kXxdLine + "00000010: 51 52 53 54 55 56 57 58 59 5a 30 31 32 33 34 3g  QRSTUVWXYZ012345\n", 2,
     57, "'g' where a hex digit or a space belongs"},
    {"xxd",
     kXxdLine + "00000011: 51 52 53 54 55 56 57 58 59 5a 30 31 32 33 34 35  QRSTUVWXYZ012345\n", 2,
     1, "an offset of 00000011 where 00000010 follows"},
    {"hexdump",
     kHexdumpLine +
         "00000010  51 52 53 54 55 56 57 58  59 5a 30 31 32 33 34 3g  |QRSTUVWXYZ012345|\n",
     2, 58, "'g' where a value of two hex digits belongs"},
    {"hexdump",
     kHexdumpLine +
         "00000011  51 52 53 54 55 56 57 58  59 5a 30 31 32 33 34 35  |QRSTUVWXYZ012345|\n",
     2, 1, "an offset of 00000011 where 00000010 follows"},
    // A line a character short, with a CR that makes up the length.
    {"xxd",
     kXxdLine + "00000010: 51 52 53 54 55 56 57 58 59 5a 30 31 32 33 34 35  QRSTUVWXYZ01234\r\n", 2,
     60, "'Q' where a hex digit or a space belongs"},
    {"xxd-bits",
     kBitsLine + "00000006: 01000111 01001000 01001001 01001010 01001011 01001100  GHIJK\r\n", 2,
     66, "'G' where a binary digit or a space belongs"},
    // A line shorter than the layout, with a line after it that makes up the length.
    {"xxd",
     kXxdLine + "00000010: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABC\n00000020: 4g\n", 2,
     60, "a group of hex digits that is no whole number of bytes"},
    {"hexdump",
     kHexdumpLine +
         "00000010  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABC\n00000020  4g|\n",
     3, 12, "'g' where a value of two hex digits belongs"},
    {"od", kOdLines + "0000040 41 42\n0000041 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d\n", 4, 1,
     "an offset of 0000041 where 0000042 follows"},
    {"od",
     kOdLines + "0000040 36 37 38 39 61 62 63 64 65 66 67 68 69 6a 6b 6c\n"
                "0000060 30 31 32 33 34 35 36 37 38 39 6z 62 63 64 65 66\n",
     4, 39, "a value '6z' that od -t x1 does not write"},
    {"xxd-bits",
     kBitsLine + "00000006: 01000111 01001000 01001001 01001010 01001011 01001120  GHIJKL\n", 2, 62,
     "'2' where a binary digit or a space belongs"},

    {"ihex", ":0300300002337A1F\n:00000001FF\n", 1, 16,
     "a checksum of 1F where the record gives 1E"},
    {"ihex", ":00000006FA\n", 1, 8, "a record of type 06: types 00 to 05 are known"},
    {"ihex", ":0100000041BE\n", 2, 1, "no end-of-file record (:00000001FF)"},
    {"ihex", ":0100100041AE\n:0100000042BD\n:00000001FF\n", 2, 4,
     "an address of 0000 below 0011, where the data has come to"},
    {"ihex", ":0200000041BE\n", 1, 2, "a count of 02 where the record holds 01 bytes of data"},
    {"ihex", ":00000001FF\n:00000001FF\n", 2, 1, "a record after the end-of-file record"},
    {"ihex", ":0100000041B\n", 1, 12, "an odd number of hex digits in the record"},
    {"srec", "S1050000414278\n", 1, 13, "a checksum of 78 where the record gives 77"},
    {"srec", "S4050000414277\n", 1, 2, "'4' where S0 to S9 (not S4) belongs"},
    {"xxd", "00000000: 4142  AB\n00000003: 43  C\n", 2, 1,
     "an offset of 00000003 where 00000002 follows"},
    {"xxd", "00000000 4142\n", 1, 9, "a space where an offset and ':' belong"},
    {"xxd", "00000000: 41 4g  A.\n", 1, 15, "'g' where a hex digit or a space belongs"},
    {"xxd", std::string(70000, 'a'), 1, 65537, "a line longer than 65536 characters"},
    {"xxd-bits", "00000000: 0100001  A\n", 1, 11,
     "a group of binary digits that is no whole number of bytes"},
    {"xxd-plain", "4142\n414\n", 2, 3, "a last hex digit without its pair"},
    {"xxd-plain", "41:42", 1, 3, "':' where a hex digit belongs"},
    {"hexdump", "00000000  41 4g  |A.|\n", 1, 15, "'g' where a value of two hex digits belongs"},
    {"hexdump", "*\n", 1, 1, "a '*' with no line before it to repeat"},
    {"hexdump", "00000000  41 42  |AB|\n*\n00000005\n", 3, 1,
     "an offset of 00000005 that the repeated line does not reach"},
    {"od", "0000000 41 42\n0000003\n", 2, 1, "an offset of 0000003 where 0000002 follows"},
    {"od", "0000000 41 42\n*\n", 2, 1, "a '*' with no offset after it to say how far it repeats"},
    {"od", "0000000  65 300\n", 1, 13, "a value '300' that od -t u1 does not write"},
    {"gdb", "0x10:\t0x41\n0x12:\t0x42\n", 2, 1, "an address of 0x12 where 0x11 follows"},
    {"gdb", "0x10 <a>:\t0x41\t0x4g\n", 1, 16,
     "a value '0x4g' that is no byte of x/xb, x/db, x/ub or x/tb"},
    {"c-array", "{0x41, 256}", 1, 8, "a value of 256: a byte holds -128 to 255"},
    {"c-array", "{0x41,\n 0x4g}", 2, 2, "'0x4g' that is no number"},
    {"c-array", "{1, 2 /* three", 1, 7, "a comment that is not closed"},
    {"c-array", "{1, 2]", 1, 6, "']' that closes no '['"},
    {"c-array", "{1, \"2\"}", 1, 5, "'\"' where a number belongs"},
    {"c-array", "{0x41, 0x42-1}", 1, 12, "'-' where a number belongs"},
    {"c-array", "{0x41, 66-1}", 1, 10, "'-' where a number belongs"},
    {"escaped", "\"AB\\q\"", 1, 4, "an unknown escape \\q"},
    // Long runs of values and characters that turn bad.
    {"escaped", "'" + std::string(25, 'x') + "\\q'", 1, 27, "an unknown escape \\q"},
    {"escaped", "'" + std::string(30, 'x') + "\nx'", 1, 32, "a line break inside a quoted string"},
    {"c-array", "{255, 0, 1000}", 1, 10, "a value of 1000: a byte holds -128 to 255"},
    {"c-array", "{12, 13, 14, 15, 16, 300, 17}", 1, 22, "a value of 300: a byte holds -128 to 255"},
    {"c-array", "{0x41, 0x42, 0x43, 0x44, 0x4G, 0x45}", 1, 26, "'0x4G' that is no number"},
    {"escaped", "'AB", 1, 1, "a string that is not closed"},
    {"escaped", "'A\nB'", 1, 3, "a line break inside a quoted string"},
    {"escaped", "\"A\" x", 1, 5, "'x' where a quoted string belongs"},
    {"base64", "QUJD*", 1, 5, "'*' that is no base64 character"},
    {"base64", "QUJDR", 1, 5, "a last base64 character that makes no byte"},
    {"base64", "QQ=\n", 1, 3, "a padding '=' short of the group's four characters"},
    {"base64", "QQ==QQ==", 1, 5, "a base64 character after the padding '='"},
};

TEST(Formats, BadInputIsLocatedInAnyBlocks) {
    for (const TErrorCase& c : kErrorCases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.text.substr(0, 60));
        const TFormat* format = FindFormat(c.format);
        ASSERT_NE(format, nullptr);
        for (std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            const TReadResult read =
                ReadFormat(*format, c.text, block == 0 ? c.text.size() : block);
            EXPECT_FALSE(read.good);
            EXPECT_EQ(read.error.line, c.line);
            EXPECT_EQ(read.error.column, c.column);
            EXPECT_EQ(read.error.reason, c.reason);
        }
    }
}

// What each reader takes beyond what the tools of the round trips write.
struct TReadCase {
    const char* format;
    std::string text;
    std::string bytes;
};

const TReadCase kReadCases[] = {
    {"c-array", "const uint8_t a[4] = {0x7f, 0105, 0b1000110, 70u};",
     "\x7f"
     "EFF"},
    {"c-array", "let a: [u8; 3] = [0x7f_u8, 69, 0o106]; // Rust",
     "\x7f"
     "EF"},
    {"c-array", "byte[] a = {(byte) 0xff, -1, /* two */ -128};", "\xff\xff\x80"},
    {"c-array", "new Uint8Array([1, 2, 3])", "\x01\x02\x03"},
    {"c-array", "[]byte{0x41, 0x42,}", "AB"},
    {"c-array", "0x7f, 0x45",
     "\x7f"
     "E"},
    {"escaped", "\"\\x4d\\x5a\" \"\\0\\n\\t\\\\\\'\\\"\\101\"", std::string("MZ\0\n\t\\'\"A", 9)},
    {"escaped", "b'\\x7fELF' b\"A\"",
     "\x7f"
     "ELFA"},
    // Runs of values and escapes up to what ends them.
    {"c-array", "{0, 9, 10, 99, 100, 255, 010, 0x7F, 1u, 0x41, 0x42,\n  0x43}",
     std::string("\x00\x09\x0a\x63\x64\xff\x08\x7f\x01"
                 "ABC",
                 12)},
    {"escaped",
     "b'" + std::string(20, 'a') + "\\x4d\\x5a\\'\\\\\\t\\101\\0" + std::string(20, 'b') + "'",
     std::string(20, 'a') + "MZ'\\\t" + std::string("A\0", 2) + std::string(20, 'b')},
    {"escaped", "\"" + std::string(30, 'c') + "\\\n" + std::string(30, 'd') + "\" \"\\x41\"",
     std::string(30, 'c') + std::string(30, 'd') + "A"},
    {"base64", "_-8=", "\xff\xef"},
    {"base64", "QU\nJD\n", "ABC"},
    {"ihex", ":0100000041BE\n:0100040042B9\n:00000001FF\n",
     "A\xff\xff\xff"
     "B"},
    {"ihex", ":020000040001F9\n:0100000041BE\n:00000001FF\n", "A"},
    {"hexdump",
     "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
     "*\n00000030  41  |A|\n00000031\n",
     "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOPABCDEFGHIJKLMNOPA"},
    {"xxd", "00000000: 2020 4120                      A \n", "  A "},
    {"xxd", "00000000: 3431 3432  4142\r\n", "4142"},
    // Text columns that begin with hex digits: no group of values where they stop at an
    // odd count or a character other than a space, a group where they do not.
    {"xxd",
     "00000000: 34 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f  4abcdefghijklmno\n"
     "00000010: 61 62 20 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f  ab cdefghijklmno\n"
     "00000020: 41 42 43 61 62 63 64 65 66 30 31 32 33 34 35 36  ABCabcdef0123456\n"
     "00000030: 37 38 39 47                                      789G\n",
     "4abcdefghijklmnoab cdefghijklmnoABCabcdef0123456789G"},
    // Whole lines, then a short one and the lines after a repeat.
    {"xxd", kXxdLine + "00000010: 51 52  QR\n", "ABCDEFGHIJKLMNOPQR"},
    {"hexdump",
     kHexdumpLine + "*\n" +
         "00000030  51 52 53 54 55 56 57 58  59 5a 30 31 32 33 34 35  |QRSTUVWXYZ012345|\n" +
         "00000040  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
         "00000050\n",
     "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOPABCDEFGHIJKLMNOPQRSTUVWXYZ012345ABCDEFGHIJKLMNOP"},
    {"od", kOdLines + "0000040 36\n0000041\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"},
    {"xxd-bits", kBitsLine + "00000006: 01000111  G\n", "ABCDEFG"},
    // Decimal values read many at a time, lines of them shorter and longer than the run,
    // one of 64 characters, and runs that something other than ", " or ",\n" ends.
    {"c-array", DecimalArray(MixedBytes(), 12, "  "), MixedBytes()},
    {"c-array", DecimalArray(MixedBytes(), 1, ""), MixedBytes()},
    {"c-array", DecimalArray(MixedBytes(), 16, "    "), MixedBytes()},
    {"c-array", DecimalArray(std::string(200, '\xc8'), 13, ""), std::string(200, '\xc8')},
    {"c-array", DecimalArray(MixedBytes(), 11, "\t"), MixedBytes()},
    {"c-array", DecimalArray(MixedBytes(), 12, "  ", "\r\n"), MixedBytes()},
    {"c-array", "{" + kDecimals + "010, 0, 0x7f, 07, 255u, /* 9 */ 1,2,  3 ,\n\n" + kDecimals + "}",
     kDecimalBytes + std::string("\x08\x00\x7f\x07\xff\x01\x02\x03", 8) + kDecimalBytes},
};

TEST(Formats, ReadersTakeTheShapesSourcesAndPastesHave) {
    for (const TReadCase& c : kReadCases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.text);
        for (std::size_t block : {std::size_t{1}, c.text.size()}) {
            const TReadResult read = ReadFormat(*FindFormat(c.format), c.text, block);
            EXPECT_TRUE(read.good) << read.error.column << ": " << read.error.reason;
            EXPECT_EQ(read.bytes, c.bytes);
        }
    }
}

struct TDetectCase {
    std::string text;
    std::vector<std::string_view> formats; // the candidates; more than one: ask
    const char* found;                     // the words for the first, or nullptr
};

const TDetectCase kDetectCases[] = {
    {"00000000: 7f 45 4c 46 02 01 01 00 00 00 00 00 00 00 00 00  .ELF............\n",
     {"xxd"},
     "xxd dump: offsets, 16 values a line, text column"},
    {"00000000: 7f45 4c46  .ELF\n",
     {"xxd"},
     "xxd dump: offsets, 4 values a line, groups of 2, "
     "text column"},
    {"00000000: 01000001  A\n",
     {"xxd-bits"},
     "xxd bits dump: offsets, 1 values a line, text column"},
    {"7f454c46\n", {"xxd-plain"}, "plain hex (xxd -p): 4 values a line"},
    {"0x7f, 0x45\n", {"c-array"}, "C array: 2 numbers in 0x hex"},
    {"b'\\x7fE'", {"escaped"}, "escaped string: 1 string, Python bytes"},
    {"f0VMRg==\n", {"base64"}, "base64: 8 characters a line"},
    {":0100000041BE\n:00000001FF\n", {"ihex"}, "Intel HEX: 1 bytes a record from address 0000"},
    {"S1050000414277\n", {"srec"}, "S-records: 2 bytes a record from address 0000"},
    {"00000000  41 42  |AB|\n00000002\n",
     {"hexdump"},
     "hexdump -C dump: offsets, 2 values a line, text column"},
    {"0000000 101 102\n0000002\n", {"od"}, "od dump: offsets, -t o1, 2 values a line"},
    {"0x4010 <data>:\t0x41\t0x42\n", {"gdb"}, "gdb x/xb output: addresses, 2 values a line"},
    // Read differently by two formats: the caller asks.
    {"  65  66\n", {"xxd-plain", "od"}, nullptr},
    {"41 42 43 44\n", {"xxd-plain"}, nullptr}, // od -An -tx1 reads the same bytes
    {"hello\n", {}, nullptr},
};

TEST(Formats, DetectionNamesWhatItFoundAndNeverGuesses) {
    for (const TDetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.text);
        const std::vector<TCandidate> candidates = Detect(c.text, true);
        std::vector<std::string_view> names;
        for (const TCandidate& candidate : candidates) {
            names.push_back(candidate.format->name);
        }
        EXPECT_EQ(names, c.formats);
        if (c.found != nullptr && !candidates.empty()) {
            EXPECT_EQ(candidates[0].found, c.found);
        }
    }
    // A start cut inside a line is taken up to its last whole line.
    const std::string xxd = "00000000: 41 42  AB\n00000002: 43 4";
    EXPECT_EQ(Detect(xxd, false).size(), 1u);
}

// Detection reads a repeat that stands for many bytes without holding them: the peak of
// the memory in use grows by far less than what the repeat stands for.
TEST(Formats, DetectionHoldsLittleOfWhatARepeatStandsFor) {
    const std::string zeros = "00 00 00 00 00 00 00 00";
    const std::string text =
        "00000000  " + zeros + "  " + zeros + "  |................|\n*\n08000000\n";
    rusage before{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    const std::vector<TCandidate> candidates = Detect(text, true);
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].format->name, "hexdump");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10); // KiB, of the 128 MiB
}

// A short text that stands for many bytes hands them to the spill as they are made,
// never more than a little at a time.
TEST(Formats, RepeatsAndGapsSpillAsTheyAreMade) {
    const std::string zeros = "00 00 00 00 00 00 00 00";
    const struct {
        const char* format;
        std::string text;
        std::size_t size;
    } cases[] = {
        {"hexdump", "00000000  " + zeros + "  " + zeros + "  |................|\n*\n04000000\n",
         64u << 20},
        {"od", "000000 " + zeros + " " + zeros + "\n*\n4000000\n", 64u << 20},
        {"ihex", ":0100000041BE\n:0200000400807A\n:0100000042BD\n:00000001FF\n", (8u << 20) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::unique_ptr<TDumpReader> reader = FindFormat(c.format)->reader();
        std::size_t total = 0;
        std::size_t largest = 0;
        reader->SetSpill([&](std::string& out) {
            total += out.size();
            largest = std::max(largest, out.size());
            out.clear();
        });
        std::string out;
        ASSERT_TRUE(reader->Feed(c.text, out) && reader->Finish(out)) << reader->Error().reason;
        total += out.size();
        largest = std::max(largest, out.size());
        EXPECT_EQ(total, c.size);
        EXPECT_LE(largest, 2u << 20);
    }
}

} // namespace
} // namespace quorvel::formats::test
