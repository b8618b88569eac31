// quorvel-convert: the shared table of conversions, the byte dump, round trips, error
// positions, block boundaries anywhere, the command line and the exit statuses.
#include "cli/ConvertCommand.h"
#include "cli/MappedFile.h"
#include "engine/ConversionWalk.h"
#include "engine/TextPieces.h"
#include "formats/Formats.h"
#include "tests/support/ConversionCases.h"
#include "tests/support/ConvertText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::cli {
namespace {

using test::kConversionCases;
using test::TConversionCase;

struct TOutcome {
    std::string out;
    int status = -1;
    std::string report;
    bool operator==(const TOutcome&) const = default;
};

void PrintTo(const TOutcome& r, std::ostream* os) {
    *os << "status " << r.status << ", output " << testing::PrintToString(r.out) << ", report "
        << testing::PrintToString(r.report);
}

// Runs the conversion with any options, formats among them, over `input` handed out in
// blocks of `blockSize` bytes.
TOutcome ConvertWith(const TConvertOptions& options, std::string_view input,
                     std::size_t blockSize) {
    TOutcome r;
    r.status = test::ConvertText(options, input, "-", blockSize, r.out, r.report);
    return r;
}

// The same from one form to another.
TOutcome Convert(TTextForm from, TTextForm to, std::string_view input,
                 std::size_t blockSize = kBlockSize, std::size_t width = 0) {
    return ConvertWith({from, to, width}, input, blockSize);
}

TTextForm FormOf(TBaseKind kind) {
    return kind == TBaseKind::bkHex   ? TTextForm::Hex
           : kind == TBaseKind::bkDec ? TTextForm::Dec
                                      : TTextForm::Bin;
}

std::string Spaced(std::string_view message) {
    std::string s(message);
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

constexpr std::size_t kTinyBlocks[] = {1, 2, 3, 5, kBlockSize};

// The table that the window test runs too: same text, same stop, told by line and
// column; with blocks so small that every group, line break and bad character
// falls across a boundary somewhere.
TEST(ConvertCommand, SharedTableOfConversions) {
    for (const TConversionCase& c : kConversionCases) {
        SCOPED_TRACE(c.name);
        const bool completed = c.stop == TConversionStop::Completed;
        const TOutcome expected{std::string(c.expected), completed ? kExitOk : kExitBadInput,
                                completed ? ""
                                          : "-:" + std::to_string(c.line) + ":" +
                                                std::to_string(c.column) + ": " +
                                                Spaced(test::CaseMessage(c))};
        for (const std::size_t block : kTinyBlocks) {
            SCOPED_TRACE(block);
            EXPECT_EQ(Convert(FormOf(c.from), FormOf(c.to), c.source, block), expected);
        }
        // The table and the window's whole-text conversion agree.
        const TConversionResult whole = BaseInfo(c.from).convert(c.source);
        EXPECT_EQ(BaseInfo(c.from).firstTarget == c.to ? whole.first : whole.second, c.expected);
        EXPECT_EQ(whole.stop, c.stop);
        if (!completed) {
            EXPECT_EQ(whole.errorStart, test::CaseErrorOffset(c));
        }
    }
}

// Lone CR, lone LF and CR LF each end one line, wherever a block ends; columns count
// bytes.
TEST(ConvertCommand, ErrorPositionsAfterEveryKindOfLineBreak) {
    struct Row {
        const char* name;
        TTextForm from;
        std::string_view input;
        std::string_view report; // after "-:"
    };
    const Row rows[] = {
        {"LF", TTextForm::Hex, "00\n11\n2Z", "3:2"},
        {"lone CR", TTextForm::Hex, "00\r11\r  Z", "3:3"},
        {"CR LF and LF CR", TTextForm::Dec, "1\r\n\n\r2 x", "4:3"},
        {"CR CR LF", TTextForm::Bin, "1\r\r\n1 1 G", "3:5"},
        {"above 255 across lines", TTextForm::Dec, "1\n\r\n20 999", "3:4"},
        {"on the first column", TTextForm::Dec, "1\r\n\r\n-1", "3:1"},
        {"byte E4 counts as one", TTextForm::Hex, "\xE4", "1:1"},
        {"after a long line", TTextForm::Bin, "1 1 1 1 1 1 1 1 1 1\r\nx", "2:1"},
        {"CR LF across sixteen characters", TTextForm::Hex,
         "00 11 22 33 44 \r\n55 66 77 88 99 AA BB\r\r\n\nZ", "5:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::size_t block : kTinyBlocks) {
            SCOPED_TRACE(block);
            const TOutcome r = Convert(row.from, TTextForm::Bytes, row.input, block);
            EXPECT_EQ(r.status, kExitBadInput);
            EXPECT_EQ(r.report.substr(0, r.report.find(": ")), "-:" + std::string(row.report));
        }
    }
}

// Each byte one value of fixed width, single spaces, a line feed at the end; --width
// breaks lines after every N values, with no space before the break.
TEST(ConvertCommand, ByteDump) {
    struct Row {
        TTextForm to;
        std::size_t width;
        std::string_view bytes;
        std::string_view text;
    };
    const Row rows[] = {
        {TTextForm::Hex, 0, "", ""},
        {TTextForm::Hex, 0, std::string_view("\x4D\x5A\x00\xFF", 4), "4D 5A 00 FF\n"},
        {TTextForm::Dec, 0, "\x01\x7F\xFF", "001 127 255\n"},
        {TTextForm::Bin, 0, "\x80\x05", "10000000 00000101\n"},
        {TTextForm::Hex, 2, "abcde", "61 62\n63 64\n65\n"},
        {TTextForm::Dec, 3, "abc", "097 098 099\n"},
        {TTextForm::Bin, 1, "ab", "01100001\n01100010\n"},
        {TTextForm::Hex, 4, "a", "61\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        for (const std::size_t block : kTinyBlocks) {
            EXPECT_EQ(Convert(TTextForm::Bytes, row.to, row.bytes, block, row.width),
                      (TOutcome{std::string(row.text), kExitOk, ""}));
        }
    }
}

// Without --width the hex dump is exactly the import's, plus the final line feed.
TEST(ConvertCommand, HexDumpIsTheImports) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
        bytes += static_cast<char>(i * 7 % 256);
    }
    TPieceText imported;
    imported.Assign({DumpPiece(TByteBlock::Adopt(std::string(bytes)), TBaseKind::bkHex)});
    EXPECT_EQ(Convert(TTextForm::Bytes, TTextForm::Hex, bytes, 4096).out,
              imported.Range(0, imported.Size()) + "\n");
}

