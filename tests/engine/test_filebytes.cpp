// Files shown from disk: the bounded cache of a file's blocks against the file read
// whole, its changes, its memory, a sparse file of 100 GiB, and the texts of pieces over
// a file against the same texts made from the same bytes in memory.
#include "engine/BaseInfo.h"
#include "engine/FileBytes.h"
#include "engine/ImportEngine.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"
#include "engine/ValueBytes.h"
#include "engine/ValueMap.h"

#include "ModelEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr std::size_t kBlock = TFileBytes::kBlockSize;
// The most the cache may hold when its blocks are all full. Tests that read more than this compare
// MemoryBytes with it, so a cache that grew with the file would fail them.
constexpr std::size_t kMostMemory = TFileBytes::kCacheBlocks * TFileBytes::kBlockSize;

// The same size and seed give the same bytes on each run, so a failure can be repeated, and a test
// that needs different content for the same file passes another seed.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; i += 4) {
        const auto word = static_cast<std::uint32_t>(random());
        // The last word is cut to what remains: for n = 6 the first turn copies four bytes and the
        // second two. Without the minimum, a size that is no multiple of four would write past the
        // end of the string.
        std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, n - i));
    }
    return bytes;
}

// Number text with line breaks of every kind, a CR LF across the streamed runs' first
// edge, and a CR at its end.
std::string NumberText(std::size_t n, unsigned seed) {
    // The space is repeated so that it is drawn more often than any one digit, which leaves many
    // digit groups short. CR and LF are drawn independently, so lone CRs, lone LFs and CR LF pairs
    // all can occur.
    static constexpr std::string_view kChars = "0123456789ABCDEFabcdef      \r\n";
    std::mt19937 random(seed);
    std::string text(n, '0');
    for (char& c : text) {
        c = kChars[random() % kChars.size()];
    }
    // Strictly greater, because index kStreamRun must exist for the LF. The CR becomes the last
    // byte of the first run and the LF the first byte of the second, so a reader that treats each
    // run alone would count two line breaks instead of one.
    if (n > TFileBytes::kStreamRun) {
        text[TFileBytes::kStreamRun - 1] = '\r';
        text[TFileBytes::kStreamRun] = '\n';
    }
    // Needs a text of at least one character, as back() of an empty string is undefined. It comes
    // after the pair is planted, so with n = kStreamRun + 1 it would overwrite that pair's LF.
    text.back() = '\r';
    return text;
}

// The stream is a temporary, closed at the end of the statement, so the bytes have been handed to
// the system before the caller opens the file. Truncating keeps an existing file in place under
// its name rather than making a new one.
void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// For reads that must succeed. A function that returns a value can't use ASSERT, so a failure is
// recorded and the partly filled text still goes back to the caller. Tests that expect a read to
// fail call the file's Read themselves.
std::string Read(const TFileBytes& file, std::uint64_t offset, std::size_t count) {
    std::string out(count, '\0');
    EXPECT_TRUE(file.Read(offset, count, reinterpret_cast<unsigned char*>(out.data())))
        << offset << " + " << count;
    return out;
}

// Joins the runs of a stream into one text. A caller that leaves `read` null learns of a failed
// stream only from the text being shorter or different, so such callers compare the result with
// the expected bytes.
std::string Streamed(const TFileBytes& file, std::uint64_t offset, std::uint64_t count,
                     bool* read = nullptr) {
    std::string out;
    const bool whole = file.Stream(offset, count, [&](const unsigned char* run, std::size_t n) {
        EXPECT_LE(n, TFileBytes::kStreamRun);
        out.append(reinterpret_cast<const char*>(run), n);
        // True asks for the next run. Since this callback does not stop the stream, a false result
        // from Stream in these tests means that the bytes could not be read.
        return true;
    });
    if (read != nullptr) {
        *read = whole;
    }
    return out;
}

TPieceText TextOf(TPieceList pieces, bool keepLines = false) {
    TPieceText text;
    if (keepLines) {
        // Asked for before the pieces are given, so that line keeping is already on when Assign
        // takes them in. Texts whose line answers are compared need it; the others leave it off.
        text.KeepLines();
    }
    text.Assign(std::move(pieces));
    return text;
}

// Reads characters through ForEachSpan, while other checks use Range. The tests use both on the
// same text so that the two ways of reading are each held against the expected characters.
std::string Spans(const TPieceText& text, std::size_t pos, std::size_t length) {
    std::string out;
    auto append = [&](std::string_view span) {
        out.append(span);
        return true;
    };
    text.ForEachSpan(pos, length, append);
    return out;
}

// The bytes read together with how the reading ended. Both are needed: after a stop, the bytes are
// a good prefix, and the reading tells where in the text it ended and whether the cause was an
// unreadable file.
struct TValueRead {
    std::string bytes;
    TByteReading reading;
};

// `from` is a position in characters, but `count` is a number of values. In a hex dump each value
// takes three characters, so from = 21 and count = 2 give the bytes at index 7 and 8.
TValueRead ValueBytes(const TPieceText& text, TBaseKind base, std::size_t from = 0,
                      std::size_t count = TValueMap::kAllValues) {
    TValueRead result;
    auto collect = [&](std::string_view run) {
        result.bytes.append(run);
        return true;
    };
    result.reading = ReadValueBytes(text, base, from, count, collect);
    return result;
}

// Gives each test a directory of its own. The test framework makes a new fixture object for each
// test, so plain names such as "f" or "sparse" in one test can't meet the files of another, even
// when several test processes run at once.
class FileBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "filebytes-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable string, and the final name
        // is known only after it succeeds. That is why dir_ is set afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string path = PathOf(name);
        WriteBytes(path, bytes);
        return path;
    }

    // Makes `path` a file of `size` bytes without writing any (a sparse file), where the
    // file system allows it.
    static bool Sparse(const std::string& path, std::uint64_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        // Extending a file with ftruncate makes the new part read as zeros, which the tests over
        // sparse files rely on. The result is kept in a variable so that the descriptor is closed
        // whether the call succeeded or not.
        const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        return sized;
    }

    std::filesystem::path dir_;
};

// ---- The cache against the file read whole ------------------------------------------------

