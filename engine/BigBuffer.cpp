#include "engine/BigBuffer.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <sys/resource.h>

namespace quorvel {

namespace {

// Huge pages (2 MiB) take one fault where small ones take 512.
constexpr std::size_t kHugePage = 2 << 20;

std::uint64_t MappedLength(std::uint64_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The figure of the line `key` (such as "MemAvailable:") of a file of /proc that gives
// figures in kB, in bytes; kUnknown when it is not there.
std::uint64_t ProcFigure(const char* file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) == 0) {
            try {
                return std::stoull(line.substr(key.size())) * 1024;
            } catch (...) {
                return kUnknown;
            }
        }
    }
    return kUnknown;
}

// What a limit leaves beside what is in use.
std::uint64_t LeftUnder(int resource, const char* usedKey) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kUnknown;
    }
    const std::uint64_t used = ProcFigure("/proc/self/status", usedKey);
    if (used == kUnknown) {
        return kUnknown;
    }
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

} // namespace

bool MemoryFor(std::uint64_t bytes) {
    // A big buffer is mapped in whole huge pages, with one more while it is aligned.
    const std::uint64_t needed =
        bytes > kUnknown - 2 * kHugePage ? kUnknown : MappedLength(bytes) + kHugePage;
    const std::uint64_t left =
        std::min({ProcFigure("/proc/meminfo", "MemAvailable:"), LeftUnder(RLIMIT_AS, "VmSize:"),
                  LeftUnder(RLIMIT_DATA, "VmData:")});
    return left == kUnknown || needed <= left;
}

// Under AddressSanitizer every buffer comes from the heap, where its bounds are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapBigBuffers = false;
#else
constexpr bool kMapBigBuffers = true;
#endif

void* AllocateBig(std::size_t bytes) {
    if (bytes < kBigBuffer || !kMapBigBuffers) {
        return ::operator new(bytes);
    }
    // A mapping aligned to a huge page, so that the kernel can back it with huge pages,
    // which it is asked to do; the slack around the aligned part is given back.
    const std::size_t length = MappedLength(bytes);
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    const std::size_t tail = kHugePage - (aligned - start);
    if (tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    }
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, length, MADV_HUGEPAGE); // a hint: without it, small pages serve
    return p;
}

void FreeBig(void* p, std::size_t bytes) noexcept {
    if (bytes < kBigBuffer || !kMapBigBuffers) {
        ::operator delete(p);
    } else if (p != nullptr) {
        ::munmap(p, MappedLength(bytes));
    }
}

} // namespace quorvel