// bytes -> X -> bytes gives back every byte value, whatever the layout and blocks.
TEST(ConvertCommand, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int v = 0; v < 256; ++v) {
        bytes += static_cast<char>(v);
    }
    std::string reversed(bytes.rbegin(), bytes.rend());
    for (const std::string& input : {bytes, reversed}) {
        for (const TTextForm base : {TTextForm::Hex, TTextForm::Dec, TTextForm::Bin}) {
            for (const std::size_t width : {0U, 1U, 7U, 16U}) {
                const TOutcome text = Convert(TTextForm::Bytes, base, input, kBlockSize, width);
                for (const std::size_t block : kTinyBlocks) {
                    EXPECT_EQ(Convert(base, TTextForm::Bytes, text.out, block),
                              (TOutcome{input, kExitOk, ""}))
                        << static_cast<int>(base) << " width " << width << " block " << block;
                }
            }
        }
    }
}

// The bytes that a number text of fixed-width values stands for; separators skipped.
std::string BytesOf(std::string_view text, TBaseKind base) {
    const std::size_t width = DigitCount(base);
    const int radix = base == TBaseKind::bkHex ? 16 : base == TBaseKind::bkDec ? 10 : 2;
    std::string digits(text);
    std::erase_if(digits, [](char c) { return IsSeparator(c); });
    std::string bytes;
    for (std::size_t at = 0; at + width <= digits.size(); at += width) {
        bytes += static_cast<char>(std::stoi(digits.substr(at, width), nullptr, radix));
    }
    return bytes;
}

