// The checksums of a run of bytes, many at once in one pass: the CRCs of the CRC
// catalogue that file formats and protocols use, Adler-32, and the digests MD5, SHA-1,
// SHA-256 and SHA-512, each from a well-kept library (Boost.CRC, zlib, Qt's
// QCryptographicHash). The interface is plain C++, so that the command line uses it
// without Qt's headers.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::checksums {

enum class TChecksum {
    Crc8Smbus,
    Crc16CcittFalse,
    Crc16Xmodem,
    Crc16Modbus,
    Crc16Kermit,
    Crc32IsoHdlc,
    Crc32c,
    Adler32,
    Md5,
    Sha1,
    Sha256,
    Sha512,
};

struct TChecksumInfo {
    TChecksum checksum;
    std::string_view name;  // as the CRC catalogue names it, or the digest's own name
    std::string_view alias; // the catalogue's other name, or empty
    std::string_view check; // the value of "123456789", as Value() writes it
};

// Every checksum, in the order they are listed and shown.
std::span<const TChecksumInfo> AllChecksums();
const TChecksumInfo& InfoOf(TChecksum checksum);
// The checksum of `name` or of its alias, in any case; nothing for another name.
std::optional<TChecksum> ChecksumNamed(std::string_view name);

// The bytes a block is fed in: small enough for every checksum to find it in the
// cache after the first.
inline constexpr std::size_t kChecksumBlock = 64 << 10;

// The bytes summed by every thread at once, at most, when several checksums are asked
// for: small enough to stay in the cache that the cores share.
inline constexpr std::size_t kParallelRun = 1 << 20;

// Sums bytes fed in order into each of the checksums asked for. With more than one,
// they are summed on as many threads (up to the cores), each run of bytes by all of
// them at once.
class TChecksummer {
public:
    explicit TChecksummer(std::span<const TChecksum> asked);
    ~TChecksummer();
    TChecksummer(const TChecksummer&) = delete;
    TChecksummer& operator=(const TChecksummer&) = delete;

    // The next bytes, cut into blocks of kChecksumBlock that go to every checksum in
    // turn (runs of kParallelRun to every thread; a short run goes to every checksum
    // on the calling thread).
    void Add(std::span<const unsigned char> bytes);
    void Add(std::string_view bytes) {
        Add(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
    // The value of each checksum asked for, in the order asked: CRCs and Adler-32 in
    // upper-case hex of their width ("CBF43926"), digests in lower-case hex as
    // sha256sum writes them.
    std::vector<std::string> Values() const;

    // One checksum's running state, defined where the libraries are.
    struct TState;

private:
    class TWorkers;
    std::vector<std::unique_ptr<TState>> states_;
    std::unique_ptr<TWorkers> workers_; // none for one checksum
};

} // namespace quorvel::checksums
