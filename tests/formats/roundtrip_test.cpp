// Exact round trips against the standard tools: what a tool writes of random bytes
// reads back to the same bytes, fed in blocks of every kind; what Quorvel writes, the
// tool turns back into the same bytes, or writes itself character for character.
#include "formats/Readers.h"
#include "tests/formats/FormatTools.h"
#include "tests/support/ToolPrograms.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::formats::test {
namespace {

using quorvel::test::kCArrayProgram;
using quorvel::test::kCStringProgram;

// Sizes of random input: one byte, odd lengths, all 256 values, line and block edges.
const std::vector<std::size_t> kSizes = {1, 2, 3, 7, 16, 17, 255, 256, 4097, 65537};
constexpr std::size_t kBig = 1 << 20;

// Zeros with a few bytes between them: tools that squeeze repeated lines write '*'.
std::string Runs() {
    std::string bytes(1000, '\0');
    bytes += RandomBytes(17, 9);
    bytes.append(4096 + 32, '\0');
    bytes += "end";
    return bytes;
}

struct TToolCase {
    const char* format;
    const char* command;
    std::size_t skip = 0; // bytes the tool leaves out at the start
    bool big = false;     // also 1 MiB
    bool runs = true;     // also the zeros of Runs()
    // The fewest bytes: a dump of little-endian groups tells its byte order only by a
    // text column that shows a byte of it.
    std::size_t from = 1;
};

const TToolCase kToolCases[] = {
    {"xxd", "xxd", 0, true},
    {"xxd", "xxd -g1"},
    {"xxd", "xxd -g4 -u"},
    {"xxd", "xxd -g8 -c 32"},
    {"xxd", "xxd -g3 -c 7"},
    {"xxd", "xxd -g0 -c 9"},
    {"xxd", "xxd -c 256 -g1"},
    {"xxd", "xxd -e", 0, false, false, 16},
    {"xxd", "xxd -e -g8 -c 24", 0, false, false, 16},
    {"xxd", "xxd -e -g2 -c 6", 0, false, false, 16},
    {"xxd", "xxd -s 5 -c 12", 5},
    {"xxd-plain", "xxd -p", 0, true},
    {"xxd-plain", "xxd -p -c 7"},
    {"xxd-plain", "xxd -p -c 256 -u"},
    {"xxd-bits", "xxd -b"},
    {"xxd-bits", "xxd -b -c 3"},
    {"hexdump", "hexdump -C", 0, true},
    {"hexdump", "hd"},
    {"hexdump", "hexdump -C -s 3", 3},
    {"hexdump", "hexdump -C -v"},
    {"od", "od -Ax -tx1", 0, true},
    {"od", "od -tx1"},
    {"od", "od -Ad -tx1 -w8"},
    {"od", "od -Ao -to1"},
    {"od", "od -Ad -tu1"},
    {"od", "od -Ax -td1 -w5"},
    {"od", "od -An -tx1 -v", 0, false, false},
    {"od", "od -An -tu1 -v -w7", 0, false, false},
    {"od", "od -Ax -tx1 -j 3", 3, false, true, 4},
    {"od", "od -tx1 -v"},
    {"c-array", "cp \"$IN\" bytes && xxd -i bytes", 0, true},
    {"c-array", "cp \"$IN\" bytes && xxd -i -c 5 bytes"},
    {"escaped", "python3 -c 'import sys; print(repr(sys.stdin.buffer.read()))'", 0, true},
    {"base64", "base64", 0, true},
    {"base64", "base64 -w 0"},
    {"base64", "base64 -w 7"},
    {"base64", "base64 -w 0 | tr -d ="},
    {"base64", "basenc --base64url"},
    {"ihex", "srec_cat - -binary -o - -intel", 0, true},
    {"ihex", "srec_cat - -binary -o - -intel -output_block_size=32"},
    {"ihex", "srec_cat - -binary -offset 0x12340 -o - -intel"},
    {"srec", "srec_cat - -binary -o - -motorola", 0, true},
    {"srec", "srec_cat - -binary -offset 0x1234567 -o - -motorola"},
    {"srec", "srec_cat - -binary -o - -motorola -address-length=4"},
};

TEST(FormatsRoundTrip, ToolOutputReadsBackInAnyBlocks) {
    for (const TToolCase& c : kToolCases) {
        const TFormat* format = FindFormat(c.format);
        ASSERT_NE(format, nullptr) << c.format;
        std::vector<std::string> inputs;
        for (std::size_t size : kSizes) {
            if (size >= c.from) {
                inputs.push_back(RandomBytes(size, static_cast<std::uint32_t>(size)));
            }
        }
        if (c.big) {
            inputs.push_back(RandomBytes(kBig, 5));
        }
        if (c.runs) {
            inputs.push_back(Runs());
        }
        for (const std::string& bytes : inputs) {
            SCOPED_TRACE(std::string(c.command) + " of " + std::to_string(bytes.size()) + " bytes");
            std::string text;
            ASSERT_TRUE(RunTool(c.command, bytes, text)) << "the tool failed (is it installed?)";
            const std::string expected = bytes.substr(std::min(c.skip, bytes.size()));
            for (std::size_t block : {std::size_t{0}, text.size()}) {
                const TReadResult read = ReadFormat(*format, text, block);
                ASSERT_TRUE(read.good)
                    << read.error.line << ":" << read.error.column << ": " << read.error.reason;
                ASSERT_EQ(read.bytes, expected);
            }
            if (text.size() <= 20000) {
                const TReadResult read = ReadFormat(*format, text, 1);
                ASSERT_TRUE(read.good) << read.error.reason;
                ASSERT_EQ(read.bytes, expected);
            }
        }
    }
}

struct TWriterCase {
    const char* name;
    std::unique_ptr<TDumpWriter> (*writer)();
    const char* same;    // the tool that writes the same text of the bytes, or nullptr
    const char* reverse; // the tool that reads the text back into bytes, or nullptr
};

const TWriterCase kWriterCases[] = {
    {"xxd", MakeXxdWriter, "xxd -g1", "xxd -r"},
    {"xxd-plain", MakeXxdPlainWriter, "xxd -p", "xxd -r -p"},
    // xxd cannot reverse its bits: the bits alone go through Quorvel's bin conversion.
    {"xxd-bits", MakeXxdBitsWriter, "xxd -b",
     "cut -c 11-63 | '" QUORVEL_CONVERT_PATH "' --from bin --to bytes"},
    {"hexdump", MakeHexdumpWriter, "hexdump -C", nullptr},
    {"od", MakeOdWriter, "od -An -tx1 -v", nullptr},
    {"c-array", [] { return MakeCArrayWriter("bytes"); }, "cp \"$IN\" bytes && xxd -i bytes",
     nullptr},
    {"c-array", [] { return MakeCArrayWriter(); }, nullptr, kCArrayProgram},
    {"escaped", [] { return MakeEscapedWriter(); }, nullptr, kCStringProgram},
    {"escaped-python", [] { return MakeEscapedWriter(true); }, nullptr,
     "python3 -c 'import sys; sys.stdout.buffer.write(eval(sys.stdin.read()))'"},
    {"base64", MakeBase64Writer, "base64", "base64 -d"},
    {"ihex", MakeIhexWriter, nullptr, "srec_cat - -intel -o - -binary"},
    {"srec", MakeSrecWriter, nullptr, "srec_cat - -motorola -o - -binary"},
};

TEST(FormatsRoundTrip, WhatQuorvelWritesTheToolReadsBack) {
    std::vector<std::string> inputs;
    for (std::size_t size : kSizes) {
        inputs.push_back(RandomBytes(size, static_cast<std::uint32_t>(size) + 100));
    }
    inputs.push_back(Runs());
    for (const TWriterCase& c : kWriterCases) {
        for (std::size_t n = 0; n < inputs.size() + 1; ++n) {
            // 1 MiB for the cheap tools only.
            const bool cheap = c.reverse == nullptr ||
                               std::string_view(c.reverse).find("gcc") == std::string_view::npos;
            if (n == inputs.size() && !cheap) {
                continue;
            }
            const std::string bytes = n < inputs.size() ? inputs[n] : RandomBytes(kBig, 6);
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(bytes.size()) + " bytes");
            const std::string text = WriteFormat(c.writer(), bytes);
            std::string out;
            if (c.same != nullptr) {
                ASSERT_TRUE(RunTool(c.same, bytes, out)) << "the tool failed (is it installed?)";
                ASSERT_EQ(text, out);
            }
            if (c.reverse != nullptr) {
                ASSERT_TRUE(RunTool(c.reverse, text, out)) << "the tool failed (is it installed?)";
                ASSERT_EQ(out, bytes);
            }
            // And Quorvel reads it back, when it reads the format.
            if (const TFormat* format = FindFormat(c.name)) {
                const TReadResult read = ReadFormat(*format, text, 0);
                ASSERT_TRUE(read.good) << read.error.reason;
                ASSERT_EQ(read.bytes, bytes);
            }
        }
    }
}

// gdb's x command on the bytes of a program's array, in each of its byte forms.
TEST(FormatsRoundTrip, GdbExamineReadsBack) {
    const TFormat* format = FindFormat("gdb");
    ASSERT_NE(format, nullptr);
    for (const char* letter : {"x", "d", "u", "t"}) {
        for (std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{256}}) {
            const std::string bytes = RandomBytes(size, 77);
            SCOPED_TRACE(std::string("x/") + letter + "b of " + std::to_string(size) + " bytes");
            const std::string program =
                WriteFormat(MakeCArrayWriter(), bytes) + "int main(void) { return data[0]; }\n";
            const std::string command = "cat > g.c && gcc -g -o g g.c && gdb -batch -nx -ex 'x/" +
                                        std::to_string(size) + letter + "b data' ./g";
            std::string text;
            ASSERT_TRUE(RunTool(command, program, text)) << "gdb or gcc failed (installed?)";
            const TReadResult read = ReadFormat(*format, text, 0);
            ASSERT_TRUE(read.good)
                << read.error.line << ":" << read.error.column << ": " << read.error.reason << "\n"
                << text.substr(0, 300);
            ASSERT_EQ(read.bytes, bytes);
        }
    }
}

} // namespace
} // namespace quorvel::formats::test