// Random texts of digits, separators and now and then a bad character, cut into
// random blocks: the same output, status and report as in one block, the window's
// text for text targets, and raw bytes that are the values of the window's text.
TEST(ConvertCommand, RandomInputsInRandomBlocksAgreeWithTheWholeText) {
    std::mt19937 random(20261215);
    const std::string_view alphabets[] = {"0123456789abcdefABCDEF  \r\n", "0123456789   \r\n",
                                          "01    \r\n"};
    const std::string_view bad("xG\t-\xE4\x00,", 7);
    for (int round = 0; round < 1500; ++round) {
        const auto fromIndex = random() % 3;
        const auto from = static_cast<TBaseKind>(fromIndex);
        const std::string_view alphabet = alphabets[fromIndex];
        std::string text;
        const auto length = random() % 80;
        if (round % 2 == 0) {
            // Loose text: digits and separators in any order.
            for (unsigned i = 0; i < length; ++i) {
                text += random() % 60 == 0 ? bad[random() % bad.size()]
                                           : alphabet[random() % alphabet.size()];
            }
        } else {
            // A dump's layout, which the walks take in wide steps: values of full
            // width (decimal ones up to 999), single spaces, now and then a line break.
            const std::size_t width = DigitCount(from);
            while (text.size() < length) {
                for (std::size_t i = 0; i < width; ++i) {
                    const unsigned digits = from == TBaseKind::bkHex   ? 16
                                            : from == TBaseKind::bkDec ? (i == 0 ? 3 : 10)
                                                                       : 2;
                    text += "0123456789ABCDEF"[random() % digits];
                }
                if (from == TBaseKind::bkDec && random() % 40 == 0) {
                    text.back() = '9';
                    text[text.size() - 3] = '9'; // above 255
                }
                const auto pick = random() % 100;
                text += pick < 2 ? bad[random() % bad.size()] : pick < 8 ? '\n' : ' ';
            }
        }
        SCOPED_TRACE(testing::PrintToString(text));
        const TConversionResult window = BaseInfo(from).convert(text);
        for (const TTextForm to :
             {TTextForm::Hex, TTextForm::Dec, TTextForm::Bin, TTextForm::Bytes}) {
            if (to == FormOf(from)) {
                continue;
            }
            const TOutcome whole = Convert(FormOf(from), to, text);
            const std::size_t block = 1 + random() % 4;
            EXPECT_EQ(Convert(FormOf(from), to, text, block), whole) << "block " << block;
            EXPECT_EQ(whole.status,
                      window.stop == TConversionStop::Completed ? kExitOk : kExitBadInput);
            if (to == TTextForm::Bytes) {
                EXPECT_EQ(whole.out, BytesOf(window.first, BaseInfo(from).firstTarget));
            } else {
                EXPECT_EQ(whole.out,
                          FormOf(BaseInfo(from).firstTarget) == to ? window.first : window.second);
            }
            if (window.stop != TConversionStop::Completed) {
                // Line and column of the window's stop, counted the plain way.
                std::size_t line = 1;
                std::size_t lineStart = 0;
                for (std::size_t p = 0; p < window.errorStart; ++p) {
                    const bool crlf = text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n';
                    if ((text[p] == '\r' && !crlf) || text[p] == '\n') {
                        ++line;
                        lineStart = p + 1;
                    }
                }
                EXPECT_EQ(whole.report.substr(0, whole.report.find(": ")),
                          "-:" + std::to_string(line) + ":" +
                              std::to_string(window.errorStart - lineStart + 1));
            }
        }
    }
    // Random bytes dumped in random blocks and widths give the same text.
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 50, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        const TTextForm to = static_cast<TTextForm>(random() % 3);
        const std::size_t width = random() % 5;
        EXPECT_EQ(Convert(TTextForm::Bytes, to, bytes, 1 + random() % 4, width),
                  Convert(TTextForm::Bytes, to, bytes, kBlockSize, width));
    }
}

// Binary text in a dump's layout, taken many groups at a time in one block: a line
// break, a bad character, a digit 2 or a missing space anywhere among the groups gives
// the same as one character at a time, which never takes that path.
TEST(ConvertCommand, BinaryDumpWithAnOddCharacterAnywhere) {
    std::string dump;
    for (unsigned v = 0; v < 20; ++v) {
        for (int b = 7; b >= 0; --b) {
            dump += ((v * 37 + 11) >> b & 1U) != 0 ? '1' : '0';
        }
        dump += ' ';
    }
    for (std::size_t at = 0; at < dump.size(); ++at) {
        for (const char odd : {'\n', 'x', '2', '1', '\r'}) {
            std::string text = dump;
            text[at] = odd;
            SCOPED_TRACE(testing::PrintToString(text));
            for (const TTextForm to : {TTextForm::Hex, TTextForm::Dec, TTextForm::Bytes}) {
                EXPECT_EQ(Convert(TTextForm::Bin, to, text), Convert(TTextForm::Bin, to, text, 1));
            }
            const TConversionResult window = BaseInfo(TBaseKind::bkBin).convert(text);
            EXPECT_EQ(Convert(TTextForm::Bin, TTextForm::Hex, text).out, window.first);
        }
    }
}

// A failing read or write ends with status 2 and a message that names what failed;
// what was converted before a failing read has been written.
TEST(ConvertCommand, FailingReadAndWrite) {
    int reads = 0;
    const TReader failSecond = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
        if (++reads == 1) {
            std::memcpy(buffer, "FF ", 3);
            return 3;
        }
        errno = EIO;
        return -1;
    };
    std::string out;
    const TWriter collect = [&](std::string_view t) {
        out.append(t);
        return true;
    };
    std::string report;
    EXPECT_EQ(
        RunConversion({TTextForm::Hex, TTextForm::Dec, 0}, failSecond, collect, "in.txt", report),
        kExitTrouble);
    EXPECT_EQ(out, "255 ");
    EXPECT_EQ(report, "quorvel-convert: in.txt: cannot read: " + std::string(std::strerror(EIO)));

    const TReader one = [done = false](char* buffer, std::size_t) mutable -> std::ptrdiff_t {
        if (done) {
            return 0;
        }
        done = true;
        buffer[0] = 'A';
        return 1;
    };
    const TWriter full = [](std::string_view) {
        errno = ENOSPC;
        return false;
    };
    EXPECT_EQ(RunConversion({TTextForm::Bytes, TTextForm::Hex, 0}, one, full, "-", report),
              kExitTrouble);
    EXPECT_EQ(report, "quorvel-convert: write error: " + std::string(std::strerror(ENOSPC)));
}

