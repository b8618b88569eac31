// A regular file's bytes read on demand, for files shown from disk: read with pread
// into a bounded cache of blocks, never mapped (a mapping faults when the file shrinks),
// and watched for changes on each read. Plain C++, no toolkit.
#pragma once

#include "engine/DemandBytes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {

class TPieceText;

// A regular file's bytes, read on demand with pread into a bounded cache of blocks (never
// a mapping). Thread-safe: the window, the painting and long work on other threads read
// it at once. The cache reads through a descriptor of its own that reads nothing ahead
// (a block read anywhere costs that block), the stream through one that reads ahead.
class TFileBytes final : public TDemandBytes, public std::enable_shared_from_this<TFileBytes> {
public:
    enum class TState {
        Unchanged,
        Changed, // shrank, grew, rewritten or replaced: read no more
        Deleted, // unlinked, still read through the open descriptor
    };
    static constexpr std::size_t kBlockSize = 256 * 1024;
    static constexpr std::size_t kCacheBlocks = 64; // 16 MiB at most
    // Runs of Stream, at most.
    static constexpr std::size_t kStreamRun = std::size_t{1} << 20;

    ~TFileBytes() override;

    // Opens `path` read-only (O_CLOEXEC), keeps its size and modification time. Throws
    // TOpenFailure (engine/ImportEngine.h) when it is not a regular file that can be
    // read, std::bad_alloc.
    static std::shared_ptr<TFileBytes> Open(const std::string& path);
    std::uint64_t Size() const override { return size_; } // as opened; never changes
    const std::string& Path() const { return path_; }

    // Copies [offset, offset + count), within Size(), to `out` through the cache. Returns
    // false when some of it could not be read because the file changed (shrank, was
    // rewritten or replaced) or a read failed, and for what lies beyond Size(): those bytes are
    // left as they were in `out`, and State() is Changed from then on; blocks cached before the
    // change are still given. Each read from the file compares the descriptor's size and
    // modification time with those at opening.
    bool Read(std::uint64_t offset, std::size_t count, unsigned char* out) const override;
    // After a failed Read: block by block, each cached or not read at all.
    void ReadAgain(std::uint64_t offset, std::size_t count, unsigned char* out,
                   const TUnread& unread) const override;
    // Hands [offset, offset + count) to `sink` in runs of up to kStreamRun read straight
    // from the file, without filling the cache (for Find, Export, checksums,
    // conversions); stops when sink returns false. Returns false if the sink stopped or
    // the file changed (then State() is Changed).
    bool Stream(std::uint64_t offset, std::uint64_t count, const TStreamSink& sink) const override;

    TState State() const { return state_.load(std::memory_order_acquire); } // atomic, cheap
    // Looks again (fstat of the descriptor: size, modification time, link count; and
    // whether the path still names the file) and updates State(); the window's watch
    // calls it on each event. Changed is final; Deleted may become Changed.
    TState Check() const;
    // Takes the file as Changed from now on: its watch saw it written (a write within
    // the same tick of the file system's clock as the write before it leaves the
    // modification time as it was).
    void MarkChanged() const { state_.store(TState::Changed, std::memory_order_release); }
    std::size_t MemoryBytes() const override; // what the cache holds now
    bool Lost() const override { return State() == TState::Changed; }
    const TFileBytes* FileBehind() const override { return this; }

private:
    TFileBytes(int fd, int blockFd, std::string path, std::uint64_t size, std::uint64_t device,
               std::uint64_t inode, timespec modified);

    // Reads [offset, offset + count) from the file through `fd` into `out`, then looks
    // whether the file is still as opened; false (and State() Changed) when not, or the
    // read came back short.
    bool ReadFromFile(int fd, std::uint64_t offset, std::size_t count, unsigned char* out) const;
    // Compares the descriptor with the file as opened; `byPath`: also whether the path
    // still names it. Updates State() and returns it.
    TState Look(bool byPath) const;

    struct TSlot {
        std::uint64_t block = 0;
        std::uint64_t used = 0; // when last used, by useCount_
        std::vector<unsigned char> bytes;
    };

    int fd_;      // read ahead, for streams
    int blockFd_; // the same file read without read-ahead, for the cache; or fd_
    std::string path_;
    std::uint64_t size_;
    std::uint64_t device_;
    std::uint64_t inode_;
    timespec modified_;
    mutable std::atomic<TState> state_{TState::Unchanged};
    mutable std::mutex lock_; // of the slots
    mutable std::vector<TSlot> slots_;
    mutable std::uint64_t useCount_ = 0;
    mutable std::atomic<std::size_t> memory_{0};
};

// The size from which a file is shown from disk: half of `memory` (what the system can
// give), at least 4 GiB.
std::uint64_t FromDiskBound(std::uint64_t memory);
// The physical memory of this machine (sysconf).
std::uint64_t SystemMemory();

// The files the pieces of `text` read from (each once, in the order of their first piece).
std::vector<std::shared_ptr<const TFileBytes>> FilesOf(const TPieceText& text);

} // namespace quorvel
