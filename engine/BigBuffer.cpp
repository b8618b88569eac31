#include "engine/BigBuffer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>

namespace quorvel {

namespace {

constexpr std::size_t kPage = 4096;

std::uint64_t MappedLength(std::uint64_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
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

// Mappings this large are given back to the system by a thread of their own: giving
// back 1 GiB took 30 to 40 ms, which Clear all and Exit would otherwise wait for.
constexpr std::size_t kReleasedAside = std::size_t{64} << 20;
constexpr std::size_t kReleaseStep = std::size_t{8} << 20; // about 0.3 ms each

// The thread that gives mappings back, started on first use. It and its queue are never
// destroyed: at the program's end the system takes back what is still queued.
class TReleaser {
public:
    static TReleaser& Instance() {
        static auto* releaser = new TReleaser; // never deleted, see above
        return *releaser;
    }

    // Queues the mapping, or what `owned` holds; false (the caller gives it back
    // itself) when no thread runs.
    bool Release(void* p, std::size_t length, std::shared_ptr<void> owned = {}) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            if (!started_) {
                std::thread([this] { Run(); }).detach();
                started_ = true;
            }
            queue_.push_back({p, length, std::move(owned)});
        } catch (...) {
            return false;
        }
        wake_.notify_one();
        return true;
    }

    // Waits until every mapping queued has been given back.
    void Wait() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !releasing_; });
    }

private:
    [[noreturn]] void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            TEntry entry = std::move(queue_.front());
            queue_.pop_front();
            releasing_ = true;
            lock.unlock();
            // In steps: the system holds the process's map while it gives a mapping
            // back, and the window's own allocations wait for it meanwhile.
            auto* const bytes = static_cast<char*>(entry.p);
            for (std::size_t done = 0; done < entry.length; done += kReleaseStep) {
                ::munmap(bytes + done, std::min(kReleaseStep, entry.length - done));
            }
            if (entry.owned) {
                // Its many small blocks go, and the heap gives their memory back.
                entry.owned.reset();
                ReturnFreeHeap();
            }
            lock.lock();
            releasing_ = false;
            if (queue_.empty()) {
                idle_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    struct TEntry {
        void* p = nullptr; // a mapping of `length` bytes, or none
        std::size_t length = 0;
        std::shared_ptr<void> owned; // or what this holds
    };
    std::deque<TEntry> queue_;
    bool started_ = false;
    bool releasing_ = false;
};

} // namespace

void WaitForReleasedMemory() {
    TReleaser::Instance().Wait();
}

bool ReleaseLater(std::shared_ptr<void> owned) noexcept {
    return TReleaser::Instance().Release(nullptr, 0, std::move(owned));
}

void ReturnFreeHeap() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool MemoryFor(std::uint64_t bytes) {
    // Memory on its way back counts as available.
    WaitForReleasedMemory();
    // A big buffer is mapped in whole pages.
    const std::uint64_t needed = bytes > kUnknown - kPage ? kUnknown : MappedLength(bytes);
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
    const auto map = [&] {
        return ::mmap(nullptr, MappedLength(bytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    };
    void* p = map();
    if (p == MAP_FAILED) {
        // Once more after what is on its way back has arrived.
        WaitForReleasedMemory();
        p = map();
    }
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return p;
}

TBytes::TBytes(std::size_t count, char value) {
    ResizeForOverwrite(count);
    std::memset(data_, value, count);
}

void TBytes::Release() noexcept {
    if (data_ != nullptr) {
        FreeBig(data_, capacity_);
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void TBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    if (capacity > max_size()) {
        throw std::length_error("TBytes::reserve");
    }
    auto* grown = static_cast<char*>(AllocateBig(capacity));
    if (size_ > 0) {
        std::memcpy(grown, data_, size_);
    }
    const std::size_t size = size_;
    Release();
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
}

void TBytes::Grow(std::size_t atLeast) {
    if (atLeast > capacity_) {
        reserve(std::max(atLeast, std::min(max_size(), 2 * capacity_)));
    }
}

void TBytes::resize(std::size_t size) {
    const std::size_t old = size_;
    ResizeForOverwrite(size);
    if (size > old) {
        std::memset(data_ + old, 0, size - old);
    }
}

void TBytes::ResizeForOverwrite(std::size_t size) {
    if (size > capacity_) {
        reserve(size);
    }
    size_ = size;
}

void TBytes::Prefault(std::size_t from, std::size_t count) noexcept {
#if defined(MADV_POPULATE_WRITE)
    if (!kMapBigBuffers || capacity_ < kBigBuffer || count == 0) {
        return;
    }
    // The mapping starts at a page and ends at one.
    const std::size_t first = from / kPage * kPage;
    const std::size_t end = std::min(MappedLength(from + count), MappedLength(capacity_));
    // Fails on systems before Linux 5.14; the bytes then come one fault at a time.
    ::madvise(data_ + first, end - first, MADV_POPULATE_WRITE);
#else
    static_cast<void>(from);
    static_cast<void>(count);
#endif
}

void TBytes::append(std::string_view more) {
    if (more.empty()) {
        return;
    }
    if (more.size() > max_size() - size_) {
        throw std::length_error("TBytes::append");
    }
    Grow(size_ + more.size());
    std::memcpy(data_ + size_, more.data(), more.size());
    size_ += more.size();
}

void FreeBig(void* p, std::size_t bytes) noexcept {
    if (bytes < kBigBuffer || !kMapBigBuffers) {
        ::operator delete(p);
    } else if (p != nullptr) {
        const std::size_t length = MappedLength(bytes);
        if (length < kReleasedAside || !TReleaser::Instance().Release(p, length)) {
            ::munmap(p, length);
        }
    }
}

} // namespace quorvel