TEST_F(FileBytesTest, ReadsWhatTheFileHolds) {
    // The sizes lie on both sides of each case in the block arithmetic: no block, a block of one
    // byte, one byte short of a block, exactly one, one byte into the second, and several blocks
    // with a partial one at the end.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 123}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        const auto file = TFileBytes::Open(Write("f", bytes));
        ASSERT_EQ(file->Size(), size);
        EXPECT_EQ(file->Path(), PathOf("f"));
        struct TCase {
            std::size_t offset;
            std::size_t count;
        };
        // Reads of no bytes, at the start and exactly at the end, must succeed and give nothing.
        // For the empty file these are the only cases, since the others need at least one byte.
        std::vector<TCase> cases = {{0, 0}, {size, 0}, {0, size}};
        if (size > 0) {
            cases.push_back({0, 1});
            cases.push_back({size - 1, 1});
            cases.push_back({size - size / 3, size / 3}); // the last, partial block
        }
        for (std::size_t edge = kBlock; edge < size; edge += kBlock) { // across block edges
            // Two bytes, one on each side of the edge. With size = kBlock + 1 the minimum compares
            // 2 with size - edge + 1 = 2, so the read ends exactly at the end of the file.
            cases.push_back({edge - 1, std::min<std::size_t>(2, size - edge + 1)});
            // Starts 100 bytes before one edge and, where the file is long enough, ends 100 bytes
            // after the next, so a single read takes the end of one block, a whole block and the
            // start of a third.
            cases.push_back({edge - 100, std::min<std::size_t>(kBlock + 200, size - edge + 100)});
        }
        std::mt19937 random(7);
        for (int i = 0; i < 200 && size > 0; ++i) {
            const std::size_t offset = random() % size;
            // The added 1 lets a read reach exactly to the end of the file and keeps the divisor
            // above zero. With size 10 and offset 9 the count is 0 or 1.
            cases.push_back({offset, random() % (size - offset + 1)});
        }
        for (const TCase& c : cases) {
            ASSERT_EQ(Read(*file, c.offset, c.count), bytes.substr(c.offset, c.count))
                << c.offset << " + " << c.count;
        }
        EXPECT_EQ(Streamed(*file, 0, size), bytes);
        // A stream that starts in the middle: its runs are counted from the offset asked for, and
        // the bytes must still be those of the file from there on.
        EXPECT_EQ(Streamed(*file, size / 2, size - size / 2), bytes.substr(size / 2));
        EXPECT_EQ(file->State(), TFileBytes::TState::Unchanged);
        EXPECT_EQ(file->Check(), TFileBytes::TState::Unchanged);
    }
}

TEST_F(FileBytesTest, HoldsAtMostItsBlocks) {
    // More blocks than the cache can hold, the last one partial. Reading through the file must
    // therefore drop blocks, and the second pass must read dropped ones again and still give the
    // right bytes.
    const std::size_t size = (TFileBytes::kCacheBlocks + 3) * kBlock + 77;
    const std::string bytes = RandomBytes(size, 3);
    const auto file = TFileBytes::Open(Write("large", bytes));
    // Through it twice, in reads that cross blocks, each time as the file holds.
    constexpr std::size_t kRead = kBlock / 3 + 11;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t at = 0; at < size; at += kRead) {
            const std::size_t n = std::min(kRead, size - at);
            ASSERT_EQ(Read(*file, at, n), bytes.substr(at, n)) << at;
            // Checked after each read and not just at the end, so that a cache which overshoots
            // for a moment and then shrinks back is caught too.
            ASSERT_LE(file->MemoryBytes(), kMostMemory);
        }
    }
    EXPECT_GT(file->MemoryBytes(), 0U);
    // The cache is in use at this point, so equality after the stream shows both that streaming
    // adds no block and that it drops none.
    const std::size_t held = file->MemoryBytes();
    EXPECT_EQ(Streamed(*file, 0, size), bytes);
    EXPECT_EQ(file->MemoryBytes(), held); // a stream fills no block
    // A text over it holds what the cache holds, not the file's size.
    const TPieceText text = TextOf(FromDiskPieces(file, TBaseKind::bkHex, false));
    // The extra 1 MiB leaves room for what the text itself needs for its pieces, beside a full
    // cache.
    EXPECT_LE(text.MemoryBytes(), kMostMemory + (std::size_t{1} << 20));
}