// Raw bytes to raw bytes has no base to write values in: refused as the command line
// refuses it, not dumped in binary.
TEST(ConvertCommand, BytesToBytesIsRefused) {
    EXPECT_EQ(Convert(TTextForm::Bytes, TTextForm::Bytes, "ab"),
              (TOutcome{"", kExitTrouble, "quorvel-convert: --from and --to must differ"}));
}

// ---- Files walked where they lie, mapped -------------------------------------------

// A scratch file, removed at the end.
class TScratchFile {
public:
    explicit TScratchFile(std::string_view text) {
        char pattern[] = "/tmp/quorvel-convert-mapped-XXXXXX";
        fd_ = mkstemp(pattern);
        EXPECT_GE(fd_, 0);
        path_ = pattern;
        EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    ~TScratchFile() {
        close(fd_);
        unlink(path_.c_str());
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Runs the conversion over `input` through the windows.
TOutcome ConvertWindows(TTextForm from, TTextForm to, TInputWindows& input) {
    TOutcome r;
    const TWriter write = [&](std::string_view text) {
        r.out.append(text);
        return true;
    };
    r.status = RunConversion({from, to, 0}, input, write, "-", r.report);
    return r;
}

// Windows of any size, down to one character, so that a digit group, a CR LF and a bad
// character each fall across a window's end: the same as the text read in one block.
TEST(MappedFile, WindowsOfAnySizeGiveTheSameAsOneBlock) {
    struct Row {
        TTextForm from;
        TTextForm to;
        std::string_view text;
    };
    const Row rows[] = {
        {TTextForm::Bin, TTextForm::Hex, "00000001 11111111\r\n10 101 0101\r\n1111 x 0"},
        {TTextForm::Dec, TTextForm::Bin, "1 22 255\r\n\r\n007 99 3\r\n1"},
        {TTextForm::Dec, TTextForm::Hex, "1 2\r\n3 256 4"},
        {TTextForm::Hex, TTextForm::Dec, "0 1 ff\r\nAB c d\r\n\r\n12 3G 45"},
        {TTextForm::Hex, TTextForm::Bytes, "41 42\r\n4 3 44"},
        {TTextForm::Bytes, TTextForm::Hex, std::string_view("\x00\xFF\r\nab", 6)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        const TScratchFile file(row.text);
        const TOutcome expected = Convert(row.from, row.to, row.text);
        for (const std::size_t window : {1U, 2U, 3U, 5U, 7U, 4096U}) {
            SCOPED_TRACE(window);
            TMappedFile mapped(file.Fd(), window);
            ASSERT_TRUE(mapped.Mapped());
            EXPECT_EQ(ConvertWindows(row.from, row.to, mapped), expected);
        }
    }
}

// A block of a MiB, whose binary text alone takes 9 MiB, is dumped and written in parts:
// read or mapped, the dump of each base is the view's dump of the same bytes.
TEST(ConvertCommand, LargeBlocksAreDumpedInParts) {
    std::mt19937 random(23);
    std::string bytes(kBlockSize + 13, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    const TScratchFile file(bytes);
    for (const TBaseKind base : {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin}) {
        SCOPED_TRACE(static_cast<int>(base));
        TPieceText dump;
        dump.Assign({DumpPiece(TByteBlock::Adopt(std::string(bytes)), base)});
        const TOutcome expected{dump.Range(0, dump.Size()) + "\n", kExitOk, ""};
        EXPECT_TRUE(Convert(TTextForm::Bytes, FormOf(base), bytes) == expected);
        TMappedFile mapped(file.Fd());
        ASSERT_TRUE(mapped.Mapped());
        EXPECT_TRUE(ConvertWindows(TTextForm::Bytes, FormOf(base), mapped) == expected);
    }
}

// Pipes and empty files are left to the reader.
TEST(MappedFile, OnlyNonEmptyRegularFilesAreMapped) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_FALSE(TMappedFile(ends[0]).Mapped());
    close(ends[0]);
    close(ends[1]);
    const TScratchFile empty("");
    EXPECT_FALSE(TMappedFile(empty.Fd()).Mapped());
    EXPECT_FALSE(TMappedFile(-1).Mapped());
}

// Hands out the windows of a mapped file and cuts the file short before the one numbered
// `shrinkBefore` (from 1).
class TShrinkingFile final : public TInputWindows {
public:
    TShrinkingFile(int fd, std::size_t window, std::size_t shrinkBefore, off_t shrinkTo)
        : mapped_(fd, window), fd_(fd), shrinkBefore_(shrinkBefore), shrinkTo_(shrinkTo) {}
    bool Mapped() const { return mapped_.Mapped(); }
    std::size_t WindowSize() const override { return mapped_.WindowSize(); }
    std::string_view Next() override {
        if (++windows_ == shrinkBefore_) {
            EXPECT_EQ(ftruncate(fd_, shrinkTo_), 0);
        }
        return mapped_.Next();
    }
    bool Touch(void (*touch)(void*), void* context) override {
        return mapped_.Touch(touch, context);
    }

private:
    TMappedFile mapped_;
    int fd_;
    std::size_t shrinkBefore_;
    off_t shrinkTo_;
    std::size_t windows_ = 0;
};

int busErrorsSeen = 0;
void CountBusError(int /*signal*/) {
    ++busErrorsSeen;
}

// A file that shrinks while mapped ends the conversion as a failing read does (status
// 2, the same message, the windows before written), however it shrinks: the pages it
// no longer reaches raise SIGBUS when read, and the last page it reaches in part reads
// zeros past its end, which must neither become values nor stop the walk as bad text.
// The handler in place before is back afterwards.
TEST(MappedFile, FileShrinkingWhileMappedIsAReadFailure) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::string hexText;
    while (hexText.size() < 3 * page) {
        hexText += "0A ";
    }
    std::string bytes;
    for (std::size_t i = 0; i < 3 * page; ++i) {
        bytes += static_cast<char>(1 + i % 255); // no zero byte
    }
    struct Row {
        const char* name;
        TTextForm from;
        TTextForm to;
        std::size_t size;
        std::size_t shrinkBefore; // the window
        std::size_t shrinkTo;
        const char* fromFormat = nullptr; // in place of `from`
        const char* toFormat = nullptr;   // in place of `to`
    };
    const Row rows[] = {
        {"to whole pages before the second window", TTextForm::Hex, TTextForm::Dec, 3 * page, 2,
         100},
        {"into the second window's page, bytes", TTextForm::Bytes, TTextForm::Hex, 3 * page, 2,
         page + 10},
        {"into the second window's page, hex text", TTextForm::Hex, TTextForm::Dec, 3 * page, 2,
         page + 10},
        {"by ten bytes within the last page, bytes", TTextForm::Bytes, TTextForm::Hex,
         3 * page - 10, 3, 3 * page - 20},
        {"by ten bytes within the last page, hex text", TTextForm::Hex, TTextForm::Bytes,
         3 * page - 10, 3, 3 * page - 20},
        {"into the second window's page, bytes to a format", TTextForm::Bytes, TTextForm::Hex,
         3 * page, 2, page + 10, nullptr, "xxd-plain"},
        {"into the second window's page, a format to hex text", TTextForm::Hex, TTextForm::Hex,
         3 * page, 2, page + 10, "xxd-plain", nullptr},
    };

    struct sigaction counting {};
    counting.sa_handler = CountBusError;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGBUS, &counting, &before), 0);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text =
            (row.from == TTextForm::Bytes ? bytes : hexText).substr(0, row.size);
        const TScratchFile file(text);
        TShrinkingFile shrinking(file.Fd(), page, row.shrinkBefore,
                                 static_cast<off_t>(row.shrinkTo));
        ASSERT_TRUE(shrinking.Mapped());
        TOutcome r;
        const TWriter write = [&](std::string_view t) {
            r.out.append(t);
            return true;
        };
        TConvertOptions options{row.from, row.to, 0};
        if (row.fromFormat != nullptr) {
            options.fromFormat = formats::FindFormat(row.fromFormat);
        }
        if (row.toFormat != nullptr) {
            options.toFormat = formats::FindFormat(row.toFormat);
        }
        r.status = RunConversion(options, shrinking, write, "in.txt", r.report);
        EXPECT_EQ(r.status, kExitTrouble);
        EXPECT_EQ(r.report,
                  "quorvel-convert: in.txt: cannot read: " + std::string(std::strerror(EIO)));
        // The windows walked whole before the file shrank, and nothing after them: what a
        // read that fails after them gives.
        const std::string walked = text.substr(0, (row.shrinkBefore - 1) * page);
        bool failed = false;
        const TReader readThenFail = [&](char* buffer, std::size_t) -> std::ptrdiff_t {
            if (failed) {
                errno = EIO;
                return -1;
            }
            failed = true;
            std::memcpy(buffer, walked.data(), walked.size());
            return static_cast<std::ptrdiff_t>(walked.size());
        };
        std::string expected;
        std::string report;
        RunConversion(
            options, readThenFail,
            [&](std::string_view t) {
                expected.append(t);
                return true;
            },
            "in.txt", report, walked.size());
        EXPECT_EQ(r.out, expected);
    }

    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, CountBusError);
    EXPECT_EQ(busErrorsSeen, 0);
}

