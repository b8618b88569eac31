// quorvel-convert: the window's conversions and the import's byte dump for scripts.
// The command line, the streaming conversion and its reports, apart from the file
// handling of main.cpp so that tests can drive them with any input and block size.
#pragma once

#include "checksums/Checksums.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::formats {
struct TFormat;
}

namespace quorvel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1; // the input holds what no conversion accepts
inline constexpr int kExitTrouble = 2;  // usage error, unreadable input, failed output

inline constexpr std::string_view kProgram = "quorvel-convert";

// The forms text can take: number text in one of the three bases, or raw bytes.
enum class TTextForm { Hex, Dec, Bin, Bytes };

struct TConvertOptions {
    TTextForm from = TTextForm::Hex;
    TTextForm to = TTextForm::Dec;
    std::size_t width = 0; // values per line from bytes; 0: one line
    // A format of formats/Formats.h in place of `from` or `to`.
    const formats::TFormat* fromFormat = nullptr;
    const formats::TFormat* toFormat = nullptr;
    bool fromAuto = false; // the format that the start of the input is in
    bool verbose = false;  // say on standard error which format was found
};

// The widest line --width takes: nine digits, a billion values less one.
inline constexpr std::size_t kMaxWidth = 999'999'999;

struct TCommandLine {
    enum class TAction { Convert, Help, Version, ListFormats };
    TAction action = TAction::Convert;
    TConvertOptions options;
    // With checksums asked for, their values of the input's bytes are written in
    // place of a conversion (RunChecksums).
    std::vector<checksums::TChecksum> checksums;
    std::string file = "-"; // "-": standard input
};

// Reads the arguments after the program's name. Returns an empty text when they are
// good, else the message of the usage error (without the program's name).
std::string ParseCommandLine(const std::vector<std::string_view>& args, TCommandLine& line);

std::string HelpText();
// The formats' names, what each reads and what it writes, one a line.
std::string FormatsText();
std::string VersionText(std::string_view version);

// Reads up to `size` bytes into `buffer`: the count, 0 at the end, or -1 with errno set.
using TReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
// Writes all of `text`; false with errno set when that fails.
using TWriter = std::function<bool(std::string_view text)>;

inline constexpr std::size_t kBlockSize = 1 << 20;

// Converts what `read` gives, block by block, and hands the output to `write`. Returns
// the exit status; `report` gets the line for standard error when it is not 0. The
// input is called `inputName` in reports. Memory stays the same whatever the input.
// Bytes to bytes, which has no base to write in, is refused with status 2.
int RunConversion(const TConvertOptions& options, const TReader& read, const TWriter& write,
                  std::string_view inputName, std::string& report,
                  std::size_t blockSize = kBlockSize);

// The input in place, window by window, as a mapped file hands it out: the conversion
// walks each window where it lies instead of copying it into a buffer first.
class TInputWindows {
public:
    virtual ~TInputWindows() = default;
    // The most characters one window holds.
    virtual std::size_t WindowSize() const = 0;
    // The next window, empty at the end. Its characters are not read here.
    virtual std::string_view Next() = 0;
    // Calls `touch(context)`, which reads the window that Next handed out last. Returns
    // false with errno set when that window turned out unreadable or no longer wholly
    // in the input (the file shrank under it); what `touch` made is then not to be used:
    // it may be cut short or hold bytes read past the input's end.
    virtual bool Touch(void (*touch)(void*), void* context) = 0;
};

// The same conversion over windows in place; reports as with a reader, a window that
// cannot be read like a failing read.
int RunConversion(const TConvertOptions& options, TInputWindows& input, const TWriter& write,
                  std::string_view inputName, std::string& report);

// Writes the checksums `asked` of the bytes the input stands for, read as `options`
// say (their `to` and `width` unused), one "NAME: VALUE" line each, once the whole
// input is read. Statuses and reports as RunConversion's; at bad input nothing is
// written, since the values would be of part of the input.
int RunChecksums(const TConvertOptions& options, std::span<const checksums::TChecksum> asked,
                 const TReader& read, const TWriter& write, std::string_view inputName,
                 std::string& report, std::size_t blockSize = kBlockSize);
int RunChecksums(const TConvertOptions& options, std::span<const checksums::TChecksum> asked,
                 TInputWindows& input, const TWriter& write, std::string_view inputName,
                 std::string& report);

} // namespace quorvel::cli
