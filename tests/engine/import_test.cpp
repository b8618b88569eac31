// The import's reading: one read into memory in blocks, the text test, and whether the
// system has the memory for a file.
#include "engine/ImportEngine.h"
#include "tests/support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Bytes in memory, handed out in reads of at most the count asked for; the read
// numbered `failAt` (counted from 1) throws `failure`. It reports `reported` as its
// size (by default its true size) and records every read: where it went, how much was
// asked.
class TMemorySource : public IByteSource {
public:
    struct TRead {
        const unsigned char* buffer;
        std::size_t count;
    };

    explicit TMemorySource(std::string bytes, std::size_t failAt = 0)
        : bytes_(std::move(bytes)), reported_(bytes_.size()), failAt_(failAt) {
        reads.reserve(1000); // so that recording a read allocates nothing
    }
    TMemorySource& Reporting(std::uint64_t size) {
        reported_ = size;
        return *this;
    }
    TMemorySource& FailingWithNoMemory() {
        noMemory_ = true;
        return *this;
    }

    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        reads.push_back({buffer, count});
        if (reads.size() == failAt_) {
            if (noMemory_) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("read failed");
        }
        const std::size_t n = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return reported_; }

    std::vector<TRead> reads;

private:
    std::string bytes_;
    std::uint64_t reported_;
    std::size_t failAt_;
    bool noMemory_ = false;
    std::size_t position_ = 0;
};

// Distinct bytes, so that a byte out of place shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }
    return bytes;
}

std::string Str(const TBytes& bytes) {
    return std::string(bytes.data(), bytes.size());
}

TEST(Import, NumberTextBytesAreExactlyTheTwentyFive) {
    const std::string accepted = "\r\n 0123456789ABCDEFabcdef";
    for (int b = 0; b < 256; ++b) {
        const bool expected = accepted.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(IsNumberTextByte(static_cast<unsigned char>(b)), expected) << "byte " << b;
    }
}

// Every byte value at every place of texts of every length around the 16- and 64-byte
// steps of the test: found exactly when it is no number text.
TEST(Import, TextTestFindsEveryNonTextByteAnywhere) {
    const std::string text = "\r\n 0123456789ABCDEFabcdef";
    for (const std::size_t length : {1U, 15U, 16U, 17U, 63U, 64U, 65U, 80U, 130U}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = text[i % text.size()];
        }
        ASSERT_FALSE(HoldsNonTextByte(bytes)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string probe = bytes;
            for (int b = 0; b < 256; ++b) {
                probe[at] = static_cast<char>(b);
                ASSERT_EQ(HoldsNonTextByte(probe), !IsNumberTextByte(static_cast<unsigned char>(b)))
                    << "byte " << b << " at " << at << " of " << length;
            }
        }
    }
    EXPECT_FALSE(HoldsNonTextByte(""));
}

// A file whose size is told is read in blocks of 1 MiB straight into one buffer, made
// once with room for all of it; one more read finds its end.
TEST(Import, ReadsInBlocksStraightIntoOneBuffer) {
    const std::string content = Pattern(2 * kMiB + kMiB / 2);
    TMemorySource source(content);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    TBytes bytes;
    ASSERT_EQ(ReadFileBytes(source, bytes,
                            [&](std::uint64_t read, std::uint64_t reported) {
                                told.emplace_back(read, reported);
                                return true;
                            }),
              TLoadStop::Completed);
    EXPECT_EQ(Str(bytes), content);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ASSERT_EQ(source.reads.size(), 4U);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source.reads[i].count, i < 2 ? kImportBlockSize : kMiB / 2) << i;
        EXPECT_EQ(source.reads[i].buffer, data + offset) << "read " << i << " not in place";
        offset += source.reads[i].count;
    }
    EXPECT_EQ(kImportBlockSize, kMiB);
    const std::uint64_t size = content.size();
    EXPECT_EQ(told, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                        {kMiB, size}, {2 * kMiB, size}, {size, size}}));
}

TEST(Import, OneAllocationForAFileOfTheSizeItTells) {
    TMemorySource source(Pattern(300000));
    TBytes bytes;
    {
        const test::TFailingAllocations counting(-1);
        ASSERT_EQ(ReadFileBytes(source, bytes), TLoadStop::Completed);
        EXPECT_EQ(counting.Made(), 1);
    }
    EXPECT_EQ(bytes.size(), 300000U);
}

