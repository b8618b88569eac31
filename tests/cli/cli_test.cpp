// quorvel-convert: the shared table of conversions, the byte dump, round trips, error
// positions, block boundaries anywhere, the command line and the exit statuses.
#include "cli/ConvertCommand.h"
#include "cli/MappedFile.h"
#include "engine/ConversionWalk.h"
#include "engine/ImportEngine.h"
#include "tests/cases/ConversionCases.h"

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

// Runs the conversion over `input` handed out in blocks of `blockSize` bytes.
TOutcome Convert(TForm from, TForm to, std::string_view input, std::size_t blockSize = kBlockSize,
                 std::size_t width = 0) {
    TOutcome r;
    std::size_t at = 0;
    const TReader read = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        const std::size_t n = std::min(size, input.size() - at);
        std::memcpy(buffer, input.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    const TWriter write = [&](std::string_view text) {
        r.out.append(text);
        return true;
    };
    r.status = RunConversion({from, to, width}, read, write, "-", r.report, blockSize);
    return r;
}

TForm FormOf(TBaseKind kind) {
    return kind == TBaseKind::bkHex   ? TForm::Hex
           : kind == TBaseKind::bkDec ? TForm::Dec
                                      : TForm::Bin;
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
        TForm from;
        std::string_view input;
        std::string_view report; // after "-:"
    };
    const Row rows[] = {
        {"LF", TForm::Hex, "00\n11\n2Z", "3:2"},
        {"lone CR", TForm::Hex, "00\r11\r  Z", "3:3"},
        {"CR LF and LF CR", TForm::Dec, "1\r\n\n\r2 x", "4:3"},
        {"CR CR LF", TForm::Bin, "1\r\r\n1 1 G", "3:5"},
        {"above 255 across lines", TForm::Dec, "1\n\r\n20 999", "3:4"},
        {"on the first column", TForm::Dec, "1\r\n\r\n-1", "3:1"},
        {"byte E4 counts as one", TForm::Hex, "\xE4", "1:1"},
        {"after a long line", TForm::Bin, "1 1 1 1 1 1 1 1 1 1\r\nx", "2:1"},
        {"CR LF across sixteen characters", TForm::Hex,
         "00 11 22 33 44 \r\n55 66 77 88 99 AA BB\r\r\n\nZ", "5:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::size_t block : kTinyBlocks) {
            SCOPED_TRACE(block);
            const TOutcome r = Convert(row.from, TForm::Bytes, row.input, block);
            EXPECT_EQ(r.status, kExitBadInput);
            EXPECT_EQ(r.report.substr(0, r.report.find(": ")), "-:" + std::string(row.report));
        }
    }
}

