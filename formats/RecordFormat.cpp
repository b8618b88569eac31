// Intel HEX and Motorola S-records: records of a type, an address, data and a
// checksum. The data is handed out in address order from the first record's address
// on; a gap between records is filled with the fill byte.
#include "formats/Readers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvel::formats {

namespace {

// The widest gap that is filled; one wider is refused as a layout that is no dump of
// consecutive bytes.
constexpr std::uint64_t kMaxGap = 16u << 20;

// Turns text records into consecutive bytes, and bytes back into records. Each reader checks a
// line's form and has Bytes() decode its digits into bytes_, tests the count, lets Checked()
// compare the checksum, and hands data records to Place(), which keeps the output in address order
// and fills gaps. Both readers share ended_, after which only blank lines are accepted. The one
// writer serves both formats: it cuts its input into 16-byte records, keeps the remainder between
// calls of Feed(), and needs Finish() to write that remainder and the closing records.
class TRecordReader : public TLineReader {
public:
    bool Marked() const override { return true; }

protected:
    explicit TRecordReader(unsigned char fill) : fill_(fill) {}

    // The record's bytes from the hex digits after its first `skip` characters.
    bool Bytes(std::string_view line, std::size_t skip) {
        // On success bytes_ holds the whole record, with the count in front and the checksum at
        // the end. The line must have at least `skip` characters, as the subtraction is unsigned;
        // both readers have looked at those characters before they call.
        bytes_.clear();
        if ((line.size() - skip) % 2 != 0) {
            return FailAt(line.size() - 1, "an odd number of hex digits in the record");
        }
        for (std::size_t i = skip; i + 1 < line.size(); i += 2) {
            const int high = HexValue(line[i]);
            const int low = HexValue(line[i + 1]);
            if (high < 0 || low < 0) {
                const std::size_t at = high < 0 ? i : i + 1;
                return FailAt(at, Shown(line[at]) + " where a hex digit belongs");
            }
            bytes_.push_back(static_cast<unsigned char>(high * 16 + low));
        }
        return true;
    }

    // Whether the record's last byte is the checksum that `expected` makes of the sum of
    // the bytes before it.
    bool Checked(std::string_view line, unsigned (*expected)(unsigned sum)) {
        // bytes_ must not be empty, which both readers ensure with their test for the shortest
        // record. The count and address are part of the sum, not just the data.
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < bytes_.size(); ++i) {
            sum += bytes_[i];
        }
        const unsigned checksum = expected(sum);
        if (bytes_.back() != checksum) {
            // The column is that of the first of the checksum's two digits, which end the line.
            return FailAt(line.size() - 2, "a checksum of " + Hex(bytes_.back(), 2, true) +
                                               " where the record gives " + Hex(checksum, 2, true));
        }
        return true;
    }

    // The data of a record at `address`.
    bool Place(std::uint64_t address, const unsigned char* data, std::size_t count,
               std::size_t column, std::string& out) {
        // A record without data leaves the state alone, so its address does not become the start
        // of the dump.
        if (count == 0) {
            return true;
        }
        if (!started_) {
            started_ = true;
            // The first data record sets where the output begins, so a dump that starts at 0x8000
            // is not preceded by 32768 fill bytes.
            first_ = next_ = address;
        }
        // Bytes already appended cannot be revised, so a record that overlaps earlier data or goes
        // back is refused. This test also keeps the unsigned subtractions below from wrapping.
        if (address < next_) {
            return FailAt(column, "an address of " + Hex(address, 4, true) + " below " +
                                      Hex(next_, 4, true) + ", where the data has come to");
        }
        if (address - next_ > kMaxGap) {
            return FailAt(column, "a gap of " + std::to_string(address - next_) +
                                      " bytes before this record, more than " +
                                      std::to_string(kMaxGap) + " that are filled");
        }
        // With next_ at 0x10, a record at 0x20 gets 16 fill bytes before it. A wide gap goes out
        // in parts of at most kSpillSize, with a call of Spill() after each, instead of in one
        // piece.
        for (std::uint64_t gap = address - next_; gap > 0;) {
            const std::uint64_t part = std::min<std::uint64_t>(gap, kSpillSize);
            out.append(part, static_cast<char>(fill_));
            gap -= part;
            Spill(out);
        }
        // This has to come before next_ moves on, as the comparison is with the end of the record
        // before.
        gaps_ = gaps_ || address != next_;
        out.append(reinterpret_cast<const char*>(data), count);
        next_ = address + count;
        // The first record with data gives the width that Shape() reports; a shorter last record
        // does not change it.
        if (width_ == 0) {
            width_ = count;
        }
        return true;
    }

