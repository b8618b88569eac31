/*
 * Serves an open file's bytes in two ways: Read copies out of a small cache of blocks, and Stream
 * passes long runs to a sink without touching that cache. Both fetch through ReadFromFile, which
 * compares the file with its state at opening after the bytes have come, so bytes of an altered
 * file are refused. Once the state is Changed nothing more is fetched, though cached blocks are
 * still given. The lock covers the slots and their use counter, while the state and the memory
 * count are atomics read without it. The last functions choose the size for showing from disk and
 * collect the files behind a text.
 */
#include "engine/FileBytes.h"

#include "engine/ConvertedText.h"
#include "engine/ImportEngine.h"
#include "engine/TextPieces.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace quorvel {

namespace {

// Nanoseconds count too: a rewrite within the same second would otherwise pass as no change.
bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A second descriptor of the file open as `fd`, whose reads the kernel does not read
// ahead of (read-ahead is kept per open file, so a dup would share it): opened again
// through the first one's link in /proc, which names the same file even once it is
// unlinked or another is put in its place, and checked to be that file. -1 when it
// cannot be had.
int OpenForBlocks(int fd, const struct stat& info) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    int again = -1;
    do {
        again = ::open(link.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (again < 0 && errno == EINTR);
    if (again < 0) {
        return -1;
    }
    struct stat same {};
    // Device and inode together identify a file, so a link that led elsewhere is turned down and
    // the caller falls back to the first descriptor.
    if (::fstat(again, &same) != 0 || same.st_dev != info.st_dev || same.st_ino != info.st_ino) {
        ::close(again);
        return -1;
    }
    ::posix_fadvise(again, 0, 0, POSIX_FADV_RANDOM);
    return again;
}

} // namespace

TFileBytes::TFileBytes(int fd, int blockFd, std::string path, std::uint64_t size,
                       std::uint64_t device, std::uint64_t inode, timespec modified)
    : fd_(fd), blockFd_(blockFd), path_(std::move(path)), size_(size), device_(device),
      inode_(inode), modified_(modified) {
    // Read never holds more slots than this, so adding one does not move the others.
    slots_.reserve(kCacheBlocks);
}

TFileBytes::~TFileBytes() {
    // Both may be one descriptor, which must be closed only once.
    if (blockFd_ != fd_) {
        ::close(blockFd_);
    }
    ::close(fd_);
}

std::shared_ptr<TFileBytes> TFileBytes::Open(const std::string& path) {
    struct stat info {};
    // Throws when the file cannot be had, before there is a descriptor here to close.
    const int fd = OpenRegularFile(path, info);
    const int forBlocks = OpenForBlocks(fd, info);
    const int blockFd = forBlocks >= 0 ? forBlocks : fd;
    try {
        return std::shared_ptr<TFileBytes>(
            new TFileBytes(fd, blockFd, path, static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino), info.st_mtim));
    } catch (...) {
        if (blockFd != fd) {
            ::close(blockFd);
        }
        ::close(fd);
        throw;
    }
}

TFileBytes::TState TFileBytes::Look(bool byPath) const {
    // Other threads may set the state meanwhile. A failed exchange reloads `now` and the rules are
    // tested again, so a Changed stored between the load and the exchange is not overwritten by
    // Deleted.
    const auto mark = [this](TState state) {
        TState now = state_.load(std::memory_order_acquire);
        // Changed is final; Deleted only gives way to Changed.
        while (now != TState::Changed && now != state &&
               !(now == TState::Deleted && state == TState::Unchanged) &&
               !state_.compare_exchange_weak(now, state, std::memory_order_acq_rel)) {
        }
    };
    struct stat info {};
    // A descriptor that can no longer be examined counts as changed.
    if (::fstat(fd_, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != size_ ||
        !SameTime(info.st_mtim, modified_)) {
        mark(TState::Changed);
    } else if (info.st_nlink == 0 || byPath) {
        // Unlinked: deleted, or replaced when the path names another file now.
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0) {
            // Other errors, such as a directory that may not be searched, say nothing about the
            // file, so the state stays as it is.
            if (errno == ENOENT || errno == ENOTDIR) {
                mark(TState::Deleted);
            }
        } else if (static_cast<std::uint64_t>(named.st_dev) != device_ ||
                   static_cast<std::uint64_t>(named.st_ino) != inode_) {
            mark(TState::Changed);
        }
    }
    // The shared state, not this call's own finding: another thread may have marked the file
    // Changed.
    return State();
}