TEST_F(FileBytesTest, ReadByThreadsAtOnce) {
    const std::size_t size = (TFileBytes::kCacheBlocks + 3) * kBlock + 5;
    const std::string bytes = RandomBytes(size, 5);
    const auto file = TFileBytes::Open(Write("shared", bytes));
    // Threads reading through the cache (more blocks than it holds among them) and
    // streaming past it, each checking what it got.
    std::vector<std::thread> threads;
    // The threads only count what went wrong, and the one expectation is made after they are
    // joined. The count is atomic because several threads may raise it at the same time.
    std::atomic<int> wrong{0};
    for (unsigned t = 0; t < 4; ++t) {
        // The thread number is captured by value, as the loop changes it while the thread runs.
        // The file, the bytes and the count are captured by reference, which holds because all
        // threads are joined before these go out of scope.
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::string out;
            for (int i = 0; i < 300; ++i) {
                const std::size_t offset = random() % size;
                // Up to just under two blocks, cut at the end of the file. The offset is below the
                // size, so the subtraction can't wrap; a count of zero may be drawn and must
                // succeed as well.
                const std::size_t count =
                    std::min<std::size_t>(random() % (2 * kBlock), size - offset);
                out.assign(count, '\0');
                // Thread 3 streams and the other three read through the cache, so both ways run
                // against the same file object at the same time.
                const bool read =
                    t == 3
                        ? file->Stream(offset, count,
                                       [&, at = std::size_t{0}](const unsigned char* run,
                                                                std::size_t n) mutable {
                                           std::memcpy(out.data() + at, run, n);
                                           at += n;
                                           return true;
                                       })
                        : file->Read(offset, count, reinterpret_cast<unsigned char*>(out.data()));
                if (!read || out != bytes.substr(offset, count) ||
                    file->MemoryBytes() > kMostMemory) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FileBytesTest, ASparseFileOf100GiB) {
    // The 64-bit type has to come before the shift: 100 << 30 is 107,374,182,400, far beyond what
    // a 32-bit integer holds.
    constexpr std::uint64_t kSize = std::uint64_t{100} << 30;
    const std::string path = PathOf("sparse");
    if (!Sparse(path, kSize)) {
        GTEST_SKIP() << "no sparse file of 100 GiB here";
    }
    const auto file = TFileBytes::Open(path);
    EXPECT_EQ(file->Size(), kSize);
    // Ten bytes longer than a block, so no read of this size fits in one block. The last of the
    // three offsets makes the read end exactly at the end of the file.
    const std::string zeros(kBlock + 10, '\0');
    for (const std::uint64_t at : {std::uint64_t{0}, kSize / 2 - 5, kSize - kBlock - 10}) {
        EXPECT_EQ(Read(*file, at, zeros.size()), zeros) << at;
    }
    EXPECT_EQ(Read(*file, kSize - 1, 1), std::string(1, '\0'));
    EXPECT_LE(file->MemoryBytes(), kMostMemory);
    // Its dump is a text of 300 GiB, read anywhere.
    const TPieceText text = TextOf(FromDiskPieces(file, TBaseKind::bkHex, false));
    ASSERT_EQ(text.Size(), DumpLength(kSize, TBaseKind::bkHex));
    // A dump has a space between values but none after the last one: three hex values end the text
    // in 2 + 1 + 2 + 1 + 2 = 8 characters.
    EXPECT_EQ(text.Range(text.Size() - 8, 8), "00 00 00");
    // Value kSize / 2 starts at three times its index, so one position earlier is the space before
    // it. Six characters from there are that space, a value, a space and the next value.
    EXPECT_EQ(text.Range(kSize / 2 * 3 - 1, 6), " 00 00");
    EXPECT_EQ(FilesOf(text).size(), 1U);
    EXPECT_LE(file->MemoryBytes(), kMostMemory);
    EXPECT_EQ(file->State(), TFileBytes::TState::Unchanged);
}

// ---- Changes while it is read -------------------------------------------------------------

TEST_F(FileBytesTest, TellsChangesAndKeepsWhatItRead) {
    // Four blocks, so that two can be cached before the change and two are left that have not been
    // read when it happens.
    const std::size_t size = 4 * kBlock;
    const std::string bytes = RandomBytes(size, 11);
    struct TCase {
        const char* name;
        // Each change gets the path and other bytes of the same length as the first ones. Where
        // these are written over the old content or put in its place, the size alone can't tell
        // that the file changed.
        void (*change)(const std::string& path, const std::string& other);
        TFileBytes::TState state;
    };
    const TCase cases[] = {
        {"shrinks",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(::truncate(path.c_str(), kBlock), 0);
         },
         TFileBytes::TState::Changed},
        {"grows",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "more";
         },
         TFileBytes::TState::Changed},
        {"rewritten at its size",
         [](const std::string& path, const std::string& other) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0),
                       static_cast<ssize_t>(other.size()));
             struct stat info {};
             ASSERT_EQ(::fstat(fd, &info), 0);
             // The first time, that of the last access, is written back as it was, because
             // futimens sets both. Only the modification time moves, by one second.
             timespec times[2] = {info.st_atim, info.st_mtim};
             times[1].tv_sec += 1; // a time of its own, however coarse the file system's
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         },
         TFileBytes::TState::Changed},
        {"replaced",
         [](const std::string& path, const std::string& other) {
             const std::string next = path + ".new";
             WriteBytes(next, other);
             // The rename puts another file under the path, while a descriptor opened before still
             // refers to the old one. Here neither the size nor the old file's content gives the
             // change away; what differs is which file the path names.
             ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
         },
         TFileBytes::TState::Changed},
        {"deleted",
         [](const std::string& path, const std::string&) { ASSERT_EQ(::unlink(path.c_str()), 0); },
         TFileBytes::TState::Deleted},
        {"deleted, then another made in its place",
         [](const std::string& path, const std::string& other) {
             // Once the second file exists the path names a file again, so the expected state is
             // Changed and not Deleted.
             ASSERT_EQ(::unlink(path.c_str()), 0);
             WriteBytes(path, other);
         },
         TFileBytes::TState::Changed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("changing", bytes);
        const auto file = TFileBytes::Open(path);
        EXPECT_EQ(Read(*file, kBlock - 5, 10), bytes.substr(kBlock - 5, 10)); // blocks 0 and 1
        c.change(path, RandomBytes(size, 12));
        // On POSIX systems the data of an unlinked file stays until its last descriptor is closed.
        // A deleted file thus still holds the bytes it was opened with, and the reads below are
        // expected to succeed for it, but to fail for a changed one.
        const bool deleted = c.state == TFileBytes::TState::Deleted;
        // Block 3, not cached: read on a deleted file, not once the file changed; what
        // could not be read is left as it was.
        std::string out(kBlock, 'x');
        const bool read =
            file->Read(3 * kBlock, kBlock, reinterpret_cast<unsigned char*>(out.data()));
        EXPECT_EQ(read, deleted);
        EXPECT_EQ(out, deleted ? bytes.substr(3 * kBlock) : std::string(kBlock, 'x'));
        EXPECT_EQ(file->State(), c.state);
        EXPECT_EQ(file->Check(), c.state);
        // The blocks read before are still given; nothing new is.
        EXPECT_EQ(Read(*file, 0, 2 * kBlock), bytes.substr(0, 2 * kBlock));
        // The last byte of block 1, the whole of block 2 and the first byte of block 3: 1 + kBlock
        // + 1. The read starts in a kept block and goes on into blocks that were not read before
        // the change.
        std::string across(kBlock + 2, 'x');
        EXPECT_EQ(file->Read(2 * kBlock - 1, across.size(),
                             reinterpret_cast<unsigned char*>(across.data())),
                  deleted);
        // Holds in both outcomes: a read that fails further on has still filled in the part that
        // came from a kept block. A caller must go by the returned value and not by whether the
        // buffer was touched.
        EXPECT_EQ(across[0], bytes[2 * kBlock - 1]);
        bool streamed = false;
        // On a changed file the stream fails even though the first two blocks are cached, because
        // streaming reads past the cache. Its text is compared only for the deleted file, where it
        // must be complete.
        const std::string stream = Streamed(*file, 0, size, &streamed);
        EXPECT_EQ(streamed, deleted);
        if (deleted) {
            EXPECT_EQ(stream, bytes);
        }
        EXPECT_EQ(file->State(), c.state);
        // What a watch saw written is a change, whatever the file's size and time say.
        file->MarkChanged();
        // The mark also overrides Deleted: in the two cases where the file was only readable after
        // deletion or already changed, Check gives Changed from here on, and a stream of even one
        // byte is refused.
        EXPECT_EQ(file->Check(), TFileBytes::TState::Changed);
        EXPECT_FALSE(file->Stream(0, 1, [](const unsigned char*, std::size_t) { return true; }));
    }
}

