#include "checksums/Checksums.h"

#include <boost/crc.hpp>
#include <zlib.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace quorvel::checksums {

namespace {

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

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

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

TChecksummer::TChecksummer(std::span<const TChecksum> asked) {
    for (const TChecksum checksum : asked) {
        states_.push_back(StateOf(checksum));
    }
}

TChecksummer::~TChecksummer() = default;

void TChecksummer::Add(std::span<const unsigned char> bytes) {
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