// Input that is read instead of mapped (standard input, a file that mmap refuses) notices
// a regular file that shrinks too: its early end is a failing read, after what was read
// before it, whether the file shrank below what was read or only below its first size.
TEST(FileReader, FileShrinkingWhileReadIsAReadFailure) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        bytes += static_cast<char>(i % 251);
    }
    struct Row {
        off_t shrinkTo; // before the second read; -1: never
        int status;
        std::size_t converted; // bytes
    };
    const Row rows[] = {{-1, kExitOk, 3000}, {1500, kExitTrouble, 1500}, {500, kExitTrouble, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shrinkTo);
        const TScratchFile file(bytes);
        ASSERT_EQ(lseek(file.Fd(), 0, SEEK_SET), 0);
        const TReader read = FileReader(file.Fd());
        int reads = 0;
        const TReader shrinking = [&](char* buffer, std::size_t size) {
            if (++reads == 2 && row.shrinkTo >= 0) {
                EXPECT_EQ(ftruncate(file.Fd(), row.shrinkTo), 0);
            }
            return read(buffer, size);
        };
        TOutcome r;
        const TWriter write = [&](std::string_view t) {
            r.out.append(t);
            return true;
        };
        r.status = RunConversion({TTextForm::Bytes, TTextForm::Hex, 0}, shrinking, write, "in.bin",
                                 r.report, 1000);
        std::string expected =
            Convert(TTextForm::Bytes, TTextForm::Hex, bytes.substr(0, row.converted)).out;
        if (row.status != kExitOk) {
            expected.pop_back(); // the closing line feed
        }
        EXPECT_EQ(r, (TOutcome{expected, row.status,
                               row.status == kExitOk ? ""
                                                     : "quorvel-convert: in.bin: cannot read: " +
                                                           std::string(std::strerror(EIO))}));
    }
}