// ---- Texts of pieces over a file ----------------------------------------------------------

TEST_F(FileBytesTest, DumpsOverAFileAreThoseOfItsBytes) {
    const std::string bytes = RandomBytes(3 * kBlock + 5, 21);
    const auto file = TFileBytes::Open(Write("dump", bytes));
    const auto memory = TByteBlock::Adopt(std::string(bytes));
    for (const TBaseKind base : {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin}) {
        SCOPED_TRACE(static_cast<int>(base));
        const TPieceText onDisk = TextOf(FromDiskPieces(file, base, false));
        const TPieceText inMemory = TextOf({DumpPiece(memory, base)});
        ASSERT_EQ(onDisk.Size(), inMemory.Size());
        // Characters from the start of one value to the start of the next, the digits and a space:
        // 3 for hex, 4 for decimal, 9 for binary. Multiplying a byte's index by it gives its place
        // in the dump.
        const std::size_t stride = DigitCount(base) + 1;
        const std::size_t size = inMemory.Size();
        // The start, one character into the first value, windows over the text of the first block
        // edge and just past the second, and the last nine characters.
        for (const std::size_t pos : {std::size_t{0}, std::size_t{1}, kBlock * stride - 3,
                                      2 * kBlock * stride + 1, size - 9}) {
            EXPECT_EQ(onDisk.Range(pos, 9), inMemory.Range(pos, 9)) << pos;
        }
        EXPECT_EQ(Spans(onDisk, 0, size), Spans(inMemory, 0, size));
        // Starts and ends away from the ends of the dump, so the spans must also be right when the
        // range begins or stops partway through what a block gives.
        EXPECT_EQ(Spans(onDisk, 5, size - 10), Spans(inMemory, 5, size - 10));
        const TValueRead fromDisk = ValueBytes(onDisk, base);
        EXPECT_EQ(fromDisk.bytes, bytes);
        EXPECT_EQ(fromDisk.reading.values, bytes.size());
        EXPECT_FALSE(fromDisk.reading.unreadable);
        // From a value within, and cut short.
        EXPECT_EQ(ValueBytes(onDisk, base, 7 * stride, kBlock).bytes, bytes.substr(7, kBlock));
        // A conversion hands the dump on, or shifts it past a digit typed before it.
        for (const bool typedBefore : {false, true}) {
            TPieceText source = TextOf({DumpPiece(memory, base)});
            TPieceText sourceOnDisk = TextOf(FromDiskPieces(file, base, false));
            if (typedBefore) {
                // One character before the dump moves each later digit by half a byte: "1" before
                // "AB CD" leaves the digits 1 A B C D, which pair up differently from the bytes of
                // the file.
                const TPieceList digit = {StoredPiece(TByteBlock::Adopt("1"))};
                source.Replace(0, 0, digit);
                sourceOnDisk.Replace(0, 0, digit);
            }
            // The same converter runs over the dump in memory, so this compares the two sources
            // with each other. Equal stops are required before the targets are compared, as a
            // difference there would make the rest meaningless.
            const TPieceConversion expected = ConvertToPieces(base, source);
            const TPieceConversion converted = ConvertToPieces(base, sourceOnDisk);
            ASSERT_EQ(converted.stop, expected.stop);
            ASSERT_EQ(converted.values, expected.values);
            const TPieceText first = TextOf(converted.first);
            const TPieceText second = TextOf(converted.second);
            EXPECT_EQ(Spans(first, 0, first.Size()),
                      Spans(TextOf(expected.first), 0, TextOf(expected.first).Size()));
            EXPECT_EQ(Spans(second, 0, second.Size()),
                      Spans(TextOf(expected.second), 0, TextOf(expected.second).Size()));
        }
    }
}

TEST_F(FileBytesTest, EditedDumpsOverAFileReadAsTheirCharacters) {
    const std::string bytes = RandomBytes(2 * kBlock + 3, 23);
    const auto file = TFileBytes::Open(Write("edited", bytes));
    // Digits that keep the text good to its end (a decimal value may grow past 255).
    for (const auto& [base, digits] :
         {std::pair{TBaseKind::bkHex, std::string_view("0123456789ABCDEF ")},
          std::pair{TBaseKind::bkBin, std::string_view("01 ")}}) {
        SCOPED_TRACE(static_cast<int>(base));
        TPieceText text = TextOf(FromDiskPieces(file, base, false));
        // From here on the string gets the same edits as the text and serves as the record of what
        // its characters should be.
        std::string model = Spans(text, 0, text.Size());
        TAddedText added;
        std::mt19937 random(static_cast<unsigned>(base) + 5);
        for (int edit = 0; edit < 40; ++edit) {
            test::EditBoth(text, model, added, random, 3000, edit % 2 == 0, [&] {
                // One to three copies of a single drawn character, so digits land singly, in pairs
                // and in threes, and the digits after them in the dump change their pairing.
                return std::string(1 + random() % 3, digits[random() % digits.size()]);
            });
        }
        // Stops the test here when the characters already differ, because the comparisons of bytes
        // and conversions below take both texts to hold the same characters.
        ASSERT_EQ(Spans(text, 0, text.Size()), model);
        // The bytes, and the conversion, as of the characters held whole in memory.
        const TPieceText plain = TextOf({StoredPiece(TByteBlock::Adopt(std::string(model)))});
        const TValueRead read = ValueBytes(text, base);
        const TValueRead expected = ValueBytes(plain, base);
        EXPECT_EQ(read.bytes, expected.bytes);
        EXPECT_EQ(read.reading.stop, expected.reading.stop);
        EXPECT_EQ(read.reading.errorStart, expected.reading.errorStart);
        // Keeps the comparisons from passing on next to nothing: had both readings stopped at an
        // early edit, their bytes would match too. More than half of the file has to come through.
        EXPECT_GT(read.bytes.size(), bytes.size() / 2);
        const TPieceConversion converted = ConvertToPieces(base, text);
        const TPieceConversion convertedPlain = ConvertToPieces(base, plain);
        ASSERT_EQ(converted.stop, convertedPlain.stop);
        const TPieceText first = TextOf(converted.first);
        const TPieceText firstPlain = TextOf(convertedPlain.first);
        EXPECT_EQ(Spans(first, 0, first.Size()), Spans(firstPlain, 0, firstPlain.Size()));
    }
}