    std::string Shape() const {
        return std::to_string(width_) + " bytes a record from address " + Hex(first_, 4, true) +
               (gaps_ ? ", gaps filled" : "");
    }

    bool ended_ = false;
    std::vector<unsigned char> bytes_;

private:
    unsigned char fill_;
    bool started_ = false;
    bool gaps_ = false;
    std::uint64_t first_ = 0;
    std::uint64_t next_ = 0;
    std::size_t width_ = 0;
};

// Intel HEX: ':', count, address, type 00 to 05, data, checksum.
class TIhexReader final : public TRecordReader {
public:
    explicit TIhexReader(unsigned char fill) : TRecordReader(fill) {}
    std::string Describe() const override { return "Intel HEX: " + Shape(); }

private:
    // Takes one record: the digits are decoded, then the count is checked, then the checksum, and
    // only then is the type acted on, so a damaged record moves neither the base nor the data.
    bool ReadLine(std::string_view line, std::string& out) override {
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            return true;
        }
        if (ended_) {
            return FailAt(0, "a record after the end-of-file record");
        }
        if (line[0] != ':') {
            return FailAt(0, Shown(line[0]) + " where a record's ':' belongs");
        }
        if (!Bytes(line, 1)) {
            return false;
        }
        // Five bytes is a record with no data: the count, two of address, the type and the
        // checksum. From here on bytes_[0] to bytes_[3] can be read.
        if (bytes_.size() < 5) {
            return FailAt(line.size(), "a record shorter than its count, address and type");
        }
        const std::size_t count = bytes_[0];
        if (bytes_.size() != count + 5) {
            return FailAt(
                1, "a count of " + Hex(count, 2, true) + " where the record holds " +
                       Hex(bytes_.size() - std::min<std::size_t>(bytes_.size(), 5), 2, true) +
                       " bytes of data");
        }
        // The two's complement of the sum.
        if (!Checked(line, [](unsigned sum) { return (0x100 - (sum & 0xff)) & 0xff; })) {
            return false;
        }
        const unsigned address = bytes_[1] * 256u + bytes_[2];
        const unsigned type = bytes_[3];
        const unsigned char* data = bytes_.data() + 4;
        switch (type) {
        case 0:
            // The 16-bit address is added to the base in 64 bits: with a base of 0x10000, an
            // address of 0x0010 places the data at 0x10010. Column 3 is where the address digits
            // start.
            return Place(base_ + address, data, count, 3, out);
        case 1:
            ended_ = true;
            return true;
        case 2:
        case 4:
            // The count is tested before data[0] and data[1] are used; in a record with one data
            // byte, data[1] would be the checksum.
            if (count != 2) {
                return FailAt(1, "an address record of " + std::to_string(count) +
                                     " bytes where it takes 2");
            }
            // The new base replaces the old one and holds until the next address record. Type 2
            // gives a segment, so 0x1000 stands for 0x10000; type 4 gives the upper 16 bits, so
            // 0x0001 stands for the same address.
            base_ = (data[0] * 256u + data[1]) * static_cast<std::uint64_t>(type == 2 ? 16 : 65536);
            return true;
        case 3:
        case 5:
            return true; // a start address: nothing to place
        default:
            return FailAt(7,
                          "a record of type " + Hex(type, 2, true) + ": types 00 to 05 are known");
        }
    }
    // Without the closing record the dump may have been cut short, so it is refused, at the line
    // after the last.
    bool End(std::string& /*out*/) override {
        return ended_ ? true : Fail(line_ + 1, 1, "no end-of-file record (:00000001FF)");
    }
    std::uint64_t base_ = 0;
};

