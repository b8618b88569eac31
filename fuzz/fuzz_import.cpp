// The import's reading of a file that may be of any size, tell any size, fail, or change
// while it is read (shrink to a length and go on with other bytes), read by one reader
// or by two: the bytes kept are a beginning of the file, each as the file held it at
// some time; a completed read of a file that did not change keeps all of it; every
// block kept was shown to the check; and the text test, told of the blocks dropped,
// agrees with a plain one over the bytes kept.
#include "engine/BigBuffer.h"
#include "engine/ImportEngine.h"
#include "fuzz/Require.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace quorvel;
using quorvel::fuzz::Require;

namespace {

// A file of `size` bytes that repeat `pattern`; after `changeAt` reads it holds its first
// `keep` bytes followed by `next` repeated, up to `newSize` bytes, and after `growAt`
// reads (when later) it goes on with `next` up to `grownSize`. Read number `failAt`
// throws. Safe to read from two threads.
class TChangingSource : public IByteSource {
public:
    std::string pattern;
    std::string next;
    std::uint64_t size = 0;
    std::uint64_t keep = 0;
    std::uint64_t newSize = 0;
    std::uint64_t reported = 0;
    std::uint64_t grownSize = 0;
    unsigned changeAt = 0; // 0: never
    unsigned growAt = 0;   // 0: never
    unsigned failAt = 0;   // 0: never
    bool anywhere = false;

    char Old(std::uint64_t at) const { return pattern[at % pattern.size()]; }
    char New(std::uint64_t at) const {
        return at < keep ? Old(at) : next[(at - keep) % next.size()];
    }

    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        const std::size_t n = ReadAt(buffer, count, position_);
        position_ += n;
        return n;
    }
    bool CanReadAt() const override { return anywhere; }
    std::size_t ReadAt(unsigned char* buffer, std::size_t count, std::uint64_t offset) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++reads_;
        if (reads_ == failAt) {
            throw std::runtime_error("read failed");
        }
        const bool changed = changeAt != 0 && reads_ > changeAt;
        const bool grown = changed && growAt > changeAt && reads_ > growAt;
        const std::uint64_t end = grown ? grownSize : changed ? newSize : size;
        const std::size_t n =
            offset >= end ? 0
                          : static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
        std::size_t i = 0;
        if (changed && offset < keep) {
            i = static_cast<std::size_t>(std::min<std::uint64_t>(n, keep - offset));
            Repeat(pattern, offset, buffer, i);
        }
        if (i < n) {
            if (changed) {
                Repeat(next, offset + i - keep, buffer + i, n - i);
            } else {
                Repeat(pattern, offset, buffer, n);
            }
        }
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return reported; }

private:
    // Writes `count` bytes of `unit` repeated, from its byte `from` on.
    static void Repeat(const std::string& unit, std::uint64_t from, unsigned char* out,
                       std::size_t count) {
        std::size_t at = static_cast<std::size_t>(from % unit.size());
        while (count > 0) {
            const std::size_t n = std::min(count, unit.size() - at);
            std::memcpy(out, unit.data() + at, n);
            out += n;
            count -= n;
            at = 0;
        }
    }

    std::mutex mutex_;
    unsigned reads_ = 0;
    std::uint64_t position_ = 0;
};

bool PlainNonText(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return !(b == '\r' || b == '\n' || b == ' ' || (b >= '0' && b <= '9') ||
                 (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
    if (length < 8) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 8), length - 8);
    TChangingSource source;
    const std::size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    source.pattern = std::string(rest.substr(0, split));
    source.next = std::string(rest.substr(split));
    if (source.pattern.empty()) {
        source.pattern.push_back('0');
    }
    if (source.next.empty()) {
        source.next.push_back('G');
    }
    // Sizes up to 10 MiB now and then, past the middle of a file that tells 16 MiB, so
    // that both of two readers read bytes too.
    const bool large = data[1] % 32 == 0;
    const std::uint64_t unit = large ? std::uint64_t{1} << 18 : 64;
    source.size = (data[2] % 41) * unit + data[3];
    source.keep = std::min<std::uint64_t>(source.size, (data[4] % 41) * unit);
    source.newSize = source.keep + (data[5] % 41) * unit + data[3];
    switch (data[6] % 5) {
    case 0:
        source.reported = source.size;
        break;
    case 1:
        source.reported = 0;
        break;
    case 2:
        source.reported = source.size / 2;
        break;
    case 3:
        source.reported = source.size * 2 + 1;
        break;
    default:
        source.reported = kReadersFrom + source.size;
        break;
    }
    source.anywhere = (data[7] & 1) != 0;
    source.changeAt = (data[7] >> 1) % 4 == 0 ? 0U : (data[7] >> 1) % 8;
    // Shrunk, then grown again: a file being written anew while it is read.
    source.growAt = source.changeAt + (data[2] >> 6) * 2U;
    source.grownSize = source.newSize + (data[5] >> 6) * source.size;
    source.failAt = (data[7] >> 4) % 4 == 0 ? (data[7] >> 6) + 1U : 0U;

    TBytes bytes;
    std::mutex checkMutex;
    std::vector<std::pair<std::uint64_t, std::string>> checked;
    // The text test as the import makes it: where the first block with a non-text byte
    // starts, forgotten when the blocks from there on are dropped.
    constexpr std::uint64_t kNone = UINT64_MAX;
    std::uint64_t firstNonText = kNone;
    const TLoadStop stop = ReadFileBytes(
        source, bytes, {},
        [&](std::string_view block, std::uint64_t offset) {
            std::lock_guard<std::mutex> lock(checkMutex);
            checked.emplace_back(offset, std::string(block));
            if (HoldsNonTextByte(block)) {
                firstNonText = std::min(firstNonText, offset);
            }
        },
        [&](std::uint64_t from) {
            std::lock_guard<std::mutex> lock(checkMutex);
            if (firstNonText >= from) {
                firstNonText = kNone;
            }
        });
    Require(stop == TLoadStop::Completed || stop == TLoadStop::ReadFailed);

    // A beginning of the file: each byte as the file held it before the change or
    // after it (a file rewritten while it is read may be read partly each way, as by any
    // reader), nothing past the end it had.
    const std::string_view kept = bytes;
    const bool changes = source.changeAt != 0;
    const std::uint64_t newEnd = std::max(source.newSize, source.grownSize);
    Require(kept.size() <= std::max(source.size, changes ? newEnd : 0));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!(i < source.size && kept[i] == source.Old(i))) {
            Require(changes && i < newEnd && kept[i] == source.New(i));
        }
    }
    if (stop == TLoadStop::Completed && source.changeAt == 0 && source.failAt == 0) {
        Require(kept.size() == source.size);
    }
    // Every byte kept came in a block that was checked, and as it was checked.
    std::vector<bool> seen(kept.size(), false);
    for (const auto& [offset, block] : checked) {
        const std::size_t n =
            offset < kept.size() ? std::min(block.size(), kept.size() - offset) : 0;
        if (n > 0 && std::memcmp(block.data(), kept.data() + offset, n) == 0) {
            std::fill_n(seen.begin() + static_cast<std::ptrdiff_t>(offset), n, true);
        }
    }
    Require(std::find(seen.begin(), seen.end(), false) == seen.end());
    // The verdict on the bytes kept: binary exactly where they hold a non-text byte.
    Require((firstNonText < kept.size()) == PlainNonText(kept));
    if (kept.size() <= (std::size_t{1} << 16)) {
        Require(HoldsNonTextByte(kept) == PlainNonText(kept));
    }
    return 0;
}