TEST_F(FileBytesTest, BytesLostToAChangeShowAsQuestionMarks) {
    const std::string bytes = RandomBytes(3 * kBlock, 31);
    const std::string path = Write("lost", bytes);
    const struct {
        TBaseKind base;
        const char* lost;
    } cases[] = {
        {TBaseKind::bkHex, "?? ??"},
        {TBaseKind::bkDec, "??? ???"},
        {TBaseKind::bkBin, "???????? ????????"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        // The case before left the file truncated to nothing, so the content is written anew and a
        // new file object is opened, which knows nothing of the earlier change.
        Write("lost", bytes);
        const auto file = TFileBytes::Open(path);
        const TPieceText text = TextOf(FromDiskPieces(file, c.base, false));
        const TPieceText inMemory =
            TextOf({DumpPiece(TByteBlock::Adopt(std::string(bytes)), c.base)});
        const std::size_t stride = DigitCount(c.base) + 1;
        // Two values and the space between them: 2 x 3 - 1 = 5 characters for hex, 7 for decimal,
        // 17 for binary, the same lengths as the `lost` texts.
        const std::string before = text.Range(0, 2 * stride - 1); // caches block 0
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        EXPECT_EQ(text.Range(0, 2 * stride - 1), before);
        EXPECT_EQ(text.Range(kBlock * stride, 2 * stride - 1), c.lost);
        // Across the edge of what was kept: the last value kept, then the first lost.
        EXPECT_EQ(text.Range(kBlock * stride - stride, 2 * stride - 1),
                  inMemory.Range(kBlock * stride - stride, stride) +
                      std::string(c.lost).substr(0, stride - 1));
        EXPECT_EQ(file->State(), TFileBytes::TState::Changed);
        // The bytes stop where they are lost, and say why.
        const TValueRead read = ValueBytes(text, c.base);
        EXPECT_EQ(read.bytes, bytes.substr(0, kBlock));
        EXPECT_NE(read.reading.stop, TConversionStop::Completed);
        // The error position is counted in characters of the text and not in bytes: the first lost
        // value has index kBlock and starts at kBlock times the stride.
        EXPECT_EQ(read.reading.errorStart, kBlock * stride);
        EXPECT_TRUE(read.reading.unreadable);
        TValueMap map(c.base);
        // The search must report that it stopped, and not that the bytes are absent, since the
        // part it could not read might have held them.
        const TFindResult found = FindBytes(map, text, "\x01\x02\x03\x04\x05", 0, true, {});
        EXPECT_EQ(found.outcome, TFindOutcome::Stopped);
        EXPECT_TRUE(found.unreadable);
        // A conversion stops there too.
        EXPECT_NE(ConvertToPieces(c.base, TextOf(FromDiskPieces(file, c.base, false))).stop,
                  TConversionStop::Completed);
    }
}

TEST_F(FileBytesTest, StoredTextOverAFileIsThatOfItsBytes) {
    // Longer than one streamed run, so that NumberText plants its CR LF across the edge of the run
    // and the listing of lines has to carry on from one run into the next.
    const std::string bytes = NumberText(TFileBytes::kStreamRun + kBlock + 100, 41);
    const auto file = TFileBytes::Open(Write("text.txt", bytes));
    EXPECT_TRUE(StartsAsText(*file));
    EXPECT_EQ(TestFileText(*file), TFileText::Text);
    const TPieceText inMemory = TextOf({StoredPiece(TByteBlock::Adopt(std::string(bytes)))}, true);
    // Listed at once, and listed in two goes when the first is stopped after a run.
    for (const bool stoppedOnce : {false, true}) {
        SCOPED_TRACE(stoppedOnce);
        const TPieceList pieces = FromDiskPieces(file, TBaseKind::bkHex, true);
        if (stoppedOnce) {
            // A callback that gives false stops the listing, and the call reports that it is not
            // complete. The text made from the same block afterwards must still have the same
            // lines as the one in memory.
            EXPECT_FALSE(
                pieces[0].block->ListFileLines([](std::uint64_t, std::uint64_t) { return false; }));
        }
        const TPieceText onDisk = TextOf(pieces, true);
        ASSERT_EQ(onDisk.Size(), inMemory.Size());
        ASSERT_EQ(onDisk.LineCount(), inMemory.LineCount());
        for (std::size_t line = 0; line < inMemory.LineCount(); line += 97) {
            ASSERT_EQ(onDisk.LineStart(line), inMemory.LineStart(line)) << line;
            ASSERT_EQ(onDisk.CrLfBefore(line), inMemory.CrLfBefore(line)) << line;
        }
        // This position is the LF of the pair split by the run's edge. The next line starts after
        // it, so it still belongs to the line the CR is on; taking the CR for a break of its own
        // would give a line number one too high.
        EXPECT_EQ(onDisk.LineOf(TFileBytes::kStreamRun), inMemory.LineOf(TFileBytes::kStreamRun));
        EXPECT_EQ(onDisk.Range(kBlock - 4, 8), inMemory.Range(kBlock - 4, 8));
        EXPECT_EQ(Spans(onDisk, 3, onDisk.Size() - 3), bytes.substr(3));
        const TValueRead fromDisk = ValueBytes(onDisk, TBaseKind::bkHex);
        const TValueRead expected = ValueBytes(inMemory, TBaseKind::bkHex);
        EXPECT_EQ(fromDisk.bytes, expected.bytes);
        EXPECT_EQ(fromDisk.reading.stop, expected.reading.stop);
        // Each text gets its own map, so that the count and the start of a value are worked out
        // separately over the file and over memory before they are compared.
        TValueMap map(TBaseKind::bkHex);
        TValueMap mapInMemory(TBaseKind::bkHex);
        EXPECT_EQ(map.Count(onDisk), mapInMemory.Count(inMemory));
        EXPECT_EQ(map.StartOf(onDisk, 12345), mapInMemory.StartOf(inMemory, 12345));
    }
}

TEST_F(FileBytesTest, TellsTextFromBinary) {
    const std::string text = NumberText(TFileBytes::kStreamRun + kBlock, 51);
    std::string late = text;
    // 'G' is not a hex digit, and it stands in the second run. The look at the start alone
    // therefore still takes the file for text, while the test of the whole file must find it.
    late[TFileBytes::kStreamRun + 10] = 'G';
    std::string early = text;
    early[kBlock - 1] = '\0';
    const struct {
        const char* name;
        // Refers to the strings above instead of copying them, which holds as they live longer
        // than this array.
        const std::string& bytes;
        bool startsAsText;
        TFileText whole;
    } cases[] = {
        {"text", text, true, TFileText::Text},
        {"not text after its first run", late, true, TFileText::Binary},
        {"not text in its first block", early, false, TFileText::Binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = TFileBytes::Open(Write("t", c.bytes));
        EXPECT_EQ(StartsAsText(*file), c.startsAsText);
        std::uint64_t told = 0;
        EXPECT_EQ(TestFileText(*file,
                               [&](std::uint64_t done, std::uint64_t total) {
                                   EXPECT_EQ(total, c.bytes.size());
                                   // Starting from zero, each report must be greater than the one
                                   // before, so the first must already tell of some bytes done and
                                   // no report may come twice.
                                   EXPECT_GT(done, told);
                                   told = done;
                                   return true;
                               }),
                  c.whole);
        // Cancelling gives no verdict for a file that is good so far, even the one with its 'G' in
        // the second run. A bad byte in the first block is found before the cancel counts, so that
        // file is still Binary.
        EXPECT_EQ(TestFileText(*file, [](std::uint64_t, std::uint64_t) { return false; }),
                  c.startsAsText ? TFileText::Cancelled : TFileText::Binary);
    }
}

TEST_F(FileBytesTest, FilesOfATextEachOnce) {
    const auto one = TFileBytes::Open(Write("one", RandomBytes(100, 1)));
    const auto two = TFileBytes::Open(Write("two", NumberText(100, 2)));
    TPieceList pieces = FromDiskPieces(one, TBaseKind::bkHex, false);
    pieces.push_back(StoredPiece(TByteBlock::Adopt(" 0D ")));
    const TPieceList second = FromDiskPieces(two, TBaseKind::bkHex, true);
    pieces.insert(pieces.end(), second.begin(), second.end());
    // A second dump of the first file, through a block of its own and in another base. The list
    // must still have two entries, in the order in which the files first appear, so files have to
    // be told apart by the file and not by the block.
    pieces.push_back(DumpPiece(TByteBlock::OverFile(one), TBaseKind::bkDec));
    const TPieceText text = TextOf(pieces);
    const std::vector<std::shared_ptr<const TFileBytes>> files = FilesOf(text);
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0], one);
    EXPECT_EQ(files[1], two);
    // Through a conversion's target made when it is read.
    const TPieceConversion converted = ConvertToPieces(TBaseKind::bkHex, TextOf(second), {}, 1);
    EXPECT_EQ(FilesOf(TextOf(converted.first)),
              std::vector<std::shared_ptr<const TFileBytes>>{two});
    EXPECT_TRUE(FilesOf(TextOf({StoredPiece(TByteBlock::Adopt("12"))})).empty());
}

