// What the format tests share: random bytes, a format read in blocks of varied size,
// written in one go, and the standard tools run on files.
#pragma once

#include "formats/Formats.h"

#include <cstdint>
#include <string>

namespace quorvel::formats::test {

// `size` random bytes from `seed`; 256 of them hold every value once.
std::string RandomBytes(std::size_t size, std::uint32_t seed);

struct TReadResult {
    bool good = false;
    std::string bytes;
    TDumpError error;
};

// Reads `text` fed in blocks: 0 random sizes from 1 to 4096 (seeded), else all of
// that size.
TReadResult ReadFormat(const TFormat& format, const std::string& text, std::size_t block,
                       std::uint32_t seed = 1);
std::string WriteFormat(std::unique_ptr<TDumpWriter> writer, const std::string& bytes);

// Runs `command` through the shell with `input` on its standard input (as the file
// $IN as well); the standard output, and whether it exited 0.
bool RunTool(const std::string& command, const std::string& input, std::string& output);

} // namespace quorvel::formats::test
