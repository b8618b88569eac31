// Byte values as number text, the way the import shows a binary file: each byte one
// value of fixed width (two upper-case hex digits, three decimal or eight binary
// digits), single spaces between values, a line feed at the end. Resumable: bytes
// may come in blocks of any size. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"

#include <cstddef>

namespace quorvel {

class TByteDump {
public:
    // `width` values a line, or one line for all when it is 0.
    TByteDump(TBaseKind base, std::size_t width);

    // The room that Feed needs for `count` bytes, Finish included.
    std::size_t MaxOutput(std::size_t count) const;

    // Writes the values of `count` bytes at `out`, which has room for MaxOutput(count)
    // characters, and returns how many it wrote.
    std::size_t Feed(const unsigned char* bytes, std::size_t count, char* out);

    // The closing line feed, when any value was written; returns 0 or 1.
    std::size_t Finish(char* out);

private:
    template <class Codec> char* Dump(const unsigned char* bytes, std::size_t count, char* out);

    TBaseKind base_;
    std::size_t width_;
    std::size_t column_ = 0; // values on the current line
    bool any_ = false;       // a value was written
};

} // namespace quorvel