TFileBytes::TState TFileBytes::Check() const {
    if (State() == TState::Changed) {
        return TState::Changed;
    }
    return Look(true);
}

bool TFileBytes::ReadFromFile(int fd, std::uint64_t offset, std::size_t count,
                              unsigned char* out) const {
    if (State() == TState::Changed) {
        return false; // not read from any more
    }
    std::size_t done = 0;
    while (done < count) {
        // pread carries its own offset and leaves the descriptor's position alone, so several
        // threads can use one descriptor at once.
        const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // the file ended early, or could not be read
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < count) {
        // A plain store is enough, because Changed overrides both other states.
        state_.store(TState::Changed, std::memory_order_release);
        return false;
    }
    // Read while the file was as opened: whatever changes it afterwards changes its
    // size or modification time.
    return Look(false) != TState::Changed;
}

bool TFileBytes::Read(std::uint64_t offset, std::size_t count, unsigned char* out) const {
    if (count == 0) {
        return true;
    }
    // Nothing beyond the size it had when opened.
    if (offset >= size_) {
        return false;
    }
    // The subtraction cannot wrap, as offset is below size_ here. A range that runs past the end
    // still gets its bytes within the file, but the result is false.
    bool whole = count <= size_ - offset;
    // Held during the file reads as well, so no other thread can evict or erase the slot being
    // filled or copied.
    const std::lock_guard lock(lock_);
    const std::uint64_t end = std::min<std::uint64_t>(offset + count, size_);
    for (std::uint64_t block = offset / kBlockSize; block * kBlockSize < end; ++block) {
        const std::uint64_t blockStart = block * kBlockSize;
        const auto found = std::find_if(slots_.begin(), slots_.end(),
                                        [&](const TSlot& slot) { return slot.block == block; });
        TSlot* slot = found != slots_.end() ? &*found : nullptr;
        if (slot == nullptr) {
            if (State() == TState::Changed) {
                whole = false;
                // Goes on rather than returning, since a later block of the range may still be
                // cached.
                continue;
            }
            // The last block is cut at the file's size: a file of 300000 bytes has a block 1 of
            // 300000 - 262144 = 37856 bytes.
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size_ - blockStart));
            if (slots_.size() < kCacheBlocks) {
                slots_.emplace_back();
                slot = &slots_.back();
            } else {
                // The cache is full: the slot used longest ago gives up its block.
                slot = &*std::min_element(
                    slots_.begin(), slots_.end(),
                    [](const TSlot& a, const TSlot& b) { return a.used < b.used; });
            }
            // The count follows capacity, not length, because a vector keeps its memory when a
            // shorter block replaces a longer one.
            memory_ -= slot->bytes.capacity();
            try {
                slot->bytes.resize(length);
            } catch (...) {
                memory_ += slot->bytes.capacity();
                throw;
            }
            memory_ += slot->bytes.capacity();
            slot->block = block;
            if (!ReadFromFile(blockFd_, blockStart, length, slot->bytes.data())) {
                memory_ -= slot->bytes.capacity();
                // The slot's bytes may be partly overwritten or from an altered file, so it must
                // not be found again. Erasing shifts the slots after it, which leaves `slot`
                // unusable.
                slots_.erase(slots_.begin() + (slot - slots_.data()));
                whole = false;
                continue;
            }
        }
        slot->used = ++useCount_;
        // Clips the block to the range asked for. For offset 262000 and count 1000, block 0 gives
        // 144 bytes to the start of `out` and block 1 the other 856 after them.
        const std::uint64_t from = std::max(offset, blockStart);
        const std::uint64_t to = std::min<std::uint64_t>(end, blockStart + slot->bytes.size());
        std::memcpy(out + (from - offset), slot->bytes.data() + (from - blockStart),
                    static_cast<std::size_t>(to - from));
    }
    return whole;
}

