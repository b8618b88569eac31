// Reading a file for the import: the text test and the loading. Plain C++, no toolkit.
#pragma once

#include <cstddef>

namespace quorvel {

// A file opened for reading bytes. Every operation reports a failure by throwing.
class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Reads up to `count` bytes into `buffer`; a short count at the end is no failure.
    virtual std::size_t Read(unsigned char* buffer, std::size_t count) = 0;
    virtual bool Eof() = 0;
    virtual void Rewind() = 0;
    virtual void Close() = 0;
};

} // namespace quorvel