// Files of /proc tell a size of 0, and a file may grow while it is read: either is read
// to its end, the buffer growing by doubling.
TEST(Import, FilesLargerThanTheyTellAreReadToTheirEnd) {
    for (const std::uint64_t reported :
         {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{kMiB}}) {
        const std::string content = Pattern(3 * kMiB + 5);
        TMemorySource source(content);
        source.Reporting(reported);
        TBytes bytes;
        std::uint64_t lastTold = 0;
        EXPECT_EQ(ReadFileBytes(source, bytes,
                                [&](std::uint64_t read, std::uint64_t told) {
                                    EXPECT_EQ(told, reported);
                                    lastTold = read;
                                    return true;
                                }),
                  TLoadStop::Completed)
            << reported;
        EXPECT_EQ(Str(bytes), content) << reported;
        EXPECT_EQ(lastTold, content.size());
        for (std::size_t i = 0; i < source.reads.size(); ++i) {
            EXPECT_LE(source.reads[i].count, kImportBlockSize);
        }
        EXPECT_LT(source.reads.size(), 40U) << reported;
    }
    // Nothing lost at the end of a file that ends on the room made for it.
    TMemorySource exact(Pattern(kMiB));
    TBytes bytes;
    EXPECT_EQ(ReadFileBytes(exact, bytes), TLoadStop::Completed);
    EXPECT_EQ(bytes.size(), kMiB);
}

TEST(Import, StopsKeepTheBytesReadBefore) {
    const std::string content = Pattern(3 * kMiB);
    {
        TMemorySource source(content, 3);
        TBytes bytes;
        EXPECT_EQ(ReadFileBytes(source, bytes), TLoadStop::ReadFailed);
        EXPECT_EQ(Str(bytes), content.substr(0, 2 * kMiB));
    }
    {
        TMemorySource source(content, 2);
        source.FailingWithNoMemory();
        TBytes bytes;
        EXPECT_EQ(ReadFileBytes(source, bytes), TLoadStop::OutOfMemory);
        EXPECT_EQ(Str(bytes), content.substr(0, kMiB));
    }
    {
        // Cancelled after the second block: no read after it.
        TMemorySource source(content);
        TBytes bytes;
        EXPECT_EQ(ReadFileBytes(source, bytes,
                                [](std::uint64_t read, std::uint64_t) { return read < 2 * kMiB; }),
                  TLoadStop::Cancelled);
        EXPECT_EQ(Str(bytes), content.substr(0, 2 * kMiB));
        EXPECT_EQ(source.reads.size(), 2U);
    }
}

// No memory for the room the file tells (allocation 0), or for more room when it turns
// out larger (allocation 1).
TEST(Import, OutOfMemoryForTheBuffer) {
    for (const long failing : {0L, 1L}) {
        TMemorySource source(Pattern(300));
        source.Reporting(100);
        TBytes bytes;
        TLoadStop stop;
        {
            const test::TFailingAllocations failure(failing);
            stop = ReadFileBytes(source, bytes);
        }
        EXPECT_EQ(stop, TLoadStop::OutOfMemory) << failing;
        EXPECT_EQ(bytes.size(), failing == 0 ? 0U : 100U) << failing;
    }
    // A size no buffer can have.
    TMemorySource source("12");
    source.Reporting(~std::uint64_t{0});
    TBytes bytes;
    EXPECT_EQ(ReadFileBytes(source, bytes), TLoadStop::OutOfMemory);
}

// Bytes in memory read anywhere (ReadAt), by any thread; reads at offsets within
// [failFrom, failTo) throw. Records which threads read.
class TAnywhereSource : public IByteSource {
public:
    TAnywhereSource(std::string bytes, std::uint64_t reported)
        : bytes_(std::move(bytes)), reported_(reported) {}
    TAnywhereSource& FailingWithin(std::uint64_t from, std::uint64_t to) {
        failFrom_ = from;
        failTo_ = to;
        return *this;
    }

