// Memory for large byte buffers (texts of megabytes and more), mapped from the system
// so that it goes back to the system as soon as it is freed. Small buffers come from
// the usual heap. Plain C++ and POSIX, no toolkit.
//
// The mapping does not ask for huge pages: where the system gives them only on request
// (the usual setting), such a request makes it gather free 2 MiB blocks first, and with
// the page cache full of the very file being imported that took 2.7 s for 1 GiB,
// against 0.47 s in small pages (measured on a virtual machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace quorvel {

// Buffers of this many bytes and more are mapped from the system.
inline constexpr std::size_t kBigBuffer = 1 << 20;

// Throws std::bad_alloc when the memory cannot be had.
void* AllocateBig(std::size_t bytes);
// Large mappings are given back to the system by a thread of their own, a moment later;
// WaitForReleasedMemory waits until all of them are back.
void FreeBig(void* p, std::size_t bytes) noexcept;
void WaitForReleasedMemory();
// Lets go of what `owned` holds on that thread, a moment later, so that something made
// of many small blocks (the line index of a large text) costs its owner nothing to let
// go of; false when that thread cannot be had, and `owned` is let go of at once.
// WaitForReleasedMemory waits for it too.
bool ReleaseLater(std::shared_ptr<void> owned) noexcept;
// Gives the heap's free memory back to the system: after a large text has gone, the
// many small blocks of its indexes would otherwise stay with the process.
void ReturnFreeHeap() noexcept;

// A string of bytes in memory of its own: large buffers mapped from the system, small
// ones from the heap. Like std::string as far as it goes, and one thing more: it can be
// made longer without setting the new bytes (ResizeForOverwrite), for reads and
// conversions that write every byte themselves, so that fresh memory is written once,
// not zeroed first. Moves, never copies: its texts may be gigabytes.
class TBytes {
public:
    TBytes() = default;
    // `count` bytes of `value`. Throws std::bad_alloc.
    TBytes(std::size_t count, char value);
    TBytes(TBytes&& other) noexcept { swap(other); }
    TBytes& operator=(TBytes&& other) noexcept {
        TBytes(std::move(other)).swap(*this);
        return *this;
    }
    TBytes(const TBytes&) = delete;
    TBytes& operator=(const TBytes&) = delete;
    ~TBytes() { Release(); }

    char* data() noexcept { return data_ != nullptr ? data_ : Empty(); }
    const char* data() const noexcept { return data_ != nullptr ? data_ : Empty(); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    static constexpr std::size_t max_size() noexcept { return PTRDIFF_MAX; }
    char& operator[](std::size_t i) noexcept { return data_[i]; }
    char operator[](std::size_t i) const noexcept { return data_[i]; }
    char* begin() noexcept { return data(); }
    char* end() noexcept { return data() + size_; }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size_; }
    operator std::string_view() const noexcept { return {data(), size_}; }

    // Room for `capacity` bytes in all; the bytes move once if it grows. Throws
    // std::bad_alloc (std::length_error beyond max_size()).
    void reserve(std::size_t capacity);
    // A new length; bytes added are zero.
    void resize(std::size_t size);
    // A new length; bytes added are left as they are, for the caller to write.
    void ResizeForOverwrite(std::size_t size);
    void append(std::string_view more);
    TBytes& operator+=(std::string_view more) {
        append(more);
        return *this;
    }
    TBytes& operator+=(char c) {
        append(std::string_view(&c, 1));
        return *this;
    }
    void clear() noexcept { size_ = 0; }
    // Has the system give a mapped buffer the memory of bytes [from, from + count) at
    // once, ahead of writing them for the first time: cheaper than a page fault per 4 KiB
    // as they are written. Does nothing for a buffer from the heap, or where the system
    // cannot.
    void Prefault(std::size_t from, std::size_t count) noexcept;
    void swap(TBytes& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    static char* Empty() noexcept {
        static char none = '\0';
        return &none;
    }
    void Release() noexcept;
    void Grow(std::size_t atLeast);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Whether the system can give this process a big buffer of `bytes` now: no more than
// the memory the system has available (MemAvailable in /proc/meminfo), and no more
// than the process's limits of address space and data (RLIMIT_AS, RLIMIT_DATA) leave
// beside what it uses. A figure the system does not tell limits nothing.
bool MemoryFor(std::uint64_t bytes);

} // namespace quorvel
