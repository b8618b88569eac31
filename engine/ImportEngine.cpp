#include "engine/ImportEngine.h"

#include "engine/ByteDump.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr std::array<bool, 256> MakeNumberTextTable() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("\r\n 0123456789ABCDEFabcdef")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}
constexpr std::array<bool, 256> kNumberText = MakeNumberTextTable();

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A regular file read through its POSIX descriptor. Nothing locks the file: other
// programs may read and write it meanwhile.
class TFileByteSource : public IByteSource {
public:
    TFileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~TFileByteSource() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TFileByteSource(const TFileByteSource&) = delete;
    TFileByteSource& operator=(const TFileByteSource&) = delete;

    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        CheckOpen();
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::read(fd_, buffer + done, count - done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowErrno(errno, "Cannot read the file");
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    void Close() override {
        if (fd_ < 0) {
            return;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            ThrowErrno(errno, "Cannot close the file");
        }
    }

    std::uint64_t Size() override { return size_; }

private:
    void CheckOpen() const {
        if (fd_ < 0) {
            ThrowErrno(EBADF, "The file is not open");
        }
    }

    int fd_;
    std::uint64_t size_;
};

} // namespace

std::unique_ptr<IByteSource> OpenFileForReading(const std::string& path) {
    // Non-blocking, so that a named pipe cannot hang the window in open(); such
    // files are refused below anyway.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw TOpenFailure(std::system_error(errno, std::generic_category(), path).what());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw TOpenFailure("Not a regular file: " + path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return std::make_unique<TFileByteSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

bool IsNumberTextByte(unsigned char byte) {
    return kNumberText[byte];
}

bool HoldsNonTextByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return !kNumberText[static_cast<unsigned char>(c)]; });
}

TLoadStop ReadFileBytes(IByteSource& source, std::string& bytes, std::uint64_t maxBytes) {
    std::array<unsigned char, kImportBlockSize> buffer{};
    std::uint64_t total = 0;
    try {
        // Room for the whole file at once when its size is known; it may still grow
        // or shrink, and files of /proc report 0.
        bytes.reserve(bytes.size() + static_cast<std::size_t>(std::min(source.Size(), maxBytes)));
    } catch (const std::bad_alloc&) {
        return TLoadStop::OutOfMemory;
    } catch (...) {
        return TLoadStop::ReadFailed;
    }
    for (;;) {
        try {
            // One byte past the limit at the most, enough to know the file is larger.
            const auto wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size(), maxBytes + 1 - total));
            const std::size_t n = source.Read(buffer.data(), wanted);
            if (n == 0) {
                return TLoadStop::Completed;
            }
            total += n;
            if (total > maxBytes) {
                return TLoadStop::TooLarge;
            }
            bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
        } catch (const std::bad_alloc&) {
            return TLoadStop::OutOfMemory;
        } catch (...) {
            return TLoadStop::ReadFailed;
        }
    }
}

std::string ImportedText(std::string bytes, bool hexDump) {
    if (!hexDump) {
        return bytes;
    }
    // The dump of the command line without its closing line feed. It is made in room
    // for its wide stores, then cut to its length, which keeps the allocation.
    TByteDump dump(TBaseKind::bkHex, 0);
    std::string text(dump.MaxOutput(bytes.size()), '\0');
    text.resize(
        dump.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data()));
    return text;
}

} // namespace quorvel
