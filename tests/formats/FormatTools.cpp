/*
 * Feeds text to a format's reader and bytes to its writer piece by piece, so that state has to
 * survive from one block to the next, and runs shell commands to compare with. Readers and writers
 * append to a string that the caller gets back, while commands exchange their data through two
 * files in a temporary directory.
 */
#include "tests/formats/FormatTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace quorvel::formats::test {

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(size == 256 ? i : random() & 255);
    }
    if (size == 256) {
        std::shuffle(bytes.begin(), bytes.end(), random);
    }
    return bytes;
}

TReadResult ReadFormat(const TFormat& format, const std::string& text, std::size_t block,
                       std::uint32_t seed) {
    std::mt19937 random(seed);
    TReadResult result;
    const std::unique_ptr<TDumpReader> reader = format.reader();
    std::size_t at = 0;
    bool good = true;
    while (good && at < text.size()) {
        const std::size_t size = block != 0 ? block : 1 + random() % 4096;
        good = reader->Feed(std::string_view(text).substr(at, size), result.bytes);
        at += size;
    }
    // Finish runs only if every Feed succeeded, so after a failed block the error reported is the
    // one Feed left.
    result.good = good && reader->Finish(result.bytes);
    result.error = reader->Error();
    return result;
}

std::string WriteFormat(std::unique_ptr<TDumpWriter> writer, const std::string& bytes) {
    std::string text;
    // In blocks of 1000 bytes, so that the writer's state carries over.
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
        const std::string_view part = std::string_view(bytes).substr(at, 1000);
        writer->Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size(), text);
    }
    writer->Finish(text);
    return text;
}

namespace {

std::string TempDir() {
    // Being static, the directory is made once per process, and each later command overwrites the
    // same two files.
    static const std::string dir = [] {
        std::string pattern = ::testing::TempDir() + "quorvel-formats-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

} // namespace

bool RunTool(const std::string& command, const std::string& input, std::string& output) {
    const std::string dir = TempDir();
    const std::string in = dir + "/in";
    const std::string out = dir + "/out";
    // The unnamed stream is closed at the end of this statement, so the input is written out
    // before the shell opens it.
    std::ofstream(in, std::ios::binary) << input;
    const std::string line = "cd '" + dir + "' && IN='" + in + "' && (" + command + ") < '" + in +
                             "' > '" + out + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    std::ifstream file(out, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    output = text.str();
    return status == 0;
}

} // namespace quorvel::formats::test