    std::size_t Read(unsigned char* /*buffer*/, std::size_t /*count*/) override {
        throw std::logic_error("read in order");
    }
    bool CanReadAt() const override { return true; }
    std::size_t ReadAt(unsigned char* buffer, std::size_t count, std::uint64_t offset) override {
        {
            const std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        if (offset >= failFrom_ && offset < failTo_) {
            throw std::runtime_error("read failed");
        }
        if (offset >= bytes_.size()) {
            return 0;
        }
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return reported_; }

    std::size_t Threads() {
        const std::lock_guard lock(mutex_);
        return threads_.size();
    }

private:
    std::string bytes_;
    std::uint64_t reported_;
    std::uint64_t failFrom_ = 1;
    std::uint64_t failTo_ = 0;
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// A large file that can be read anywhere is read in parts at once, one a processor up
// to kMostReaders. Whatever it turns out to hold against the size it told (it shrank
// within the first part or a later one, right where one starts, it grew), the bytes are
// a beginning of the file: all of it, or up to a failure.
TEST(Import, LargeFilesAreReadInPartsAtOnce) {
    const std::uint64_t told = kReadersFrom + 4 * kMiB + 3;
    const std::size_t readers =
        std::min<std::size_t>(kMostReaders, std::thread::hardware_concurrency());
    // Where the first part ends and the last one starts.
    const std::uint64_t half = told / readers / kMiB * kMiB;
    const std::uint64_t last = told / readers * (readers - 1) / kMiB * kMiB;
    struct TCase {
        const char* name;
        std::size_t holds;      // bytes the file holds when it is read
        std::uint64_t failFrom; // reads from here ...
        std::uint64_t failTo;   // ... to here fail
        TLoadStop stop;
        std::size_t kept; // bytes read
    };
    const TCase cases[] = {
        {"as told", told, 1, 0, TLoadStop::Completed, told},
        {"shrank before the middle", 5 * kMiB + 7, 1, 0, TLoadStop::Completed, 5 * kMiB + 7},
        {"shrank after the first part", half + 3 * kMiB + 1, 1, 0, TLoadStop::Completed,
         half + 3 * kMiB + 1},
        {"shrank within the last part", last + kMiB + 5, 1, 0, TLoadStop::Completed,
         last + kMiB + 5},
        {"shrank to where the last part starts", last, 1, 0, TLoadStop::Completed, last},
        {"grew", told + 3 * kMiB + 9, 1, 0, TLoadStop::Completed, told + 3 * kMiB + 9},
        {"failed after the first part", told, half + 2 * kMiB, told, TLoadStop::ReadFailed,
         half + 2 * kMiB},
        {"failed within the last part", told, last + kMiB, last + 2 * kMiB, TLoadStop::ReadFailed,
         last + kMiB},
        {"failed within the first part", told, 3 * kMiB, 4 * kMiB, TLoadStop::ReadFailed, 3 * kMiB},
    };
    for (const TCase& c : cases) {
        const std::string content = Pattern(c.holds);
        TAnywhereSource source(content, told);
        source.FailingWithin(c.failFrom, c.failTo);
        TBytes bytes;
        std::uint64_t lastTold = 0;
        bool growing = true;
        // Every block is checked as read, by the thread that read it.
        std::mutex checkedMutex;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> checked; // [from, to)
        bool checksTrue = true;
        // Told where the blocks of the parts after a short one were dropped (none when the
        // short one is the last); no check of theirs comes after.
        std::optional<std::uint64_t> droppedFrom;
        const auto check = [&](std::string_view block, std::uint64_t offset) {
            const std::lock_guard lock(checkedMutex);
            checksTrue = checksTrue &&
                         block == std::string_view(content).substr(offset, block.size()) &&
                         !(droppedFrom && offset >= half);
            checked.emplace_back(offset, offset + block.size());
        };
        EXPECT_EQ(ReadFileBytes(
                      source, bytes,
                      [&](std::uint64_t read, std::uint64_t reported) {
                          growing = growing && read > lastTold && reported == told;
                          lastTold = read;
                          return true;
                      },
                      check,
                      [&](std::uint64_t from) {
                          const std::lock_guard lock(checkedMutex);
                          EXPECT_FALSE(droppedFrom) << c.name;
                          droppedFrom = from;
                      }),
                  c.stop)
            << c.name;
        EXPECT_TRUE(checksTrue) << c.name;
        const bool shortBeforeTheLast = c.stop == TLoadStop::Completed && c.holds < last;
        EXPECT_EQ(droppedFrom, shortBeforeTheLast ? std::optional(c.holds) : std::nullopt)
            << c.name;
        std::sort(checked.begin(), checked.end());
        std::uint64_t covered = 0;
        for (const auto& [from, to] : checked) {
            covered = from <= covered ? std::max(covered, to) : covered;
        }
        EXPECT_GE(covered, c.kept) << c.name;
        ASSERT_EQ(bytes.size(), c.kept) << c.name;
        EXPECT_TRUE(std::string_view(bytes) == std::string_view(content).substr(0, c.kept))
            << c.name;
        EXPECT_TRUE(growing) << c.name;
        if (c.kept > half) { // the parts after the first came from threads of their own
            EXPECT_EQ(source.Threads(), readers) << c.name;
        }
    }

    // Cancelled: a beginning of the file, no further than the first part.
    TAnywhereSource source(Pattern(told), told);
    TBytes bytes;
    EXPECT_EQ(ReadFileBytes(source, bytes,
                            [](std::uint64_t read, std::uint64_t) { return read < 4 * kMiB; }),
              TLoadStop::Cancelled);
    EXPECT_LE(bytes.size(), half);
    EXPECT_TRUE(std::string_view(bytes) == std::string_view(Pattern(told)).substr(0, bytes.size()));
}

// A real file, read by all the readers: every byte in its place.
TEST(Import, LargeRealFileReadsWhole) {
    const std::string content = Pattern(kReadersFrom + kMiB + 11);
    char path[] = "/tmp/quorvel-import-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    const auto file = OpenFileForReading(path);
    ::unlink(path);
    EXPECT_TRUE(file->CanReadAt());
    TBytes bytes;
    EXPECT_EQ(ReadFileBytes(*file, bytes), TLoadStop::Completed);
    EXPECT_TRUE(std::string_view(bytes) == content);
}

TEST(Import, MemoryForWhatTheSystemHas) {
    EXPECT_TRUE(MemoryFor(0));
    EXPECT_TRUE(MemoryFor(kMiB));
    EXPECT_FALSE(MemoryFor(std::uint64_t{1} << 50)); // 1 PiB
    EXPECT_FALSE(MemoryFor(~std::uint64_t{0}));
}

// A figure of /proc/self/status ("VmSize:" and the like), in bytes.
std::uint64_t StatusFigure(const std::string& key) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return 0;
    }
    char line[256];
    std::uint64_t kb = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key.c_str(), key.size()) == 0) {
            kb = std::strtoull(line + key.size(), nullptr, 10);
        }
    }
    std::fclose(file);
    return kb * 1024;
}

