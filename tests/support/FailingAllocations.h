// Allocations that can be made to fail from the n-th on, so that a test can make every
// step of an operation that allocates run out of memory in turn, or one allocation
// only (the n-th, or the next of at least so many bytes), so that a test can make one
// step fail and watch the program go on. Include it in one source file of a test
// program: it replaces the program's operator new.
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
// One allocation to fail: the one numbered `allocationFailingOnce` (-1: none), or the
// first of at least `smallestFailingOnce` bytes (0: none); either is cleared when it
// fails.
inline std::atomic<long> allocationFailingOnce{-1};
inline std::atomic<std::size_t> smallestFailingOnce{0};
inline std::atomic<bool> failedOnce{false};
inline std::atomic<bool> countingOnce{false};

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

// While it lives, one allocation fails and none after it: the one numbered `nth` from
// its start on (0 the next), or the next one of at least `bytes` bytes.
class TFailingAllocation {
public:
    static TFailingAllocation Numbered(long nth) { return TFailingAllocation(nth, 0); }
    static TFailingAllocation OfAtLeast(std::size_t bytes) { return TFailingAllocation(-1, bytes); }
    // None, until FailNumbered.
    static TFailingAllocation None() { return TFailingAllocation(-1, 0); }
    // From here on, the allocation numbered `nth` (0 the next) fails, and none after it.
    void FailNumbered(long nth) {
        allocationsMade = 0;
        allocationFailingOnce = nth;
    }
    ~TFailingAllocation() {
        countingOnce = false;
        allocationFailingOnce = -1;
        smallestFailingOnce = 0;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    // Whether the allocation has failed yet.
    bool Failed() const {
        return failedOnce;
    }
    long Made() const {
        return allocationsMade;
    }
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;

private:
    TFailingAllocation(long nth, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        failedOnce = false;
        allocationsMade = 0;
        smallestFailingOnce = bytes;
        allocationFailingOnce = nth;
        countingOnce = true;
    }
};

// Whether the allocation of `size` bytes numbered `number` is the one to fail once.
inline bool FailsOnce(std::size_t size, long number) {
    long nth = allocationFailingOnce.load();
    if (nth >= 0 && number == nth && allocationFailingOnce.compare_exchange_strong(nth, -1)) {
        failedOnce = true;
        return true;
    }
    std::size_t smallest = smallestFailingOnce.load();
    if (smallest > 0 && size >= smallest &&
        smallestFailingOnce.compare_exchange_strong(smallest, 0)) {
        failedOnce = true;
        return true;
    }
    return false;
}

} // namespace quorvel::test

void* operator new(std::size_t size) {
    using namespace quorvel::test;
    if (allocationsBeforeFailure >= 0 && allocationsMade++ >= allocationsBeforeFailure) {
        throw std::bad_alloc();
    }
    if (countingOnce && FailsOnce(size, allocationsMade++)) {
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

// The other forms go through the ones above, so that whatever a library allocates with
// one form and frees with another meets the same allocator (and fails the same way).
void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return ::operator new(size, std::nothrow);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept {
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept {
    std::free(p);
}
