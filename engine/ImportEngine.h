// Reading a file for the import: one read into memory, the text test and the text a
// view shows. Plain C++, no toolkit.
//
// The import reads a file once, to its end and up to a size limit, into one buffer;
// the text test and the text for the view (the bytes unchanged for a text file, their
// hex dump otherwise) are made from that buffer, so both see the same bytes even when
// the file changes meanwhile. The whole text is built here, so that the window writes
// its view once.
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
    // Reads up to `count` bytes into `buffer`; a short count at the end is no failure,
    // and 0 means the end of the file.
    virtual std::size_t Read(unsigned char* buffer, std::size_t count) = 0;
    virtual void Close() = 0;
    // The file's size in bytes when it was opened, as the system tells it.
    virtual std::uint64_t Size() = 0;
};

// The failure of opening a file: it does not exist (any more), is not a regular
// file, or may not be read.
class TOpenFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens an existing regular file for reading only, without locking it. Throws
// TOpenFailure when that is not possible; the other operations throw
// std::system_error.
std::unique_ptr<IByteSource> OpenFileForReading(const std::string& path);

// Bytes are read in blocks of this size into one buffer.
inline constexpr std::size_t kImportBlockSize = 4096;

// The largest file the import takes, counted in bytes read. A binary file of this size
// becomes three times as many characters of hex, four times as many of decimal and nine
// times as many of binary text in the views: 4 GiB of text, held at about one byte per
// character, in a few seconds (the README gives the measurements). Text with many
// short lines costs more per byte for its line index.
inline constexpr std::uint64_t kMaxImportFileSize = 256ULL * 1024 * 1024;

// The bytes a text file may hold: CR, LF, space, '0'..'9', 'A'..'F', 'a'..'f'.
bool IsNumberTextByte(unsigned char byte);

// Whether `bytes` holds a byte that is not a number-text byte (the file is binary).
bool HoldsNonTextByte(std::string_view bytes);

enum class TLoadStop {
    Completed,   // the file was read to its end
    ReadFailed,  // a read failed
    OutOfMemory, // there was no memory for the bytes
    TooLarge,    // the file holds more than the limit (it grew while it was read)
};

// Reads `source` from where it stands until a read gives no more bytes (not up to the
// size the file reported), block by block, and appends the bytes to `bytes`. A failing
// read ends the reading with ReadFailed, no memory for the bytes with OutOfMemory;
// `bytes` then holds what was read before. A file of more than `maxBytes` bytes ends it with
// TooLarge, `bytes` holding at most `maxBytes` of them; no more than one byte past
// the limit is read.
TLoadStop ReadFileBytes(IByteSource& source, std::string& bytes,
                        std::uint64_t maxBytes = kMaxImportFileSize);

// The text a view shows for the bytes of a file: the bytes unchanged or, with
// `hexDump`, their hex dump: two upper-case digits per byte, single spaces between
// them. It takes the bytes, so that a text file is not copied and
// a dump's bytes are freed once it is made.
std::string ImportedText(std::string bytes, bool hexDump);

} // namespace quorvel
