// quorvel-convert's conversion over text held in memory, for the command line's tests
// and its fuzz target: header only, so that either needs no more than the command's
// library.
#pragma once

#include "cli/ConvertCommand.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel::test {

// Runs the conversion over `input`, read in blocks of `blockSize` bytes and called
// `inputName` in reports; appends what it writes to `out`. Returns the exit status.
inline int ConvertText(const cli::TConvertOptions& options, std::string_view input,
                       std::string_view inputName, std::size_t blockSize, std::string& out,
                       std::string& report) {
    std::size_t at = 0;
    const cli::TReader read = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        const std::size_t n = std::min(size, input.size() - at);
        std::memcpy(buffer, input.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    const cli::TWriter write = [&](std::string_view text) {
        out.append(text);
        return true;
    };
    return cli::RunConversion(options, read, write, inputName, report, blockSize);
}

} // namespace quorvel::test