// ---- A dump shifted past a waiting digit, made when read ----------------------------------

std::string All(const TPieceText& text) {
    return Spans(text, 0, text.Size());
}

// The same characters held whole in memory: what every reading is checked against.
TPieceText Plain(const TPieceText& text) {
    return TextOf({StoredPiece(TByteBlock::Adopt(All(text)))});
}

// The memory the blocks of `pieces` hold that those of `source` do not.
std::size_t MemoryBeyond(const TPieceList& pieces, const TPieceText& source) {
    // Starts with the blocks of the source and takes in each new block as it is counted. A block
    // shared by several pieces thus adds its capacity once, and one taken over from the source
    // adds nothing.
    std::vector<const TByteBlock*> seen;
    source.ForEachPiece([&](const TPiece& p) { seen.push_back(p.block.get()); });
    std::size_t bytes = 0;
    for (const TPiece& p : pieces) {
        if (std::find(seen.begin(), seen.end(), p.block.get()) == seen.end()) {
            seen.push_back(p.block.get());
            bytes += p.block->Capacity();
        }
    }
    return bytes;
}

// Whether `pieces` hold a dump of bytes made when read (neither stored nor a file's).
bool HoldsLazyShift(const TPieceList& pieces) {
    return std::any_of(pieces.begin(), pieces.end(), [](const TPiece& p) {
        return p.kind == TPieceKind::Dump && p.block->Demand() != nullptr &&
               p.block->File() == nullptr;
    });
}

// The targets of `got` read as those of `expected`: whole, in windows about the blocks'
// edges, and as value bytes, whole and from within.
void ExpectSameTargets(const TPieceConversion& got, const TPieceConversion& expected,
                       TBaseKind from) {
    ASSERT_EQ(got.stop, expected.stop);
    EXPECT_EQ(got.values, expected.values);
    for (const bool second : {false, true}) {
        // A conversion gives two targets, each in its own base. From hex the first is decimal and
        // the second binary, and the stride and the reading of the values below have to follow
        // that base.
        const TBaseKind base = second ? BaseInfo(from).secondTarget : BaseInfo(from).firstTarget;
        SCOPED_TRACE(static_cast<int>(base));
        const TPieceText text = TextOf(second ? got.second : got.first);
        const TPieceText want = TextOf(second ? expected.second : expected.first);
        ASSERT_EQ(All(text), All(want));
        const std::size_t stride = DigitCount(base) + 1;
        for (const std::size_t value :
             {std::size_t{0}, std::size_t{4095}, kBlock - 1, kBlock + 1, 2 * kBlock - 2}) {
            // A window near the end is moved back so that its 20 characters fit. The target must
            // have at least 20 characters, or the subtraction would wrap round to a huge position.
            const std::size_t pos = std::min(value * stride, want.Size() - 20);
            EXPECT_EQ(text.Range(pos, 20), want.Range(pos, 20)) << pos;
        }
        EXPECT_EQ(ValueBytes(text, base).bytes, ValueBytes(want, base).bytes);
        // Starts at value 7 and takes kBlock + 3 values, up to value kBlock + 9, so the reading
        // begins inside one block and ends inside the next.
        EXPECT_EQ(ValueBytes(text, base, 7 * stride, kBlock + 3).bytes,
                  ValueBytes(want, base, 7 * stride, kBlock + 3).bytes);
    }
}

