// Memory for large byte buffers (texts of megabytes and more), mapped from the system
// in huge pages where the system has them. Memory that a program touches for the first
// time comes a page at a time, one fault each; where faults are dear (on the virtual
// machines desktops often run in, a 4 KiB fault was measured at about 16 us: 50 MB in
// 200 ms) a huge page of 2 MiB takes one fault for 512 small ones. Small buffers come
// from the usual heap. Plain C++ and POSIX, no toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace quorvel {

// Buffers of this many bytes and more are mapped from the system.
inline constexpr std::size_t kBigBuffer = 1 << 20;

// Throws std::bad_alloc when the memory cannot be had.
void* AllocateBig(std::size_t bytes);
void FreeBig(void* p, std::size_t bytes) noexcept;

template <class T> struct TBigAllocator {
    using value_type = T;
    TBigAllocator() = default;
    template <class U> TBigAllocator(const TBigAllocator<U>& /*other*/) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBig(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
    template <class U> bool operator==(const TBigAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

// A string of bytes whose large buffers are mapped in huge pages.
using TBytes = std::basic_string<char, std::char_traits<char>, TBigAllocator<char>>;

// Whether the system can give this process a big buffer of `bytes` now: no more than
// the memory the system has available (MemAvailable in /proc/meminfo), and no more
// than the process's limits of address space and data (RLIMIT_AS, RLIMIT_DATA) leave
// beside what it uses. A figure the system does not tell limits nothing.
bool MemoryFor(std::uint64_t bytes);

} // namespace quorvel
