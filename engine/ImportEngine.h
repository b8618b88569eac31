// Reading a file for the import: one read into memory and the text test. Plain C++, no
// toolkit.
//
// The import reads a file once, to its end, into one buffer; the text test and the
// text of the view (the bytes as they are for a text file, their hex dump otherwise,
// made from the bytes when it is shown) both come from that buffer, so they see the
// same bytes even when the file changes meanwhile or afterwards.
#pragma once

#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"
#include "engine/TextPieces.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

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
    // Whether ReadAt may be used: the file can be read anywhere, by several threads at once.
    virtual bool CanReadAt() const { return false; }
    // Reads up to `count` bytes from `offset` bytes after the file's start, wherever
    // Read stands; a short count means the end of the file. Only where CanReadAt().
    virtual std::size_t ReadAt(unsigned char* buffer, std::size_t count, std::uint64_t offset);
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

// Opens an existing regular file for reading only, as OpenFileForReading does, and
// returns its descriptor with what fstat tells of it in `info`; the descriptor is the
// caller's to close. Throws TOpenFailure.
int OpenRegularFile(const std::string& path, struct stat& info);

// Bytes are read in blocks of this size, straight into the buffer that keeps them.
inline constexpr std::size_t kImportBlockSize = std::size_t{1} << 20;

// A file that tells at least this size, and can be read anywhere, is read by as many
// threads at once as there are processors, up to kMostReaders, each into its part of
// the buffer: most of the time of a read from the cache goes to the first touch of the
// fresh memory it is read into, which the cores share.
inline constexpr std::uint64_t kReadersFrom = std::uint64_t{16} << 20;
inline constexpr std::size_t kMostReaders = 4;

// The bytes a text file may hold: CR, LF, space, '0'..'9', 'A'..'F', 'a'..'f'.
bool IsNumberTextByte(unsigned char byte);

// Whether `bytes` holds a byte that is not a number-text byte (the file is binary).
// Looks at 16 bytes at a time.
bool HoldsNonTextByte(std::string_view bytes);

enum class TLoadStop {
    Completed,   // the file was read to its end
    ReadFailed,  // a read failed
    OutOfMemory, // there was no memory for the bytes
    Cancelled,   // the progress asked to stop
};

// Told after each block: the bytes read so far and the size the file reported when it
// was opened (0 for files of /proc, less than read for a file that grew). Returns false
// to stop the reading.
using TReadProgress = std::function<bool(std::uint64_t bytesRead, std::uint64_t sizeReported)>;

// Told each block as soon as it is read, while it is still in the cache, with where it
// stands in the file, by the thread that read it: it may be called from several threads at
// once.
using TBlockCheck = std::function<void(std::string_view block, std::uint64_t offset)>;

// Told, by the calling thread, when the blocks `check` saw from `from` bytes into the file
// on are dropped: the file ended at `from`, before a later reader's part. No check of
// those blocks follows; the reading goes on from `from`, where the file may hold other
// bytes by now.
using TBlocksDropped = std::function<void(std::uint64_t from)>;

// Reads `source` from where it stands (from its start where it can be read anywhere)
// until a read gives no more bytes, appending the bytes to `bytes` in reads of
// kImportBlockSize made into `bytes` itself. Room for the size the file reported is
// made once, before the first read; a file that turns out larger (it grew, or it
// reported 0) is read on to its end, the room growing by doubling. A file of
// kReadersFrom and more that can be read anywhere is read in parts at once; if
// it turns out shorter than it told, what was read past its end is dropped, so that the
// bytes are always a beginning of the file. A failing read ends the reading with
// ReadFailed, no memory for the bytes with OutOfMemory, `progress` returning false with
// Cancelled; `bytes` then holds what was read before, from the file's start on. `check`
// sees every block read, kept or not; `dropped` is told of those dropped while the
// reading goes on.
TLoadStop ReadFileBytes(IByteSource& source, TBytes& bytes, const TReadProgress& progress = {},
                        const TBlockCheck& check = {}, const TBlocksDropped& dropped = {});

// ---- Files shown from disk (FileBytes.h) ----------------------------------------------
//
// A file too large to be read whole is shown from disk: its pieces are over a block that
// reads the file when its bytes are asked for, and only a bounded start of it is tested
// at first.

class TFileBytes;

// The text of a file shown from disk: its bytes as they are (`asText`, a number-text
// file) or their dump in `base`; no piece for an empty file.
TPieceList FromDiskPieces(std::shared_ptr<const TFileBytes> file, TBaseKind base, bool asText);

// Whether the start of `file` (its first TFileBytes::kBlockSize bytes, or all of a
// shorter one) holds only number-text bytes; false when it cannot be read. A file whose
// start is not is binary; one whose start is, is text only if TestFileText says so.
bool StartsAsText(const TFileBytes& file);

enum class TFileText {
    Text,       // number-text bytes only
    Binary,     // a byte that is not
    Unreadable, // the file changed while it was read
    Cancelled,  // the progress asked to stop
};

// Looks at all of `file`'s bytes, streamed past its cache, until one is not number text;
// `progress` is told the bytes looked at and the file's size, and returns false to stop.
TFileText TestFileText(const TFileBytes& file, const TReadProgress& progress = {});

} // namespace quorvel
