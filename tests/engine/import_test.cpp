// The import's reading: one read into memory, the text test, the hex dump and the
// loading in blocks.
#include "engine/ByteDump.h"
#include "engine/ImportEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

// Bytes in memory, handed out in reads of at most `chunk` bytes; the read numbered
// `failAt` (counted from 1) throws.
class TMemorySource : public IByteSource {
public:
    explicit TMemorySource(std::string bytes, std::size_t failAt = 0)
        : bytes_(std::move(bytes)), failAt_(failAt) {}
    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        if (++reads_ == failAt_) {
            throw std::runtime_error("read failed");
        }
        const std::size_t n = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t failAt_;
    std::size_t reads_ = 0;
    std::size_t position_ = 0;
};

// What the import makes of a file: one read, the text test on those bytes, and the
// view's text, the bytes as they are or their hex dump.
struct TLoaded {
    TLoadStop stop;
    bool binary;
    std::string text;
};

TLoaded Load(IByteSource& source, std::uint64_t maxBytes = kMaxImportFileSize) {
    std::string bytes;
    const TLoadStop stop = ReadFileBytes(source, bytes, maxBytes);
    const bool binary = HoldsNonTextByte(bytes);
    return {stop, binary, ImportedText(std::move(bytes), binary)};
}

TEST(Import, NumberTextBytesAreExactlyTheTwentyFive) {
    const std::string accepted = "\r\n 0123456789ABCDEFabcdef";
    for (int b = 0; b < 256; ++b) {
        const bool expected = accepted.find(static_cast<char>(b)) != std::string::npos;
        EXPECT_EQ(IsNumberTextByte(static_cast<unsigned char>(b)), expected) << "byte " << b;
    }
}

TEST(Import, TextTest) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"0a fF\r\n19", false},
        {std::string("\x00", 1), true},
        {"1\t2", true},
        {"x", true},
        {"G", true},
        {"\xEF\xBB\xBF"
         "12",
         true},                                               // a byte-order mark
        {std::string(3 * kImportBlockSize, '1') + ",", true}, // only the last byte of many blocks
    };
    for (const auto& [bytes, binary] : cases) {
        TMemorySource source(bytes);
        EXPECT_EQ(Load(source).binary, binary) << bytes.size() << " bytes";
    }
}

TEST(Import, HexDumpHasNoTraceOfPieces) {
    // Dumped in three pieces, the text is the same as dumped at once.
    const unsigned char data[] = {0x4D, 0x5A, 0x00, 0xFF, 0x10};
    TByteDump dump(TBaseKind::bkHex, 0);
    std::string out(dump.MaxOutput(sizeof data), '\0');
    std::size_t n = dump.Feed(data, 2, out.data());
    n += dump.Feed(data + 2, 0, out.data() + n);
    n += dump.Feed(data + 2, 3, out.data() + n);
    out.resize(n);
    EXPECT_EQ(out, "4D 5A 00 FF 10");
}

TEST(Import, LoadingAcrossBlocks) {
    std::string bytes(kImportBlockSize + 1, '\x01');
    bytes.back() = '\x02';
    {
        TMemorySource source(bytes);
        const TLoaded loaded = Load(source);
        EXPECT_EQ(loaded.stop, TLoadStop::Completed);
        EXPECT_EQ(loaded.text.size(), 3 * bytes.size() - 1);
        EXPECT_EQ(loaded.text.substr(loaded.text.size() - 6), " 01 02");
    }
    {
        // A text file one byte longer than a block is loaded whole.
        const std::string text = std::string(kImportBlockSize, '1') + "0";
        TMemorySource source(text);
        const TLoaded loaded = Load(source);
        EXPECT_EQ(loaded.stop, TLoadStop::Completed);
        EXPECT_EQ(loaded.text, text);
    }
}

TEST(Import, ReadFailureKeepsEarlierBlocks) {
    TMemorySource source(std::string(3 * kImportBlockSize, '7'), 3);
    const TLoaded loaded = Load(source);
    EXPECT_EQ(loaded.stop, TLoadStop::ReadFailed);
    EXPECT_EQ(loaded.text, std::string(2 * kImportBlockSize, '7'));
}

TEST(Import, FileGrowingBeyondTheLimitStopsTheLoading) {
    // A file may grow while it is read; the loading never holds more than the limit.
    class TGrowing : public IByteSource {
    public:
        std::size_t Read(unsigned char* buffer, std::size_t count) override {
            std::fill_n(buffer, count, static_cast<unsigned char>('1'));
            return count;
        }
        void Close() override {}
        std::uint64_t Size() override { return 10; }
    } source;
    const TLoaded loaded = Load(source, 3 * 4096);
    EXPECT_EQ(loaded.stop, TLoadStop::TooLarge);
    EXPECT_EQ(loaded.text.size(), std::size_t{3 * 4096});
}

TEST(Import, FileWhoseSizeReadsZeroIsReadToItsEnd) {
    // As files of /proc: the size reads 0, yet the file holds bytes.
    class TProcLike : public TMemorySource {
    public:
        using TMemorySource::TMemorySource;
        std::uint64_t Size() override { return 0; }
    };
    const std::string content = std::string(kImportBlockSize, 'a') + "processor\t: 0\n";
    TProcLike source(content);
    std::string bytes;
    EXPECT_EQ(ReadFileBytes(source, bytes), TLoadStop::Completed);
    EXPECT_EQ(bytes, content);
    EXPECT_TRUE(HoldsNonTextByte(bytes));
}

TEST(Import, TextTestAndReadingStopAtTheLimit) {
    // A file that another program keeps appending to: neither reads past the limit.
    class TEndless : public IByteSource {
    public:
        std::uint64_t read = 0;
        std::size_t Read(unsigned char* buffer, std::size_t count) override {
            std::fill_n(buffer, count, static_cast<unsigned char>('1'));
            read += count;
            return count;
        }
        void Close() override {}
        std::uint64_t Size() override { return 10; }
    };
    const std::uint64_t limit = 3 * kImportBlockSize + 7;
    // The text test runs on the bytes of the one read, which stops one byte past the
    // limit.
    TEndless source;
    const TLoaded loaded = Load(source, limit);
    EXPECT_EQ(loaded.stop, TLoadStop::TooLarge);
    EXPECT_FALSE(loaded.binary);
    EXPECT_LE(loaded.text.size(), limit);
    EXPECT_EQ(source.read, limit + 1);
}

TEST(Import, OneReadGivesTheTextOrTheDump) {
    const std::string binary("\x4D\x5A\x00\xFF", 4);
    TMemorySource source(binary);
    std::string bytes;
    ASSERT_EQ(ReadFileBytes(source, bytes), TLoadStop::Completed);
    ASSERT_TRUE(HoldsNonTextByte(bytes));
    EXPECT_EQ(ImportedText(bytes, true), "4D 5A 00 FF");
    EXPECT_EQ(ImportedText("0a fF\r\n19", false), "0a fF\r\n19");
    EXPECT_FALSE(HoldsNonTextByte("0a fF\r\n19"));
    EXPECT_EQ(ImportedText("", true), "");
}

TEST(Import, ReadFailureKeepsTheBytesReadBefore) {
    TMemorySource source(std::string(3 * kImportBlockSize, '7'), 3);
    std::string bytes;
    EXPECT_EQ(ReadFileBytes(source, bytes), TLoadStop::ReadFailed);
    EXPECT_EQ(bytes, std::string(2 * kImportBlockSize, '7'));
}

} // namespace
} // namespace quorvel