// The limits of the process count too, beside what it uses: checked in a child, whose
// limits do not outlive it. Under a limit 64 MiB above what it uses, 16 MiB fit and
// 256 MiB do not.
TEST(Import, MemoryForWithinTheProcessLimits) {
    for (const auto& [resource, key] :
         {std::pair{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit{};
            ::getrlimit(resource, &limit);
            limit.rlim_cur = StatusFigure(key) + (std::uint64_t{64} << 20);
            if (::setrlimit(resource, &limit) != 0) {
                _exit(3);
            }
            _exit(!MemoryFor(std::uint64_t{16} << 20)   ? 1
                  : MemoryFor(std::uint64_t{256} << 20) ? 2
                                                        : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << key;
    }
}

// What is let go of aside goes on the releasing thread, not the caller's, and waiting
// for released memory waits for it too.
TEST(Import, ReleasedAsideOnAThreadOfItsOwn) {
    struct TOwned {
        explicit TOwned(std::thread::id* at) : where(at) {}
        TOwned(const TOwned&) = delete;
        TOwned& operator=(const TOwned&) = delete;
        std::thread::id* where;
        ~TOwned() {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            *where = std::this_thread::get_id();
        }
    };
    std::thread::id where;
    ASSERT_TRUE(ReleaseLater(std::make_shared<TOwned>(&where)));
    WaitForReleasedMemory();
    EXPECT_NE(where, std::thread::id());
    EXPECT_NE(where, std::this_thread::get_id());
}

} // namespace
} // namespace quorvel
