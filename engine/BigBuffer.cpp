#include "engine/BigBuffer.h"

#include <cstdint>

#include <sys/mman.h>

namespace quorvel {

namespace {

// Huge pages (2 MiB) take one fault where small ones take 512.
constexpr std::size_t kHugePage = 2 << 20;

std::size_t MappedLength(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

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