// Motorola S-records: 'S', the type 0 to 9, count, address, data, checksum. The
// termination record may be missing, as srec_cat leaves it out without a start address.
class TSrecReader final : public TRecordReader {
public:
    explicit TSrecReader(unsigned char fill) : TRecordReader(fill) {}
    std::string Describe() const override { return "S-records: " + Shape(); }

private:
    // The type digit fixes how many address bytes follow, so it is checked before the digits are
    // decoded. Only then can the shortest length be tested and the address read.
    bool ReadLine(std::string_view line, std::string& out) override {
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            return true;
        }
        if (ended_) {
            return FailAt(0, "a record after the termination record");
        }
        if (line[0] != 'S' || line.size() < 2 || line[1] < '0' || line[1] > '9' || line[1] == '4') {
            // The column names the first character that is wrong. For a line of just "S" that is
            // one past its end, which the message has to allow for.
            const std::size_t at = line[0] != 'S' ? 0 : 1;
            return FailAt(at, (at < line.size() ? Shown(line[at]) : "the line's end") +
                                  " where S0 to S9 (not S4) belongs");
        }
        const int type = line[1] - '0';
        if (!Bytes(line, 2)) {
            return false;
        }
        // Address bytes by type, from S0 to S9. The 0 stands at S4, which has been refused above.
        static constexpr std::size_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const std::size_t width = kAddressBytes[type];
        // The 2 stands for the count and the checksum, which every record has besides its address.
        if (bytes_.size() < width + 2) {
            return FailAt(line.size(), "a record shorter than its count and address");
        }
        // The count covers the address, data and checksum but not itself: an S1 record with 16
        // bytes of data says 0x13, or 19, and bytes_ holds 20.
        if (bytes_[0] + 1u != bytes_.size()) {
            return FailAt(2, "a count of " + Hex(bytes_[0], 2, true) + " where the record holds " +
                                 Hex(bytes_.size() - 1, 2, true) + " bytes");
        }
        // The ones' complement of the sum.
        if (!Checked(line, [](unsigned sum) { return ~sum & 0xff; })) {
            return false;
        }
        std::uint64_t address = 0;
        // The address starts after the count and has its highest byte first: 01 23 40 in an S2
        // record gives 0x012340.
        for (std::size_t i = 1; i <= width; ++i) {
            address = address * 256 + bytes_[i];
        }
        const std::size_t count = bytes_.size() - width - 2;
        // Only S1 to S3 carry data to place. S0, S5 and S6 have been checked like the others by
        // now and add nothing to the output.
        if (type >= 1 && type <= 3) {
            return Place(address, bytes_.data() + 1 + width, count, 4, out);
        }
        if (type >= 7) {
            ended_ = true;
        }
        return true;
    }
};

// The two upper-case hex digits of each byte.
struct TUpperPairs {
    // Two characters for each byte with no terminator, so they are copied by length: 0xA5 gives
    // 'A' and '5'.
    char text[256][2];
    constexpr TUpperPairs() : text() {
        for (int b = 0; b < 256; ++b) {
            text[b][0] = kUpperDigits[b >> 4];
            text[b][1] = kUpperDigits[b & 15];
        }
    }
};
constexpr TUpperPairs kUpper;