// A hex digit typed before a long dump, in memory or over a file, or cuts within its
// values: the targets in each base are dumps of the bytes shifted by a nibble, made when
// read, and read as the conversion of the same characters held whole; they hold none of
// the shifted bytes.
TEST_F(FileBytesTest, ShiftedDumpsAreMadeWhenRead) {
    const std::string bytes = RandomBytes(2 * kBlock + 5, 61);
    // The checks below expect shifts made when read, for which the dump has to be longer than
    // kLazyShift. Should that bound grow past this size, the test stops here with a plain reason.
    ASSERT_GT(bytes.size(), kLazyShift);
    const auto file = TFileBytes::Open(Write("shifted", bytes));
    const auto memory = TByteBlock::Adopt(std::string(bytes));
    const TPieceList digit = {StoredPiece(TByteBlock::Adopt("1"))};
    const TPieceList value = {StoredPiece(TByteBlock::Adopt("4E"))};
    const struct {
        const char* name;
        std::function<void(TPieceText&)> edit;
    } edits[] = {
        {"a digit typed first", [&](TPieceText& t) { t.Replace(0, 0, digit); }},
        {"the first digit deleted", [&](TPieceText& t) { t.Replace(0, 1, {}); }},
        {"a digit typed first, a value typed over",
         [&](TPieceText& t) {
             t.Replace(0, 0, digit);
             // The typed digit moves the dump by one character, so value kBlock starts at 1 + 3 x
             // kBlock. Its two digits are replaced by two others, which leaves the pairing of the
             // digits after it as it was.
             t.Replace(1 + 3 * kBlock, 2, value);
         }},
        {"a digit typed first, one deleted further on",
         [&](TPieceText& t) {
             t.Replace(0, 0, digit);
             // Takes away the second digit of value kBlock + 7. Before that place there are now 1
             // + 2 x (kBlock + 7) + 1 digits, an even number, so from there on the digits pair up
             // as the original bytes again and the shift ends.
             t.Replace(1 + 3 * (kBlock + 7) + 1, 1, {});
         }},
    };
    for (const bool onDisk : {false, true}) {
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(e.name) + (onDisk ? ", over a file" : ", in memory"));
            TPieceText text = TextOf(onDisk ? FromDiskPieces(file, TBaseKind::bkHex, false)
                                            : TPieceList{DumpPiece(memory, TBaseKind::bkHex)});
            e.edit(text);
            const TPieceConversion got = ConvertToPieces(TBaseKind::bkHex, text);
            EXPECT_TRUE(HoldsLazyShift(got.first));
            EXPECT_TRUE(HoldsLazyShift(got.second));
            // An eighth of the bytes is far less than a stored copy of the shifted bytes would
            // take. Over a file the bound also leaves room for the file's full cache.
            EXPECT_LT(MemoryBeyond(got.first, text), (onDisk ? kMostMemory : 0) + bytes.size() / 8);
            ExpectSameTargets(got, ConvertToPieces(TBaseKind::bkHex, Plain(text)),
                              TBaseKind::bkHex);
            if (onDisk) {
                EXPECT_EQ(FilesOf(TextOf(got.first)),
                          std::vector<std::shared_ptr<const TFileBytes>>{file});
            }
        }
    }
    // The first bytes, against a plain loop.
    const TPieceText typed = TextOf({digit[0], DumpPiece(memory, TBaseKind::bkHex)});
    const TPieceConversion got = ConvertToPieces(TBaseKind::bkHex, typed);
    std::string shifted(bytes.size(), '\0');
    // The digit typed first, which becomes the upper half of the first shifted byte.
    auto before = static_cast<unsigned char>(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lower half of the byte before moves up and the upper half of this one fills in
        // below. With 1 typed before AB CD, the first byte is 1A; then AB moved up and cut to a
        // byte is B0, which with C gives BC.
        shifted[i] = static_cast<char>((before << 4U) | (b >> 4U));
        before = b;
    }
    // The digits number twice the bytes plus one, so a last digit is left over after as many whole
    // bytes as the dump had. The comparison is cut there, since the loop does not work out what
    // becomes of that digit.
    EXPECT_EQ(ValueBytes(TextOf(got.first), TBaseKind::bkDec).bytes.substr(0, bytes.size()),
              shifted);
}

// The Hex view of a shifted dump (its Dec target converted), a digit typed before it and
// converted again: a shift of shifted bytes, read through both, in every base.
TEST_F(FileBytesTest, AShiftOfAShiftedDump) {
    const std::string bytes = RandomBytes(kBlock + 3 * kLazyShift, 63);
    const auto file = TFileBytes::Open(Write("twice", bytes));
    const TPieceList digit = {StoredPiece(TByteBlock::Adopt("C"))};
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "over a file" : "in memory");
        TPieceText hex = TextOf(onDisk ? FromDiskPieces(file, TBaseKind::bkHex, false)
                                       : TPieceList{DumpPiece(TByteBlock::Adopt(std::string(bytes)),
                                                              TBaseKind::bkHex)});
        hex.Replace(0, 0, digit);
        const TPieceText dec = TextOf(ConvertToPieces(TBaseKind::bkHex, hex).first);
        // Converting the decimal text gives a hex text as its first target, whose values are the
        // shifted bytes. That text is what the second digit is typed into.
        const TPieceConversion back = ConvertToPieces(TBaseKind::bkDec, dec);
        ExpectSameTargets(back, ConvertToPieces(TBaseKind::bkDec, Plain(dec)), TBaseKind::bkDec);
        TPieceText again = TextOf(back.first);
        // Two shifts by half a byte make a whole one: C typed before AB CD gives CA BC, and C
        // typed before that gives CC AB. Both shifts have to be read in the right order for the
        // values to come out so.
        again.Replace(0, 0, digit);
        const TPieceConversion twice = ConvertToPieces(TBaseKind::bkHex, again);
        EXPECT_TRUE(HoldsLazyShift(twice.first));
        ExpectSameTargets(twice, ConvertToPieces(TBaseKind::bkHex, Plain(again)), TBaseKind::bkHex);
        // The list of files must reach through both shifts to the file at the bottom, and be empty
        // when the bytes came from memory.
        EXPECT_EQ(FilesOf(TextOf(twice.second)).size(), onDisk ? 1U : 0U);
    }
}