TEST(ConvertCommand, CommandLine) {
    struct Row {
        std::vector<std::string_view> args;
        std::string_view error; // empty: accepted
        TCommandLine::TAction action = TCommandLine::TAction::Convert;
        TTextForm from = TTextForm::Hex;
        TTextForm to = TTextForm::Dec;
        std::size_t width = 0;
        std::string_view file = "-";
    };
    using A = TCommandLine::TAction;
    const Row rows[] = {
        {{"--from", "hex", "--to", "dec"}, ""},
        {{"--from=bytes", "--to=bin", "--width=16", "f.bin"},
         "",
         A::Convert,
         TTextForm::Bytes,
         TTextForm::Bin,
         16,
         "f.bin"},
        {{"--to", "bytes", "--from", "dec", "-"}, "", A::Convert, TTextForm::Dec, TTextForm::Bytes},
        {{"--from", "bin", "--to", "hex", "--", "-odd"},
         "",
         A::Convert,
         TTextForm::Bin,
         TTextForm::Hex,
         0,
         "-odd"},
        {{"--version", "--bogus"}, "", A::Version},
        {{"--from", "hex", "--help"}, "", A::Help},
        {{}, "missing --from"},
        {{"--from", "hex"}, "missing --to"},
        {{"--from", "hex", "--to", "hex"}, "--from and --to must differ"},
        {{"--from", "oct", "--to", "hex"},
         "invalid --from 'oct': give hex, dec, bin, bytes, auto or a format of --list-formats"},
        {{"--from", "hex", "--to"}, "option '--to' requires an argument"},
        {{"--from", "bytes", "--to", "hex", "--width", "-1"},
         "invalid --width '-1': give a whole number"},
        {{"--from", "bytes", "--to", "hex", "--width", "1000000000"},
         "invalid --width '1000000000': give a whole number up to 999999999"},
        {{"--from", "bytes", "--to", "hex", "--width", "999999999"},
         "",
         A::Convert,
         TTextForm::Bytes,
         TTextForm::Hex,
         999999999},
        {{"--from", "bytes", "--to", "hex", "--width=0000000000016"},
         "",
         A::Convert,
         TTextForm::Bytes,
         TTextForm::Hex,
         16},
        {{"--from", "hex", "--to", "dec", "--width", "4"},
         "--width applies only with --from bytes"},
        {{"--from", "hex", "--to", "dec", "a", "b"}, "extra operand 'b'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"--checksum", "md5,SHA-1"}, "", A::Convert, TTextForm::Bytes, TTextForm::Dec},
        {{"--from", "hex", "--checksum", "md5", "--width", "2"},
         "--width does not apply with --checksum"},
        {{"--checksum", "md5,"},
         "invalid --checksum '': give one or more of CRC-8/SMBUS, "
         "CRC-16/CCITT-FALSE, CRC-16/XMODEM, CRC-16/MODBUS, CRC-16/KERMIT, "
         "CRC-32/ISO-HDLC, CRC-32C, Adler-32, MD5, SHA-1, SHA-256, SHA-512, "
         "separated by commas"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        TCommandLine line;
        EXPECT_EQ(ParseCommandLine(row.args, line), row.error);
        if (row.error.empty()) {
            EXPECT_EQ(line.action, row.action);
        }
        if (row.error.empty() && row.action == A::Convert) {
            EXPECT_EQ(line.options.from, row.from);
            EXPECT_EQ(line.options.to, row.to);
            EXPECT_EQ(line.options.width, row.width);
            EXPECT_EQ(line.file, row.file);
        }
    }
    // The help tells the limit that the message tells.
    EXPECT_NE(HelpText().find("N up to 999999999"), std::string::npos);
}

// Formats in and out, the format found by --from auto among them, whatever the blocks:
// a start of more than the detection reads, cut anywhere.
TEST(ConvertCommand, FormatsInAnyBlocks) {
    std::mt19937 random(3);
    std::string bytes(100'000, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 255);
    }
    std::string hex;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
        hex += ' ';
    }
    for (const formats::TFormat& format : formats::Formats()) {
        if (format.writer == nullptr) {
            continue;
        }
        SCOPED_TRACE(std::string(format.name));
        TConvertOptions toFormat{TTextForm::Hex, TTextForm::Bytes};
        toFormat.toFormat = &format;
        const TOutcome written = ConvertWith(toFormat, hex, 4096);
        ASSERT_EQ(written.status, kExitOk) << written.report;
        TConvertOptions fromFormat{TTextForm::Bytes, TTextForm::Bytes};
        fromFormat.fromFormat = &format;
        TConvertOptions fromAuto{TTextForm::Bytes, TTextForm::Bytes};
        fromAuto.fromAuto = true;
        fromAuto.verbose = true;
        for (std::size_t block : {std::size_t{1000}, std::size_t{65537}, kBlockSize}) {
            const TOutcome read = ConvertWith(fromFormat, written.out, block);
            EXPECT_EQ(read.status, kExitOk) << read.report;
            EXPECT_TRUE(read.out == bytes);
            const TOutcome found = ConvertWith(fromAuto, written.out, block);
            EXPECT_EQ(found.status, kExitOk) << found.report;
            EXPECT_TRUE(found.out == bytes);
            // What od writes, values without offsets, plain hex reads the same: the
            // first of the two in the table is named.
            const std::string name(format.name == "od" ? "xxd-plain" : format.name);
            EXPECT_EQ(found.report.rfind("quorvel-convert: -: found " + name + ": ", 0), 0u)
                << found.report;
        }
    }
}

// ---- The real executable ------------------------------------------------------------

class ConvertExecutable : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-convert-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const char* name : {"in", "out", "err", "bad.txt"}) {
            unlink((dir_ + "/" + name).c_str());
        }
        rmdir(dir_.c_str());
    }

    void WriteFile(const std::string& name, std::string_view text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs quorvel-convert with `args` in the scratch folder, `input` on standard input.
    TOutcome Run(std::vector<std::string> args, std::string_view input = "") {
        WriteFile("in", input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (dir_ + "/in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string program = QUORVEL_CONVERT_PATH;
        std::vector<char*> argv{program.data()};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        TOutcome r;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile("out");
        r.report = ReadFile("err");
        return r;
    }

    std::string dir_;
};

TEST_F(ConvertExecutable, ExitStatusesAndMessages) {
    WriteFile("bad.txt", "01 02\n03 0x\n");
    const std::string bad = dir_ + "/bad.txt";
    const std::string missing = dir_ + "/missing";
    struct Row {
        std::vector<std::string> args;
        std::string_view input;
        int status;
        std::string out;
        std::string err; // the start of standard error
    };
    const Row rows[] = {
        {{"--from", "hex", "--to", "dec"}, "FF 0a\n", 0, "255 010\n", ""},
        {{"--from", "hex", "--to", "dec", "-"}, "", 0, "", ""},
        {{"--from", "bytes", "--to", "hex", "--width", "2"}, "abc", 0, "61 62\n63\n", ""},
        {{"--from", "dec", "--to", "bin"},
         "1 256",
         1,
         "00000001 ",
         "-:1:3: A decimal value cannot exceed 255!\n"},
        {{"--from", "hex", "--to", "bytes", bad},
         "",
         1,
         "\x01\x02\x03",
         bad + ":2:5: Invalid character in the Hex string. Only the characters"},
        {{"--from", "hex", "--to", "dec", missing},
         "",
         2,
         "",
         "quorvel-convert: " + missing + ": cannot open: "},
        {{"--from", "hex", "--to", "dec", dir_},
         "",
         2,
         "",
         "quorvel-convert: " + dir_ + ": cannot read: Is a directory\n"},
        {{"--from", "hex"},
         "",
         2,
         "",
         "quorvel-convert: missing --to\nTry 'quorvel-convert --help' for more information.\n"},
        {{"--from", "auto", "--verbose", "--to", "hex"},
         "00000000: 7f 45  .E\n",
         0,
         "7F 45\n",
         "quorvel-convert: -: found xxd: xxd dump: offsets, 2 values a line, text column\n"},
        {{"--from", "ihex", "--to", "hex"},
         ":0300300002337A1F\n",
         1,
         "",
         "-:1:16: a checksum of 1F where the record gives 1E\n"},
        {{"--from", "auto", "--to", "hex"},
         "hello\n",
         1,
         "",
         "-:1:1: no format reads this text (quorvel-convert --list-formats lists them)\n"},
        {{"--from", "bytes", "--to", "c-array"},
         "AB",
         0,
         "unsigned char data[] = {\n  0x41, 0x42\n};\nunsigned int data_len = 2;\n",
         ""},
        {{"--from", "bytes", "--to", "gdb"},
         "",
         2,
         "",
         "quorvel-convert: invalid --to 'gdb': gdb is read only\n"},
        {{"--checksum", "crc-32/iso-hdlc,SHA-256"},
         "123456789",
         0,
         "CRC-32/ISO-HDLC: CBF43926\n"
         "SHA-256: 15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225\n",
         ""},
        {{"--from", "dec", "--checksum=CRC-16/MODBUS"},
         "049 050 051\n052 053 054 055 056 057",
         0,
         "CRC-16/MODBUS: 4B37\n",
         ""},
        {{"--from", "auto", "--checksum", "CRC-8/SMBUS,Adler-32"},
         "00000000: 3132 3334 3536 3738 39                 123456789\n",
         0,
         "CRC-8/SMBUS: F4\nAdler-32: 091E01DE\n",
         ""},
        {{"--from", "hex", "--checksum", "MD5", bad},
         "",
         1,
         "",
         bad + ":2:5: Invalid character in the Hex string. Only the characters"},
        {{"--checksum", "CRC-32,crc32"},
         "",
         2,
         "",
         "quorvel-convert: invalid --checksum 'crc32': give one or more of CRC-8/SMBUS, "},
        {{"--checksum", "MD5", "--to", "hex"},
         "",
         2,
         "",
         "quorvel-convert: --to does not apply with --checksum\n"},
        {{"--list-formats"}, "", 0, "xxd        reads xxd's dump", ""},
        {{"--help"}, "", 0, "Usage: quorvel-convert --from FORM --to FORM", ""},
        {{"--version"}, "", 0, "quorvel-convert (Quorvel) ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const TOutcome r = Run(row.args, row.input);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out.substr(0, row.out.size()), row.out);
        if (row.status != 0 || row.out.size() < 20) {
            EXPECT_EQ(r.out.size(), row.out.size());
        }
        EXPECT_EQ(r.report.substr(0, row.err.size()), row.err);
        EXPECT_EQ(r.report.empty(), row.err.empty());
        EXPECT_LE(std::count(r.report.begin(), r.report.end(), '\n'), 2);
    }
}

// A named file is mapped and walked in windows, standard input read: the same output
// and the same report, here with a bad character well past the first window.
TEST_F(ConvertExecutable, NamedFileAndStandardInputAgree) {
    std::string text;
    for (int i = 0; text.size() < 3 * kBlockSize / 2; ++i) {
        text += i % 7 == 0 ? "10101010\r\n" : "1 11 00001111 ";
    }
    text += "0101 2 11";
    WriteFile("bad.txt", text);
    const TOutcome piped = Run({"--from", "bin", "--to", "hex"}, text);
    const TOutcome named = Run({"--from", "bin", "--to", "hex", dir_ + "/bad.txt"});
    EXPECT_EQ(piped.status, kExitBadInput);
    EXPECT_EQ(named.status, piped.status);
    EXPECT_EQ(named.out, piped.out);
    EXPECT_EQ(named.report, dir_ + "/bad.txt" + piped.report.substr(1));
    EXPECT_GT(named.out.size(), kBlockSize / 2);
}

// Formats that read the text differently: --from auto does not guess, it lists them.
TEST_F(ConvertExecutable, AutoListsTheFormatsThatReadTheTextDifferently) {
    const TOutcome r = Run({"--from", "auto", "--to", "hex"}, "  65  66\n");
    EXPECT_EQ(r.status, kExitTrouble);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.report, "quorvel-convert: -: formats that read this text differently; give "
                        "--from with one of them:\n"
                        "  xxd-plain: plain hex (xxd -p): 2 values a line\n"
                        "  od: od dump: no offsets, -t u1, 2 values a line\n");
}

// The checksums of a file's bytes, read from xxd's dump of it, against the tools that
// sum the file itself.
TEST_F(ConvertExecutable, ChecksumsOfADumpMatchTheToolsOnTheBytes) {
    std::mt19937 random(6);
    std::string bytes(300'001, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    WriteFile("bad.txt", bytes);
    const std::string file = dir_ + "/bad.txt";
    const std::string dump = dir_ + "/out";
    ASSERT_EQ(std::system(("xxd '" + file + "' > '" + dump + "'").c_str()), 0);
    std::string tools;
    for (const char* tool : {"md5sum", "sha512sum", "rhash --simple --crc32"}) {
        FILE* pipe = popen((std::string(tool) + " '" + file + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        pclose(pipe);
        tools += std::string(line).substr(0, std::string(line).find(' ')) + "\n";
    }
    std::string args = QUORVEL_CONVERT_PATH;
    args += " --from xxd --checksum MD5,SHA-512,CRC-32/ISO-HDLC '" + dump + "'";
    FILE* pipe = popen(args.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string ours;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string_view text = line;
        ours += text.substr(text.find(": ") + 2);
    }
    EXPECT_EQ(pclose(pipe), 0);
    for (char& c : ours) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (char& c : tools) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(ours, tools);
}

} // namespace
} // namespace quorvel::cli
