#include "cli/MappedFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <limits>

namespace quorvel::cli {

namespace {

// The mapping that a Touch is reading, and where to jump when it faults.
struct TGuard {
    const char* begin;
    const char* end;
    sigjmp_buf jump;
};

std::atomic<TGuard*> activeGuard{nullptr};
struct sigaction previousAction;

void OnBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
    TGuard* guard = activeGuard.load(std::memory_order_relaxed);
    const auto* at = static_cast<const char*>(info->si_addr);
    // Only a fault of the kernel's (si_code above 0) within the guarded mapping is ours.
    if (guard != nullptr && info->si_code > 0 && at >= guard->begin && at < guard->end) {
        siglongjmp(guard->jump, 1);
    }
    // Anything else goes to the previous disposition: a repeated fault meets it when
    // this returns, and a sent signal is raised again (it waits until this returns).
    sigaction(SIGBUS, &previousAction, nullptr);
    if (info->si_code <= 0) {
        raise(SIGBUS);
    }
}

} // namespace

TMappedFile::TMappedFile(int fd, std::size_t windowSize)
    : fd_(fd), window_(std::max<std::size_t>(windowSize, 1)) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
        return;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        return;
    }
    // Read once from start to end: read far ahead, and drop pages behind.
    madvise(data, size, MADV_SEQUENTIAL);
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    data_ = static_cast<char*>(data);
    size_ = size;
}

TMappedFile::~TMappedFile() {
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
}

std::string_view TMappedFile::Next() {
    // The pages walked before leave the process's resident set (the file's pages stay
    // cached); otherwise all of a large file would come to count as its memory.
    const std::size_t walked = at_ / page_ * page_;
    if (walked > dropped_) {
        madvise(data_ + dropped_, walked - dropped_, MADV_DONTNEED);
        dropped_ = walked;
    }
    const std::size_t n = std::min(window_, size_ - at_);
    const std::string_view window(data_ + at_, n);
    at_ += n;
    return window;
}

bool TMappedFile::Touch(void (*touch)(void*), void* context) {
    TGuard guard{data_, data_ + size_, {}};
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(SIGBUS, &action, &previous);
    previousAction = previous;
    bool readable = true;
    // Saves the signal mask, which the jump restores: SIGBUS is blocked in the handler.
    if (sigsetjmp(guard.jump, 1) == 0) {
        activeGuard.store(&guard, std::memory_order_relaxed);
        touch(context);
    } else {
        readable = false;
    }
    activeGuard.store(nullptr, std::memory_order_relaxed);
    sigaction(SIGBUS, &previous, nullptr);
    if (!readable) {
        errno = EIO;
        return false;
    }
    // Taken after the reads, so that a shrink before or during them shows here: the
    // window's bytes past the new end were read as zeros, and what `touch` made of them
    // must not be written.
    struct stat status {};
    if (fstat(fd_, &status) != 0) {
        return false;
    }
    if (status.st_size < static_cast<off_t>(at_)) {
        errno = EIO;
        return false;
    }
    return true;
}

TReader FileReader(int fd) {
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    const off_t startSize = regular ? status.st_size : 0;
    return [fd, regular, startSize](char* buffer, std::size_t size) -> std::ptrdiff_t {
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        if (got == 0 && regular) {
            struct stat now {};
            if (fstat(fd, &now) != 0) {
                return -1;
            }
            if (now.st_size < startSize) {
                errno = EIO;
                return -1;
            }
        }
        return got;
    };
}

} // namespace quorvel::cli
