/*
 * Computes several checksums of one byte stream in a single pass. A fixed table ties each checksum
 * to its names and check value, and a factory wraps Boost.CRC, zlib or QCryptographicHash in a
 * common running state. TChecksummer holds one state per checksum asked for and feeds them in
 * stream order, on the calling thread for short input or through a pool of waiting threads for
 * longer runs. The pool works in rounds that end before Add returns, so between calls no thread
 * touches the states and the results can be read without a lock.
 */
#include "checksums/Checksums.h"

#include <boost/crc.hpp>
#include <zlib.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel::checksums {

namespace {

// The rows must stay in the order of the TChecksum enumerators, because InfoOf uses the
// enumerator's value as the index.
constexpr std::array<TChecksumInfo, 12> kAll{{
    {TChecksum::Crc8Smbus, "CRC-8/SMBUS", "", "F4"},
    {TChecksum::Crc16CcittFalse, "CRC-16/CCITT-FALSE", "CRC-16/IBM-3740", "29B1"},
    {TChecksum::Crc16Xmodem, "CRC-16/XMODEM", "", "31C3"},
    {TChecksum::Crc16Modbus, "CRC-16/MODBUS", "", "4B37"},
    {TChecksum::Crc16Kermit, "CRC-16/KERMIT", "", "2189"},
    {TChecksum::Crc32IsoHdlc, "CRC-32/ISO-HDLC", "CRC-32", "CBF43926"},
    {TChecksum::Crc32c, "CRC-32C", "CRC-32/ISCSI", "E3069283"},
    {TChecksum::Adler32, "Adler-32", "", "091E01DE"},
    {TChecksum::Md5, "MD5", "", "25f9e794323b453885f5181f1b624d0b"},
    {TChecksum::Sha1, "SHA-1", "", "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
    {TChecksum::Sha256, "SHA-256", "",
     "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {TChecksum::Sha512, "SHA-512", "",
     "d9e6762dd1c8eaf6d61b3c6192fc408d4d6d5f1176d0c29169bc24e71c3f274a"
     "d27fcd5811b313d681f7e55ec02d73d499c95455b6b5bb503acf574fba8ffe85"},
}};

// The sizes are compared first because this form of std::equal reads as many characters of b as a
// has. Only A to Z are folded, so the result does not depend on the locale.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Fills the text from its last digit backwards, four bits at a time: 0x4B37 with 4 digits writes
// 7, 3, B, then 4. Short values keep their leading zeros, and bits beyond the given digits are
// dropped.
std::string HexOf(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
    }
    return text;
}

} // namespace

std::span<const TChecksumInfo> AllChecksums() {
    return kAll;
}

const TChecksumInfo& InfoOf(TChecksum checksum) {
    return kAll[static_cast<std::size_t>(checksum)];
}

std::optional<TChecksum> ChecksumNamed(std::string_view name) {
    for (const TChecksumInfo& info : kAll) {
        // An empty alias is skipped, since it would otherwise match an empty name.
        if (SameName(name, info.name) || (!info.alias.empty() && SameName(name, info.alias))) {
            return info.checksum;
        }
    }
    return std::nullopt;
}

// One checksum's running state.
struct TChecksummer::TState {
    virtual ~TState() = default;
    virtual void Add(const unsigned char* bytes, std::size_t size) = 0;
    virtual std::string Value() const = 0;
};

namespace {

// Digits is the width of the CRC in hex digits, a quarter of its bits, so that leading zeros are
// kept.
template <class TCrc, int Digits> struct TBoostCrc final : TChecksummer::TState {
    TCrc crc;
    void Add(const unsigned char* bytes, std::size_t size) override {
        crc.process_bytes(bytes, size);
    }
    std::string Value() const override { return HexOf(crc.checksum(), Digits); }
};

// zlib's functions take a length of unsigned int: a block is far below it.
template <uLong (*Function)(uLong, const Bytef*, uInt), uLong Start>
struct TZlibSum final : TChecksummer::TState {
    // Each call continues from the value the last one returned. The start is the one zlib defines
    // for no input: 0 for crc32, 1 for adler32.
    uLong value = Start;
    void Add(const unsigned char* bytes, std::size_t size) override {
        value = Function(value, bytes, static_cast<uInt>(size));
    }
    std::string Value() const override { return HexOf(value, 8); }
};

struct TDigest final : TChecksummer::TState {
    explicit TDigest(QCryptographicHash::Algorithm algorithm) : hash(algorithm) {}
    QCryptographicHash hash;
    void Add(const unsigned char* bytes, std::size_t size) override {
        hash.addData(QByteArrayView(bytes, static_cast<qsizetype>(size)));
    }
    std::string Value() const override { return hash.result().toHex().toStdString(); }
};

// The crc_optimal arguments are width, polynomial, initial value, final XOR, and whether input and
// output are reflected. The polynomial is given unreflected even where the bits are reflected, so
// 0x1021 serves both XMODEM and KERMIT.
std::unique_ptr<TChecksummer::TState> StateOf(TChecksum checksum) {
    switch (checksum) {
    case TChecksum::Crc8Smbus:
        return std::make_unique<TBoostCrc<boost::crc_optimal<8, 0x07, 0, 0, false, false>, 2>>();
    case TChecksum::Crc16CcittFalse:
        return std::make_unique<
            TBoostCrc<boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false>, 4>>();
    case TChecksum::Crc16Xmodem:
        // Not Boost's crc_xmodem_type, which reflects its bits and so is no XMODEM.
        return std::make_unique<TBoostCrc<boost::crc_optimal<16, 0x1021, 0, 0, false, false>, 4>>();
    case TChecksum::Crc16Modbus:
        return std::make_unique<
            TBoostCrc<boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true>, 4>>();
    case TChecksum::Crc16Kermit:
        return std::make_unique<TBoostCrc<boost::crc_optimal<16, 0x1021, 0, 0, true, true>, 4>>();
    case TChecksum::Crc32IsoHdlc:
        return std::make_unique<TZlibSum<crc32, 0>>();
    case TChecksum::Crc32c:
        return std::make_unique<
            TBoostCrc<boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true>, 8>>();
    case TChecksum::Adler32:
        return std::make_unique<TZlibSum<adler32, 1>>();
    case TChecksum::Md5:
        return std::make_unique<TDigest>(QCryptographicHash::Md5);
    case TChecksum::Sha1:
        return std::make_unique<TDigest>(QCryptographicHash::Sha1);
    case TChecksum::Sha256:
        return std::make_unique<TDigest>(QCryptographicHash::Sha256);
    case TChecksum::Sha512:
        return std::make_unique<TDigest>(QCryptographicHash::Sha512);
    }
    return nullptr;
}

} // namespace

