// Bytes read when they are asked for instead of held in memory: a file's, read through a
// bounded cache (FileBytes.h), or bytes made from other bytes as they are read (a dump's
// bytes shifted by a nibble, PieceConversion.cpp). A block of pieces may stand for such
// bytes (TByteBlock::OnDemand); whatever reads a block's bytes reads them through here.
// Plain C++, no toolkit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvel {

class TFileBytes;

// Bytes read on demand. Thread-safe: the window, the painting and long work on other
// threads read them at once.
class TDemandBytes {
public:
    // Gets each run of a stream in order; returns false to stop it.
    using TStreamSink = std::function<bool(const unsigned char*, std::size_t)>;
    // Told each stretch [from, from + n) that could not be read, counted from where the
    // read started, in order.
    using TUnread = std::function<void(std::size_t from, std::size_t n)>;

    TDemandBytes() = default;
    TDemandBytes(const TDemandBytes&) = delete;
    TDemandBytes& operator=(const TDemandBytes&) = delete;
    virtual ~TDemandBytes() = default;

    virtual std::uint64_t Size() const = 0; // never changes
    // Copies [offset, offset + count), within Size(), to `out`. Returns false when some
    // of it could not be read because the file behind it changed (or it lies beyond
    // Size()): those bytes are left as they were in `out`.
    virtual bool Read(std::uint64_t offset, std::size_t count, unsigned char* out) const = 0;
    // Reads again after Read returned false, telling `unread` each stretch that could
    // not be read (those bytes left as they were).
    virtual void ReadAgain(std::uint64_t offset, std::size_t count, unsigned char* out,
                           const TUnread& unread) const = 0;
    // Hands [offset, offset + count) to `sink` in runs of up to 1 MiB without filling a
    // cache (for Find, Export, checksums, conversions); stops when sink returns false.
    // Returns false if the sink stopped or some of it could not be read.
    virtual bool Stream(std::uint64_t offset, std::uint64_t count,
                        const TStreamSink& sink) const = 0;
    // Whether some of the bytes can no longer be read: the file behind them changed.
    // Cheap. Their readers walk them then, so that the first lost one stops the reading
    // with its place.
    virtual bool Lost() const = 0;
    // What they hold in memory now (the cache they are read through).
    virtual std::size_t MemoryBytes() const = 0;
    // The file they are read from, or null.
    virtual const TFileBytes* FileBehind() const = 0;
};

// Reads [offset, offset + count) of `bytes` into `out` as Read does, and calls
// `unread(from, n)` for each stretch of it that could not be read (`from` counted from
// `offset`), in order. Returns whether all of it was read.
template <class F>
bool ReadMarking(const TDemandBytes& bytes, std::uint64_t offset, std::size_t count,
                 unsigned char* out, const F& unread) {
    if (bytes.Read(offset, count, out)) {
        return true;
    }
    bytes.ReadAgain(offset, count, out, unread);
    return false;
}

} // namespace quorvel
