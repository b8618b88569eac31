// Reading a file for the import: the text test and the loading. Plain C++, no toolkit.
//
// The import reads a file at most twice: once to decide whether it holds only bytes
// that can stand in number text, and once to load it, either unchanged (a text file)
// or as a hex dump of its bytes. The whole text is built here, so that the window
// writes its view once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
    // The file's size in bytes when it was opened.
    virtual std::uint64_t Size() = 0;
};

// The failure of opening a file: it does not exist (any more), is not a regular
// file, or may not be read.
class OpenFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens an existing regular file for reading only, without locking it. Throws
// OpenFailure when that is not possible; the other operations throw
// std::system_error.
std::unique_ptr<IByteSource> OpenFileForReading(const std::string& path);

// Bytes are read in blocks of this size into one buffer.
inline constexpr std::size_t kImportBlockSize = 4096;

// The largest file the import takes. A binary file of this size becomes three times
// as many characters of hex, four times as many of decimal and nine times as many of
// binary text in the views; above it, the import and its conversion no longer finish
// within a minute and 4 GiB of memory.
inline constexpr std::uint64_t kMaxImportFileSize = 40ULL * 1024 * 1024;

// The bytes a text file may hold: CR, LF, space, '0'..'9', 'A'..'F', 'a'..'f'.
bool IsNumberTextByte(unsigned char byte);

// Reads `source` from where it stands until its end or its first byte that is not a
// number-text byte, and tells whether such a byte was found (the file is binary).
// Reads and end tests that fail throw.
bool IsBinaryFile(IByteSource& source);

// Appends the hex dump of `bytes` to `out`: two upper-case digits per byte, single
// spaces between them. `first` tells whether no byte was dumped before; it is
// cleared once a byte has been written.
void AppendHexDump(std::string& out, const unsigned char* bytes, std::size_t count, bool& first);

enum class LoadStop {
    Completed,  // the file was read to its end
    ReadFailed, // a read, or building the text, failed
    TooLarge,   // the file grew beyond the limit while it was read
};

// Reads `source` from where it stands to its end, block by block, and appends to
// `out` its bytes unchanged or, with `hexDump`, their hex dump. A failure of a read
// or of building the text ends the loading with ReadFailed; `out` then holds what
// was made before the failure. Reading more than `maxBytes` ends it with TooLarge.
// A failing end test is not caught: it leaves the function by its exception, with
// `out` holding what was made so far.
LoadStop LoadFileText(IByteSource& source, bool hexDump, std::string& out,
                      std::uint64_t maxBytes = kMaxImportFileSize);

} // namespace quorvel