// The file behind a shifted dump changes: what was read stays, what is lost reads as
// '?', and the value bytes and a conversion of the targets stop at the first lost value.
TEST_F(FileBytesTest, AShiftedDumpOfAChangedFile) {
    const std::string bytes = RandomBytes(3 * kBlock, 65);
    const std::string path = Write("changes", bytes);
    const TPieceList digit = {StoredPiece(TByteBlock::Adopt("7"))};
    const struct {
        bool second; // the binary target, or the decimal one
        const char* lost;
    } cases[] = {{false, "??? ???"}, {true, "???????? ????????"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost);
        Write("changes", bytes);
        const auto file = TFileBytes::Open(path);
        TPieceText hex = TextOf(FromDiskPieces(file, TBaseKind::bkHex, false));
        hex.Replace(0, 0, digit);
        const TPieceText inMemory =
            TextOf({digit[0], DumpPiece(TByteBlock::Adopt(std::string(bytes)), TBaseKind::bkHex)});
        // Converted while the file is still whole. Shifted byte i takes its upper half from byte i
        // - 1 and its lower half from byte i, so once the file changes it can be given only if
        // both of these were kept.
        const TPieceConversion got = ConvertToPieces(TBaseKind::bkHex, hex);
        const TPieceConversion want = ConvertToPieces(TBaseKind::bkHex, inMemory);
        const TPieceText text = TextOf(c.second ? got.second : got.first);
        const TPieceText expected = TextOf(c.second ? want.second : want.first);
        const TBaseKind base = c.second ? TBaseKind::bkBin : TBaseKind::bkDec;
        const std::size_t stride = DigitCount(base) + 1;
        const std::string start = text.Range(0, 2 * stride - 1); // caches block 0
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        EXPECT_EQ(text.Range(0, 2 * stride - 1), start);
        // Shifted byte kBlock - 1 is made of two kept bytes, kBlock of a kept and a lost
        // one, kBlock + 1 of two lost ones.
        EXPECT_EQ(text.Range((kBlock - 1) * stride, 3 * stride - 1),
                  expected.Range((kBlock - 1) * stride, stride) + c.lost);
        // Block 2 is kept (the conversion read the last value): shifted byte 2 kBlock is
        // made of a lost and a kept byte, the next of two kept ones.
        EXPECT_EQ(text.Range(2 * kBlock * stride, 2 * stride - 1),
                  std::string(c.lost).substr(0, stride) +
                      expected.Range((2 * kBlock + 1) * stride, stride - 1));
        EXPECT_EQ(file->State(), TFileBytes::TState::Changed);
        const TValueRead read = ValueBytes(text, base);
        // The bytes end at the first lost value, although some values further on could still be
        // read from block 2: a reading does not step over a gap.
        EXPECT_EQ(read.bytes, ValueBytes(expected, base).bytes.substr(0, kBlock));
        EXPECT_EQ(read.reading.errorStart, kBlock * stride);
        EXPECT_TRUE(read.reading.unreadable);
        const TPieceConversion converted = ConvertToPieces(base, text);
        EXPECT_NE(converted.stop, TConversionStop::Completed);
        EXPECT_EQ(converted.errorStart, kBlock * stride);
        // A changed file is still listed for the text, so whoever asks which files a text depends
        // on also hears of this one.
        EXPECT_EQ(FilesOf(text), std::vector<std::shared_ptr<const TFileBytes>>{file});
    }
}

// A digit typed before the dump of a sparse file of 100 GiB: converted at once, its
// targets read at the start, the middle and the end as those of the same text over a
// few zeros, in the memory of the file's cache.
TEST_F(FileBytesTest, AShiftOverASparseFileOf100GiB) {
    constexpr std::uint64_t kSize = std::uint64_t{100} << 30;
    const std::string path = PathOf("sparse");
    if (!Sparse(path, kSize)) {
        GTEST_SKIP() << "no sparse file of 100 GiB here";
    }
    const auto file = TFileBytes::Open(path);
    const TPieceList digit = {StoredPiece(TByteBlock::Adopt("1"))};
    TPieceText hex = TextOf(FromDiskPieces(file, TBaseKind::bkHex, false));
    hex.Replace(0, 0, digit);
    // A small text of the same make-up: the typed digit, then zeros. Its first value is hex 10, so
    // 016 in decimal, and the values after it are zero until the end, where the leftover digit is
    // handled.
    TPieceText few =
        TextOf({DumpPiece(TByteBlock::Adopt(std::string(2 * kLazyShift, '\0')), TBaseKind::bkHex)});
    few.Replace(0, 0, digit);
    const TPieceConversion got = ConvertToPieces(TBaseKind::bkHex, hex);
    const TPieceConversion want = ConvertToPieces(TBaseKind::bkHex, Plain(few));
    ASSERT_EQ(got.stop, TConversionStop::Completed);
    // Taking the few zeros out of the count and putting the file's size in keeps whatever the
    // typed digit adds, without the test having to state how much that is.
    EXPECT_EQ(got.values, want.values - 2 * kLazyShift + kSize);
    for (const bool second : {false, true}) {
        const TPieceText text = TextOf(second ? got.second : got.first);
        const TPieceText expected = TextOf(second ? want.second : want.first);
        const std::size_t stride = DigitCount(second ? TBaseKind::bkBin : TBaseKind::bkDec) + 1;
        ASSERT_EQ(text.Size(), expected.Size() + (kSize - 2 * kLazyShift) * stride);
        EXPECT_EQ(text.Range(0, 5 * stride), expected.Range(0, 5 * stride));
        // Both positions are the start of a value far from either end, where the shifted bytes are
        // zeros, so the middle of the huge text must read as the middle of the small one.
        EXPECT_EQ(text.Range(kSize / 2 * stride, 5 * stride),
                  expected.Range(kLazyShift * stride, 5 * stride));
        EXPECT_EQ(text.Range(text.Size() - 5 * stride, 5 * stride),
                  expected.Range(expected.Size() - 5 * stride, 5 * stride));
        EXPECT_LE(text.MemoryBytes(), kMostMemory + (std::size_t{1} << 20));
    }
    EXPECT_LE(file->MemoryBytes(), kMostMemory);
    EXPECT_EQ(file->State(), TFileBytes::TState::Unchanged);
}

TEST(FileBytes, FromDiskBound) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    EXPECT_EQ(FromDiskBound(0), 4 * kGiB);
    // Half of 6 GiB would be 3, so the lower limit of 4 GiB applies. With 24 GiB half the memory
    // is 12 and is taken as it is.
    EXPECT_EQ(FromDiskBound(6 * kGiB), 4 * kGiB);
    EXPECT_EQ(FromDiskBound(24 * kGiB), 12 * kGiB);
    // The amount differs from machine to machine, so the test asks only that some memory is
    // reported.
    EXPECT_GT(SystemMemory(), 0U);
}

} // namespace
} // namespace quorvel
