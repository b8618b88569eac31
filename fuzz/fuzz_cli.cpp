// quorvel-convert's streaming conversion over any input handed out in blocks of any
// size: the same status, output and report whatever the blocks; a stop located within
// the input; a completed conversion between bases writing what the window's
// whole-text conversion writes.
#include "cli/ConvertCommand.h"
#include "engine/Conversion.h"
#include "fuzz/Require.h"
#include "tests/support/ConvertText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quorvel;
using quorvel::fuzz::Require;
using namespace quorvel::cli;

namespace {

constexpr TTextForm kForms[] = {TTextForm::Hex, TTextForm::Dec, TTextForm::Bin, TTextForm::Bytes};

// The defaulted comparison covers all three fields, so two runs agree only when status, output and
// report text all match.
struct TOutcome {
    int status = -1;
    std::string out;
    std::string report;
    bool operator==(const TOutcome&) const = default;
};

TOutcome Run(const TConvertOptions& options, std::string_view input, std::size_t block) {
    TOutcome r;
    r.status = test::ConvertText(options, input, "in", block, r.out, r.report);
    return r;
}

// The line and column of a report "in:LINE:COL: reason".
bool Located(const std::string& report, std::size_t& line, std::size_t& column) {
    if (report.rfind("in:", 0) != 0) {
        return false;
    }
    // The 3 skips "in:". Each parse leaves `end` at the first character it did not use, which must
    // be the colon closing that number.
    char* end = nullptr;
    line = std::strtoull(report.c_str() + 3, &end, 10);
    if (*end != ':') {
        return false;
    }
    column = std::strtoull(end + 1, &end, 10);
    // strtoull gives 0 when it finds no digits, so asking for at least 1 also rejects an empty
    // number, as in "in::4:".
    return *end == ':' && line >= 1 && column >= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    TConvertOptions options;
    // The first byte holds three choices: bits 0-1 the source, bits 2-3 the target, and the high
    // four bits the width, which becomes 0 when they are a multiple of 4. So 0x54 gives Hex to Dec
    // with width 5.
    options.from = kForms[data[0] % 4];
    options.to = kForms[(data[0] >> 2) % 4];
    options.width = (data[0] >> 4) % 4 == 0 ? 0 : (data[0] >> 4);
    // Blocks of 1 to 17 bytes, so that digits and line ends get split between blocks.
    const std::size_t block = 1 + data[1] % 17;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    if (options.from == TTextForm::Bytes && options.to == TTextForm::Bytes) {
        // Bytes to Bytes must be refused with kExitTrouble, a status that fails the check on every
        // other pair.
        Require(Run(options, input, block).status == kExitTrouble);
        return 0;
    }
    const TOutcome whole = Run(options, input, kBlockSize);
    Require(Run(options, input, block) == whole);
    Require(whole.status == kExitOk || whole.status == kExitBadInput);
    if (whole.status == kExitBadInput) {
        std::size_t line = 0;
        std::size_t column = 0;
        Require(Located(whole.report, line, column));
        // An upper bound, not an exact count: "\r\n" adds two here, so "1\r\nG" allows lines up to
        // 3.
        Require(line <= 1 + static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) +
                            static_cast<std::size_t>(std::count(input.begin(), input.end(), '\r')));
        // With the column at least 1, this also means that empty input can't be reported as bad.
        Require(column <= input.size());
    } else if (options.from != TTextForm::Bytes && options.to != TTextForm::Bytes &&
               options.from != options.to && options.width == 0) {
        const TConversionResult expected = options.from == TTextForm::Hex   ? ConvertHexText(input)
                                           : options.from == TTextForm::Dec ? ConvertDecText(input)
                                                                            : ConvertBinText(input);
        // `first` holds Dec for a Hex source and Hex for the other two; `second` holds the
        // remaining base, such as Dec for Bin.
        const bool first = (options.from == TTextForm::Hex && options.to == TTextForm::Dec) ||
                           (options.from != TTextForm::Hex && options.to == TTextForm::Hex);
        Require(whole.out == (first ? expected.first : expected.second));
    }
    return 0;
}