// Threads that sum a run of bytes at the same time, each into its own checksums,
// while the caller sums the first: the bytes come from memory once, and from the cache
// for the others. Rounds of one run each, the caller waiting for every thread at the
// end of a round.
class TChecksummer::TWorkers {
public:
    // Sums states_[i] on thread i % (threads + 1), the caller being thread 0. Throws
    // std::system_error when a thread cannot be made.
    TWorkers(std::vector<std::unique_ptr<TState>>& states, std::size_t threads)
        : states_(states), threads_(threads) {
        try {
            for (std::size_t t = 1; t <= threads; ++t) {
                workers_.emplace_back([this, t] { Work(t); });
            }
        } catch (...) {
            // The destructor does not run when a constructor throws, and destroying a std::thread
            // that is still joinable ends the program, so the threads already made are joined
            // here.
            Stop();
            throw;
        }
    }
    ~TWorkers() { Stop(); }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    // The bytes must stay valid until this returns, as the workers read them in place. Waiting for
    // pending_ to reach 0 also keeps a worker from missing a round, since round_ cannot advance
    // before all have finished.
    void Round(std::span<const unsigned char> bytes) {
        {
            const std::lock_guard lock(mutex_);
            run_ = bytes;
            pending_ = workers_.size();
            ++round_;
        }
        start_.notify_all();
        Sum(0, bytes);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    void Sum(std::size_t thread, std::span<const unsigned char> bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kChecksumBlock) {
            const std::size_t size = std::min(kChecksumBlock, bytes.size() - at);
            // With 5 states and 2 workers, the caller takes states 0 and 3, thread 1 takes 1 and
            // 4, and thread 2 takes 2. No state belongs to two threads, so summing needs no lock.
            for (std::size_t i = thread; i < states_.size(); i += threads_ + 1) {
                states_[i]->Add(bytes.data() + at, size);
            }
        }
    }
    void Work(std::size_t thread) {
        std::size_t seen = 0;
        for (;;) {
            std::span<const unsigned char> run;
            {
                std::unique_lock lock(mutex_);
                // Comparing round numbers, rather than relying on the notification, covers
                // spurious wake-ups and a thread that first gets here after a round was announced:
                // seen is 0 and round_ already 1.
                start_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) {
                    return;
                }
                seen = round_;
                run = run_;
            }
            Sum(thread, run);
            {
                const std::lock_guard lock(mutex_);
                --pending_;
            }
            done_.notify_one();
        }
    }
    void Stop() {
        {
            // Set under the lock so that a worker cannot check the condition, miss the change and
            // then sleep through the notification.
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    // Refers to the vector of the owning TChecksummer, which must not grow or shrink while the
    // workers exist.
    std::vector<std::unique_ptr<TState>>& states_;
    std::size_t threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    std::span<const unsigned char> run_;
    std::size_t round_ = 0;
    std::size_t pending_ = 0;
    bool stop_ = false;
};

TChecksummer::TChecksummer(std::span<const TChecksum> asked) {
    for (const TChecksum checksum : asked) {
        states_.push_back(StateOf(checksum));
    }
    // hardware_concurrency may return 0 when the number is unknown, which is counted as one core.
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(states_.size(), cores) - 1;
    if (threads > 0) {
        try {
            workers_ = std::make_unique<TWorkers>(states_, threads);
        } catch (const std::system_error&) {
            // No threads to be had: the caller sums them all.
        }
    }
}

// Defined here because the unique_ptr members need the complete TState and TWorkers. Members are
// destroyed in reverse order, so the workers are joined before the states they use are gone.
TChecksummer::~TChecksummer() = default;

void TChecksummer::Add(std::span<const unsigned char> bytes) {
    // Below 256 KiB the calling thread sums alone. Both ways feed the states in order, so calls of
    // different sizes can be mixed. 2.5 MiB makes rounds of 1, 1 and 0.5 MiB.
    if (workers_ != nullptr && bytes.size() >= kParallelRun / 4) {
        for (std::size_t at = 0; at < bytes.size(); at += kParallelRun) {
            workers_->Round(bytes.subspan(at, std::min(kParallelRun, bytes.size() - at)));
        }
        return;
    }
    // 150 KiB goes in as blocks of 64, 64 and 22 KiB, and empty input leaves the states unchanged.
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kChecksumBlock);
        for (const auto& state : states_) {
            state->Add(bytes.data(), size);
        }
        bytes = bytes.subspan(size);
    }
}

std::vector<std::string> TChecksummer::Values() const {
    std::vector<std::string> values;
    for (const auto& state : states_) {
        values.push_back(state->Value());
    }
    return values;
}

} // namespace quorvel::checksums
