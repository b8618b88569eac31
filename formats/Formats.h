// The formats by name, in one table: what each reads and writes. The command line's
// --from, --to and --list-formats and the window's menus take their names from it.
#pragma once

#include "formats/Dump.h"

#include <span>
#include <vector>

namespace quorvel::formats {

struct TFormat {
    std::string_view name;
    std::string_view reads;
    std::string_view writes; // empty: the format is read only
    std::unique_ptr<TDumpReader> (*reader)();
    std::unique_ptr<TDumpWriter> (*writer)(); // nullptr: read only
};

std::span<const TFormat> Formats();
// nullptr for a name that is none of them.
const TFormat* FindFormat(std::string_view name);

// How much of a text detection reads.
inline constexpr std::size_t kDetectSize = 64 << 10;

struct TCandidate {
    const TFormat* format;
    std::string found; // what the text looks like, in words
};

// The formats that read `head`, the start of a text (`whole`: all of it). A text with
// marks of a format (offsets, records) goes to the formats that read those marks; of
// formats that read the same bytes from it the first in the table stands for them.
// More than one candidate: they read the text differently, and the caller asks which.
std::vector<TCandidate> Detect(std::string_view head, bool whole);

} // namespace quorvel::formats
