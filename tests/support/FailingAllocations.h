// Allocations that can be made to fail from the n-th on, so that a test can make every
// step of an operation that allocates run out of memory in turn. Include it in one
// source file of a test program: it replaces the program's operator new.
#pragma once

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quorvel::test {

inline long allocationsBeforeFailure = -1;   // -1: none fails
inline std::atomic<long> allocationsMade{0}; // by every thread

// While it lives, the allocation numbered `failing` from its start on fails, and every
// one after it (none with -1: it only counts). Qt does not free everything when an
// allocation fails inside it (a signal's arguments, say), so what is allocated
// meanwhile is left out of the leak check.
class TFailingAllocations {
public:
    explicit TFailingAllocations(long failing) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        allocationsMade = 0;
        allocationsBeforeFailure = failing < 0 ? std::numeric_limits<long>::max() : failing;
    }
    ~TFailingAllocations() {
        allocationsBeforeFailure = -1;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    long Made() const {
        return allocationsMade;
    }
    TFailingAllocations(const TFailingAllocations&) = delete;
    TFailingAllocations& operator=(const TFailingAllocations&) = delete;
};

} // namespace quorvel::test

void* operator new(std::size_t size) {
    using namespace quorvel::test;
    if (allocationsBeforeFailure >= 0 && allocationsMade++ >= allocationsBeforeFailure) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Not inlined: where GCC sees free() inlined at a call of delete, it takes the memory
// for operator new's and warns of a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
