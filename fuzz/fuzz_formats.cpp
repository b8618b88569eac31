// The formats' readers on any input: the first byte picks the format, the second the
// blocks it is fed in. Whatever the blocks, the same bytes or the same error; an error
// located within the input; bytes read, written back and read again, the same bytes.
// Detection runs on the input as well.
#include "formats/Formats.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quorvel::formats;
using quorvel::fuzz::Require;

namespace {

struct TRead {
    bool good = false;
    std::string bytes;
    TDumpError error;
};

// Feeds `text` in blocks of sizes drawn from `seed` (0: all at once).
TRead Read(const TFormat& format, std::string_view text, unsigned seed) {
    TRead r;
    const std::unique_ptr<TDumpReader> reader = format.reader();
    std::uint32_t state = seed;
    bool good = true;
    while (good && !text.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t size = seed == 0 ? text.size() : 1 + (state >> 16) % (seed % 64 + 1);
        good = reader->Feed(text.substr(0, size), r.bytes);
        text.remove_prefix(std::min(size, text.size()));
    }
    r.good = good && reader->Finish(r.bytes);
    r.error = reader->Error();
    return r;
}

// Whether line:column stands within `text`, or just after its end.
bool Within(std::string_view text, const TDumpError& error) {
    if (error.line == 0 || error.column == 0 || error.reason.empty()) {
        return false;
    }
    std::uint64_t line = 1;
    std::size_t start = 0;
    while (line < error.line) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return line + 1 == error.line && error.column == 1;
        }
        start = end + 1;
        ++line;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    return error.column <= end - start + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto formats = Formats();
    const TFormat& format = formats[data[0] % formats.size()];
    const unsigned seed = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    const TRead whole = Read(format, text, 0);
    const TRead blocks = Read(format, text, seed + 1);
    Require(whole.good == blocks.good && whole.bytes == blocks.bytes);
    if (!whole.good) {
        Require(blocks.error.line == whole.error.line &&
                blocks.error.column == whole.error.column &&
                blocks.error.reason == whole.error.reason);
        Require(Within(text, whole.error));
    } else if (format.writer != nullptr) {
        const std::unique_ptr<TDumpWriter> writer = format.writer();
        std::string written;
        writer->Feed(reinterpret_cast<const unsigned char*>(whole.bytes.data()), whole.bytes.size(),
                     written);
        writer->Finish(written);
        const TRead again = Read(format, written, seed + 1);
        Require(again.good && again.bytes == whole.bytes);
    }
    for (const TCandidate& candidate : Detect(text, size % 2 == 0)) {
        Require(candidate.format != nullptr && !candidate.found.empty());
    }
    return 0;
}