void TFileBytes::ReadAgain(std::uint64_t offset, std::size_t count, unsigned char* out,
                           const TUnread& unread) const {
    const std::uint64_t end = offset + count;
    for (std::uint64_t at = offset; at < end;) {
        // The next block boundary or the end, so each Read touches one block and a failure costs
        // only that block's share. From 300000 the boundary is 2 * 262144 = 524288.
        const std::uint64_t next = std::min<std::uint64_t>(end, (at / kBlockSize + 1) * kBlockSize);
        const auto n = static_cast<std::size_t>(next - at);
        if (!Read(at, n, out + (at - offset))) {
            // The place is told relative to `offset`, as an index into `out`.
            unread(static_cast<std::size_t>(at - offset), n);
        }
        at = next;
    }
}

bool TFileBytes::Stream(std::uint64_t offset, std::uint64_t count, const TStreamSink& sink) const {
    if (count == 0) {
        return true;
    }
    // Testing offset first keeps size_ - offset from wrapping.
    if (State() == TState::Changed || offset > size_ || count > size_ - offset) {
        return false;
    }
    std::vector<unsigned char> run(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kStreamRun)));
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, run.size()));
        // The sink gets a run only after the file was found unchanged. False has two causes here,
        // which State() tells apart.
        if (!ReadFromFile(fd_, offset + done, n, run.data()) || !sink(run.data(), n)) {
            return false;
        }
        done += n;
    }
    return true;
}

std::size_t TFileBytes::MemoryBytes() const {
    // Relaxed is enough for a figure that guards no other data.
    return memory_.load(std::memory_order_relaxed);
}

std::uint64_t FromDiskBound(std::uint64_t memory) {
    constexpr std::uint64_t kLeast = std::uint64_t{4} << 30;
    // 16 GiB of memory gives 8 GiB; 6 GiB, or the 0 of an unknown size, gives 4 GiB.
    return std::max(memory / 2, kLeast);
}

std::uint64_t SystemMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell, which must not reach the unsigned product.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

namespace {

void AddFilesOf(const TPieceText& text, std::unordered_set<const TByteBlock*>& seen,
                std::vector<std::shared_ptr<const TFileBytes>>& files) {
    text.ForEachPiece([&](const TPiece& piece) {
        // `seen` is shared with the nested calls, so a block met again, directly or behind a
        // conversion, is not walked twice.
        if (!seen.insert(piece.block.get()).second) {
            return;
        }
        const TDemandBytes* demand = piece.block->Demand();
        if (const TFileBytes* file = demand != nullptr ? demand->FileBehind() : nullptr) {
            // Different blocks may read the same file, so files are compared as well.
            const auto known = std::find_if(
                files.begin(), files.end(),
                [&](const std::shared_ptr<const TFileBytes>& f) { return f.get() == file; });
            if (known == files.end()) {
                // Shares ownership, so the file stays open for the caller even after the text is
                // gone.
                files.push_back(file->shared_from_this());
            }
        } else if (const TConvertedText* converted = piece.block->Converted()) {
            // A converted block has no file of its own here, but the text it was made from may
            // have.
            AddFilesOf(converted->Source(), seen, files);
        }
    });
}

} // namespace

std::vector<std::shared_ptr<const TFileBytes>> FilesOf(const TPieceText& text) {
    std::unordered_set<const TByteBlock*> seen;
    std::vector<std::shared_ptr<const TFileBytes>> files;
    AddFilesOf(text, seen, files);
    return files;
}

} // namespace quorvel