// Each byte one value of fixed width, single spaces, a line feed at the end; --width
// breaks lines after every N values, with no space before the break.
TEST(ConvertCommand, ByteDump) {
    struct Row {
        TForm to;
        std::size_t width;
        std::string_view bytes;
        std::string_view text;
    };
    const Row rows[] = {
        {TForm::Hex, 0, "", ""},
        {TForm::Hex, 0, std::string_view("\x4D\x5A\x00\xFF", 4), "4D 5A 00 FF\n"},
        {TForm::Dec, 0, "\x01\x7F\xFF", "001 127 255\n"},
        {TForm::Bin, 0, "\x80\x05", "10000000 00000101\n"},
        {TForm::Hex, 2, "abcde", "61 62\n63 64\n65\n"},
        {TForm::Dec, 3, "abc", "097 098 099\n"},
        {TForm::Bin, 1, "ab", "01100001\n01100010\n"},
        {TForm::Hex, 4, "a", "61\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        for (const std::size_t block : kTinyBlocks) {
            EXPECT_EQ(Convert(TForm::Bytes, row.to, row.bytes, block, row.width),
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
    EXPECT_EQ(Convert(TForm::Bytes, TForm::Hex, bytes, 4096).out, ImportedText(bytes, true) + "\n");
}

// bytes -> X -> bytes gives back every byte value, whatever the layout and blocks.
TEST(ConvertCommand, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int v = 0; v < 256; ++v) {
        bytes += static_cast<char>(v);
    }
    std::string reversed(bytes.rbegin(), bytes.rend());
    for (const std::string& input : {bytes, reversed}) {
        for (const TForm base : {TForm::Hex, TForm::Dec, TForm::Bin}) {
            for (const std::size_t width : {0U, 1U, 7U, 16U}) {
                const TOutcome text = Convert(TForm::Bytes, base, input, kBlockSize, width);
                for (const std::size_t block : kTinyBlocks) {
                    EXPECT_EQ(Convert(base, TForm::Bytes, text.out, block),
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
        for (const TForm to : {TForm::Hex, TForm::Dec, TForm::Bin, TForm::Bytes}) {
            if (to == FormOf(from)) {
                continue;
            }
            const TOutcome whole = Convert(FormOf(from), to, text);
            const std::size_t block = 1 + random() % 4;
            EXPECT_EQ(Convert(FormOf(from), to, text, block), whole) << "block " << block;
            EXPECT_EQ(whole.status,
                      window.stop == TConversionStop::Completed ? kExitOk : kExitBadInput);
            if (to == TForm::Bytes) {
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
        const TForm to = static_cast<TForm>(random() % 3);
        const std::size_t width = random() % 5;
        EXPECT_EQ(Convert(TForm::Bytes, to, bytes, 1 + random() % 4, width),
                  Convert(TForm::Bytes, to, bytes, kBlockSize, width));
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
            for (const TForm to : {TForm::Hex, TForm::Dec, TForm::Bytes}) {
                EXPECT_EQ(Convert(TForm::Bin, to, text), Convert(TForm::Bin, to, text, 1));
            }
            const TConversionResult window = BaseInfo(TBaseKind::bkBin).convert(text);
            EXPECT_EQ(Convert(TForm::Bin, TForm::Hex, text).out, window.first);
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
    EXPECT_EQ(RunConversion({TForm::Hex, TForm::Dec, 0}, failSecond, collect, "in.txt", report),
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
    EXPECT_EQ(RunConversion({TForm::Bytes, TForm::Hex, 0}, one, full, "-", report), kExitTrouble);
    EXPECT_EQ(report, "quorvel-convert: write error: " + std::string(std::strerror(ENOSPC)));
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
TOutcome ConvertWindows(TForm from, TForm to, TInputWindows& input) {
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
        TForm from;
        TForm to;
        std::string_view text;
    };
    const Row rows[] = {
        {TForm::Bin, TForm::Hex, "00000001 11111111\r\n10 101 0101\r\n1111 x 0"},
        {TForm::Dec, TForm::Bin, "1 22 255\r\n\r\n007 99 3\r\n1"},
        {TForm::Dec, TForm::Hex, "1 2\r\n3 256 4"},
        {TForm::Hex, TForm::Dec, "0 1 ff\r\nAB c d\r\n\r\n12 3G 45"},
        {TForm::Hex, TForm::Bytes, "41 42\r\n4 3 44"},
        {TForm::Bytes, TForm::Hex, std::string_view("\x00\xFF\r\nab", 6)},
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

// Hands out the windows of a mapped file and cuts the file short before the second.
class TShrinkingFile final : public TInputWindows {
public:
    TShrinkingFile(int fd, std::size_t window, off_t shrinkTo)
        : mapped_(fd, window), fd_(fd), shrinkTo_(shrinkTo) {}
    bool Mapped() const { return mapped_.Mapped(); }
    std::size_t WindowSize() const override { return mapped_.WindowSize(); }
    std::string_view Next() override {
        if (++windows_ == 2) {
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
    off_t shrinkTo_;
    int windows_ = 0;
};

int busErrorsSeen = 0;
void CountBusError(int /*signal*/) {
    ++busErrorsSeen;
}

// A file that shrinks while mapped: the pages it no longer reaches raise SIGBUS when
// read, which ends the conversion as a failing read does (status 2, the same message,
// what came before written), and the handler in place before is back afterwards.
TEST(MappedFile, FileShrinkingWhileMappedIsAReadFailure) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::string text;
    while (text.size() < 3 * page) {
        text += "0A ";
    }
    text.resize(3 * page);
    const TScratchFile file(text);
    TShrinkingFile shrinking(file.Fd(), page, 100);
    ASSERT_TRUE(shrinking.Mapped());

    struct sigaction counting {};
    counting.sa_handler = CountBusError;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGBUS, &counting, &before), 0);

    TOutcome r;
    const TWriter write = [&](std::string_view t) {
        r.out.append(t);
        return true;
    };
    r.status = RunConversion({TForm::Hex, TForm::Dec, 0}, shrinking, write, "in.txt", r.report);
    EXPECT_EQ(r.status, kExitTrouble);
    EXPECT_EQ(r.report, "quorvel-convert: in.txt: cannot read: " + std::string(std::strerror(EIO)));
    // The first window, walked whole before the file shrank, and nothing after it.
    EXPECT_EQ(r.out, Convert(TForm::Hex, TForm::Dec, text.substr(0, page)).out);

    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, CountBusError);
    EXPECT_EQ(busErrorsSeen, 0);
}

TEST(ConvertCommand, CommandLine) {
    struct Row {
        std::vector<std::string_view> args;
        std::string_view error; // empty: accepted
        TCommandLine::TAction action = TCommandLine::TAction::Convert;
        TForm from = TForm::Hex;
        TForm to = TForm::Dec;
        std::size_t width = 0;
        std::string_view file = "-";
    };
    using A = TCommandLine::TAction;
    const Row rows[] = {
        {{"--from", "hex", "--to", "dec"}, ""},
        {{"--from=bytes", "--to=bin", "--width=16", "f.bin"},
         "",
         A::Convert,
         TForm::Bytes,
         TForm::Bin,
         16,
         "f.bin"},
        {{"--to", "bytes", "--from", "dec", "-"}, "", A::Convert, TForm::Dec, TForm::Bytes},
        {{"--from", "bin", "--to", "hex", "--", "-odd"},
         "",
         A::Convert,
         TForm::Bin,
         TForm::Hex,
         0,
         "-odd"},
        {{"--version", "--bogus"}, "", A::Version},
        {{"--from", "hex", "--help"}, "", A::Help},
        {{}, "missing --from"},
        {{"--from", "hex"}, "missing --to"},
        {{"--from", "hex", "--to", "hex"}, "--from and --to must differ"},
        {{"--from", "oct", "--to", "hex"}, "invalid --from 'oct': give hex, dec, bin or bytes"},
        {{"--from", "hex", "--to"}, "option '--to' requires an argument"},
        {{"--from", "bytes", "--to", "hex", "--width", "-1"},
         "invalid --width '-1': give a whole number"},
        {{"--from", "hex", "--to", "dec", "--width", "4"},
         "--width applies only with --from bytes"},
        {{"--from", "hex", "--to", "dec", "a", "b"}, "extra operand 'b'"},
        {{"-x"}, "unrecognized option '-x'"},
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

} // namespace
} // namespace quorvel::cli