// 16 bytes a record from address 0. Intel HEX: extended linear address records above
// 64 KiB, the end-of-file record at the end. S-records: an S0 header, S1, S2 or S3
// records as the address needs, the count (S5 or S6) and the termination record.
class TRecordWriter final : public TDumpWriter {
public:
    explicit TRecordWriter(bool srec) : srec_(srec) {}
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        // Straight into room for every record the block can make: each with an address
        // record before it, and the header.
        const std::size_t at = out.size();
        // From here to the last resize `to` points into the string's buffer, so nothing else may
        // grow `out` in between. The last resize cuts off the room that was not used.
        out.resize(at + ((pending_.size() + count) / 16 + 2) * 2 * kMaxRecord);
        char* to = out.data() + at;
        // The header goes out at the first call, even one with no bytes, and header_ keeps it from
        // being written again while address_ is still 0.
        if (srec_ && address_ == 0 && pending_.empty() && !header_) {
            header_ = true;
            to = Record('0', 2, 0, nullptr, 0, to);
        }
        std::size_t i = 0;
        // A remainder from the last call is completed first, to keep the bytes in order. With 10
        // pending and 40 given, 6 complete a record, 32 go out as two more and 2 are kept.
        while (i < count && !pending_.empty()) {
            pending_.push_back(bytes[i++]);
            if (pending_.size() == 16) {
                to = Flush(to);
            }
        }
        // Whole records straight from the block.
        for (; count - i >= 16; i += 16) {
            to = Flush(bytes + i, 16, to);
        }
        // Bytes are left here only if pending_ is empty, since the loop above otherwise runs to
        // the end of the block. The assignment thus loses nothing, and pending_ stays below 16
        // between calls.
        if (i < count) {
            pending_.assign(bytes + i, bytes + count);
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
    }
    void Finish(std::string& out) override {
        // An empty call writes the S0 header when no Feed() came before, so that empty input still
        // gives a complete set of S-records.
        Feed(nullptr, 0, out);
        const std::size_t at = out.size();
        // Room for the most that can follow: a last data record, perhaps with an address record
        // before it, and the closing records.
        out.resize(at + 4 * kMaxRecord);
        char* to = out.data() + at;
        if (!pending_.empty()) {
            to = Flush(to);
        }
        if (srec_) {
            // S5 has two bytes for the number of data records, so beyond 65535 the count goes into
            // the three bytes of S6.
            if (records_ <= 0xffff) {
                to = Record('5', 2, records_, nullptr, 0, to);
            } else {
                to = Record('6', 3, records_, nullptr, 0, to);
            }
            // The termination record matches the widest data record: S9 goes with S1, S8 with S2
            // and S7 with S3. With no data, widest_ is still 2, which gives S9.
            const char end = widest_ == 2 ? '9' : widest_ == 3 ? '8' : '7';
            to = Record(end, widest_, 0, nullptr, 0, to);
        } else {
            std::memcpy(to, ":00000001FF\n", 12);
            to += 12;
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
    }

private:
    char* Flush(char* to) {
        to = Flush(pending_.data(), pending_.size(), to);
        pending_.clear();
        return to;
    }
    // Writes one data record at address_ and moves address_ on. All but the last must have 16
    // bytes: addresses then stay multiples of 16, and no record crosses a 64 KiB boundary, which
    // Intel HEX addresses could not express.
    char* Flush(const unsigned char* data, std::size_t count, char* to) {
        if (srec_) {
            // The narrowest type whose addresses cover 16 bytes from here: 0xFFF0 still gives S1,
            // as it ends at 0x10000, and the record after it is an S2.
            const std::size_t width = address_ + 16 <= 0x10000     ? 2
                                      : address_ + 16 <= 0x1000000 ? 3
                                                                   : 4;
            widest_ = std::max(widest_, width);
            // A width of 2, 3 or 4 gives the type '1', '2' or '3'.
            to = Record(static_cast<char>('1' + width - 2), width, address_, data, count, to);
            ++records_;
        } else {
            const std::uint64_t upper = address_ >> 16;
            // upper_ starts at 0, so nothing extra is written in the first 64 KiB. At 0x10000 the
            // upper half becomes 1, and ":020000040001F9" goes out before the data record, whose
            // own address starts again at 0000.
            if (upper != upper_) {
                upper_ = upper;
                const unsigned char high[] = {static_cast<unsigned char>(upper >> 8),
                                              static_cast<unsigned char>(upper)};
                to = Ihex(0, 4, high, 2, to);
            }
            to = Ihex(static_cast<unsigned>(address_ & 0xffff), 0, data, count, to);
        }
        address_ += count;
        return to;
    }
    // The most characters of a record: its mark and type, and the count, four bytes of
    // address, 16 of data and the checksum in hex digits, and the line break.
    static constexpr std::size_t kMaxRecord = 2 + 2 * (1 + 4 + 16 + 1) + 1;
    // Only the low eight bits are written and summed, so callers can pass a whole address without
    // masking it. Both `sum` and `to` move on for the caller.
    static void Byte(unsigned value, unsigned& sum, char*& to) {
        sum += value & 0xff;
        std::memcpy(to, kUpper.text[value & 0xff], 2);
        to += 2;
    }
    // Like Byte() for a run of bytes, but the new end is returned and `to` is not changed in the
    // caller. With a count of 0, `data` may be null.
    static char* Data(const unsigned char* data, std::size_t count, unsigned& sum, char* to) {
        for (std::size_t i = 0; i < count; ++i) {
            sum += data[i];
            std::memcpy(to + 2 * i, kUpper.text[data[i]], 2);
        }
        return to + 2 * count;
    }
    static char* Ihex(unsigned address, unsigned type, const unsigned char* data, std::size_t count,
                      char* to) {
        unsigned sum = 0;
        *to++ = ':';
        Byte(static_cast<unsigned>(count), sum, to);
        Byte(address >> 8, sum, to);
        Byte(address, sum, to);
        Byte(type, sum, to);
        to = Data(data, count, sum, to);
        unsigned ignored = 0;
        // The checksum is made from the finished sum, so its own byte goes into a sum that nobody
        // reads.
        Byte((0x100 - (sum & 0xff)) & 0xff, ignored, to);
        *to++ = '\n';
        return to;
    }
    static char* Record(char type, std::size_t width, std::uint64_t address,
                        const unsigned char* data, std::size_t count, char* to) {
        unsigned sum = 0;
        *to++ = 'S';
        *to++ = type;
        // The count takes in the address, the data and the checksum: 2 + 16 + 1 gives 0x13 for a
        // full S1 record.
        Byte(static_cast<unsigned>(width + count + 1), sum, to);
        // The highest address byte goes first. The test comes before the decrement, so the
        // unsigned k runs from width - 1 down to 0 and the loop then stops.
        for (std::size_t k = width; k-- > 0;) {
            Byte(static_cast<unsigned>(address >> (8 * k)), sum, to);
        }
        to = Data(data, count, sum, to);
        unsigned ignored = 0;
        Byte(~sum & 0xff, ignored, to);
        *to++ = '\n';
        return to;
    }
    bool srec_;
    bool header_ = false;
    std::uint64_t address_ = 0;
    // The upper address half that the last address record gave, or 0 before any.
    std::uint64_t upper_ = 0;
    // Data records only, as S5 and S6 report them; the header is not counted.
    std::uint64_t records_ = 0;
    std::size_t widest_ = 2;
    std::vector<unsigned char> pending_;
};

} // namespace

std::unique_ptr<TDumpReader> MakeIhexReader(unsigned char fill) {
    return std::make_unique<TIhexReader>(fill);
}
std::unique_ptr<TDumpWriter> MakeIhexWriter() {
    return std::make_unique<TRecordWriter>(false);
}
std::unique_ptr<TDumpReader> MakeSrecReader(unsigned char fill) {
    return std::make_unique<TSrecReader>(fill);
}
std::unique_ptr<TDumpWriter> MakeSrecWriter() {
    return std::make_unique<TRecordWriter>(true);
}

} // namespace quorvel::formats
