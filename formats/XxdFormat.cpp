// xxd's dumps: the default one (offsets, groups of hex digits in either byte order,
// a text column), the bits one (-b) and the plain one (-p).
#include "formats/Readers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace quorvel::formats {

namespace {

// Whether `text` is what xxd's text column shows for `bytes`.
bool TextFits(std::string_view text, std::string_view bytes) {
    for (std::size_t i = 0; i < text.size() && i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (text[i] != (Printable(b) ? bytes[i] : '.')) {
            return false;
        }
    }
    return true;
}

// A space and the eight binary digits of each byte, and spaces to make 16.
struct TBitsTable {
    char text[256][16];
    constexpr TBitsTable() : text() {
        for (int b = 0; b < 256; ++b) {
            for (int k = 0; k < 16; ++k) {
                text[b][k] = k >= 1 && k <= 8 ? static_cast<char>('0' + ((b >> (8 - k)) & 1)) : ' ';
            }
        }
    }
};
constexpr TBitsTable kBits;

// xxd's dump with offsets, in hex digits or, with `bits`, in binary digits.
class TXxdReader final : public TLineReader {
public:
    bool Marked() const override { return true; }
    explicit TXxdReader(bool bits) : bits_(bits) {}

    std::string Describe() const override {
        std::string text = bits_ ? "xxd bits dump: offsets, " : "xxd dump: offsets, ";
        text += std::to_string(width_) + " values a line";
        if (!bits_ && groupBytes_ > 1) {
            text += ", groups of " + std::to_string(groupBytes_);
            text += littleEndian_ ? " little-endian" : "";
        }
        return text + (textColumn_ ? ", text column" : "");
    }

private:
    struct TGroup {
        std::size_t start, end; // in the line
        bool padded;            // more than one space before it
        std::size_t bytes;      // bytes before its end on the line
    };

    bool Digit(char c) const { return bits_ ? c == '0' || c == '1' : HexValue(c) >= 0; }

    // Whether the text column at `text` cannot be taken for values: its first character
    // is no space, and the digits it starts with, if any, make no whole group (they are
    // not a whole number of bytes, or are followed by a character other than a space).
    bool TextStarts(std::string_view line, std::size_t text) const {
        if (line[text] == ' ') {
            return false;
        }
        std::size_t end = text;
        while (end < line.size() && Digit(line[end])) {
            ++end;
        }
        const std::size_t unit = bits_ ? 8 : 2;
        return end == text || (end - text) % unit != 0 || (end < line.size() && line[end] != ' ');
    }

    // A whole line as xxd -g1 (or xxd -b) writes it, after the first: eight digits of
    // the offset that follows, ':', 16 values (6), two spaces and a text column that
    // TextStarts(). False for any other line, with nothing done.
    bool CommonLine(std::string_view line, std::string& out) {
        // xxd -g1 writes 16 values a line, xxd -b six.
        const std::size_t width = bits_ ? 6 : 16;
        const std::size_t unit = bits_ ? 8 : 2;
        const std::size_t text = 9 + width * (1 + unit) + 2;
        if (line.size() != text + width || !started_ || width_ != width || line[8] != ':' ||
            line[text - 2] != ' ' || line[text - 1] != ' ' || !TextStarts(line, text)) {
            return false;
        }
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const int d = HexValue(line[i]);
            if (d < 0) {
                return false;
            }
            offset = offset * 16 + static_cast<unsigned>(d);
        }
        if (offset != next_) {
            return false;
        }
        char values[16];
        for (std::size_t k = 0, at = 9; k < width; ++k, at += 1 + unit) {
            if (line[at] != ' ') {
                return false;
            }
            if (bits_) {
                unsigned value = 0;
                for (std::size_t d = 1; d <= 8; ++d) {
                    const auto bit = static_cast<unsigned>(line[at + d] - '0');
                    if (bit > 1) {
                        return false;
                    }
                    value = value * 2 + bit;
                }
                values[k] = static_cast<char>(value);
                continue;
            }
            const int high = HexValue(line[at + 1]);
            const int low = HexValue(line[at + 2]);
            if ((high | low) < 0) {
                return false;
            }
            values[k] = static_cast<char>(high * 16 + low);
        }
        textColumn_ = true;
        Release(out);
        out.append(values, width);
        next_ += width;
        return true;
    }

    std::size_t Lines(std::string_view text, std::string& out) override {
        return bits_ ? CommonLines<true>(text, out) : CommonLines<false>(text, out);
    }

    // The lines at the start of `text` that CommonLine() takes, one after another.
    template <bool kBinary> std::size_t CommonLines(std::string_view text, std::string& out) {
        constexpr std::size_t kWidth = kBinary ? 6 : 16;
        constexpr std::size_t kUnit = kBinary ? 8 : 2;
        constexpr std::size_t kText = 9 + kWidth * (1 + kUnit) + 2;
        constexpr std::size_t kSize = kText + kWidth + 1; // with the LF
        if (!started_ || width_ != kWidth || !pendingBig_.empty() || text.size() < kSize) {
            return 0;
        }
        const std::size_t lines = std::min(text.size() / kSize, kLinesRoom / kWidth);
        char room[kLinesRoom];
        char* made = room;
        std::uint64_t next = next_;
        const char* line = text.data();
        for (const char* const end = line + lines * kSize; line != end; line += kSize) {
            // A CR before the LF is no character of the line.
            if (line[kSize - 1] != '\n' || line[kSize - 2] == '\r' || line[8] != ':' ||
                line[kText - 2] != ' ' || line[kText - 1] != ' ' ||
                HasLineFeed(line + kText, kWidth) ||
                !TextStarts(std::string_view(line, kSize - 1), kText)) {
                break;
            }
            int offset = 0; // negative at a character that is no hex digit
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                const int d = HexValue(line[i]);
                offset |= d;
                value = value * 16 + static_cast<unsigned>(d & 15);
            }
            if (offset < 0 || value != next) {
                break;
            }
            bool good = true;
            for (std::size_t k = 0; k < kWidth; ++k) {
                const char* digits = line + 9 + k * (1 + kUnit);
                if constexpr (kBinary) {
                    std::uint64_t bits = 0;
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(&bits, digits + 1, 8);
                    } else {
                        for (std::size_t d = 8; d-- > 0;) {
                            bits = bits << 8 | static_cast<unsigned char>(digits[1 + d]);
                        }
                    }
                    // Each byte '0' or '1'; their low bits gathered into one byte, the
                    // first the highest.
                    good = good && digits[0] == ' ' &&
                           (bits & 0xfefefefefefefefeu) == 0x3030303030303030u;
                    made[k] = static_cast<char>(
                        ((bits & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
                } else {
                    const int high = HexValue(digits[1]);
                    const int low = HexValue(digits[2]);
                    good = good && digits[0] == ' ' && (high | low) >= 0;
                    made[k] = static_cast<char>(high * 16 + low);
                }
            }
            if (!good) {
                break;
            }
            made += kWidth;
            next += kWidth;
        }
        out.append(room, static_cast<std::size_t>(made - room));
        const auto taken = static_cast<std::size_t>(line - text.data());
        line_ += taken / kSize;
        next_ = next;
        textColumn_ = textColumn_ || taken != 0;
        return taken;
    }

    bool ReadLine(std::string_view line, std::string& out) override {
        if (CommonLine(line, out)) {
            return true;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            return true;
        }
        std::size_t i = 0;
        std::uint64_t offset = 0;
        while (i < line.size() && HexValue(line[i]) >= 0) {
            if (i >= 16) {
                return FailAt(i, "an offset of more than 16 hex digits");
            }
            offset = offset * 16 + static_cast<unsigned>(HexValue(line[i]));
            ++i;
        }
        if (i == 0 || i >= line.size() || line[i] != ':') {
            return FailAt(i, i < line.size() ? Shown(line[i]) + " where an offset and ':' belong"
                                             : "a line that ends where an offset and ':' belong");
        }
        if (!started_) {
            started_ = true;
            next_ = offset;
        } else if (offset != next_) {
            return FailAt(0, "an offset of " + std::string(line.substr(0, i)) + " where " +
                                 Hex(next_, static_cast<int>(i)) + " follows");
        }
        ++i;
        // The groups: runs of digits between spaces, up to the first run that is none.
        groups_.clear();
        const std::size_t unit = bits_ ? 8 : 2;
        const unsigned shift = bits_ ? 3 : 1; // unit == 1 << shift
        std::size_t bytes = 0;
        std::size_t stop = line.size();
        bool whole = false; // the run at `stop` is digits, but not of whole bytes
        for (std::size_t at = i;;) {
            const std::size_t spaces = at;
            while (at < line.size() && line[at] == ' ') {
                ++at;
            }
            std::size_t end = at;
            while (end < line.size() && Digit(line[end])) {
                ++end;
            }
            const bool spaced = end == line.size() || line[end] == ' ';
            if (end == at || !spaced || ((end - at) & (unit - 1)) != 0) {
                stop = end == at || !spaced ? end : at;
                whole = spaced && end != at;
                break;
            }
            bytes += (end - at) >> shift;
            groups_.push_back({at, end, at - spaces > 1, bytes});
            at = end;
        }
        // The values of every run, in the order of the digits.
        std::string& values = values_;
        values.clear();
        values.resize(bytes);
        char* made = values.data();
        for (const TGroup& group : groups_) {
            if (!bits_) {
                for (std::size_t at = group.start; at < group.end; at += 2) {
                    *made++ = static_cast<char>(HexValue(line[at]) * 16 + HexValue(line[at + 1]));
                }
                continue;
            }
            for (std::size_t at = group.start; at < group.end; at += unit) {
                unsigned value = 0;
                for (std::size_t d = 0; d < unit; ++d) {
                    value = value * 2 + static_cast<unsigned>(line[at + d] - '0');
                }
                *made++ = static_cast<char>(value);
            }
        }
        // The text column stands two spaces or more after the last group, as wide as the
        // bytes; a shorter one lost its trailing spaces (bytes 20), or is missing. The
        // most groups that fit win.
        std::size_t take = groups_.size() + 1;
        std::size_t loose = groups_.size() + 1;
        for (std::size_t g = groups_.size(); g-- > 0 && take > groups_.size();) {
            const std::size_t end = groups_[g].end;
            if (end + 2 < line.size() && (line[end] != ' ' || line[end + 1] != ' ')) {
                continue;
            }
            const std::size_t count = groups_[g].bytes;
            const std::string_view rest = line.substr(std::min(line.size(), end + 2));
            if (rest.size() >= count && rest.find_first_not_of(' ') >= rest.size() - count) {
                take = g;
            } else if (rest.size() < count && loose > groups_.size() &&
                       (rest.empty() || values.find_first_not_of(' ', rest.size()) >= count)) {
                loose = g;
            }
        }
        if (take > groups_.size()) {
            take = loose;
        }
        if (take > groups_.size()) {
            const std::string digits = bits_ ? "binary digit" : "hex digit";
            if (stop >= line.size()) {
                return FailAt(line.size(), "a line without values");
            }
            if (whole) {
                return FailAt(stop, "a group of " + digits + "s that is no whole number of bytes");
            }
            return FailAt(stop, Shown(line[stop]) + " where a " + digits + " or a space belongs");
        }
        const TGroup& last = groups_[take];
        std::string_view text = line.substr(std::min(line.size(), last.end + 2));
        if (text.size() > last.bytes) {
            text.remove_prefix(text.size() - last.bytes);
        }
        // The values, in both byte orders when a group holds more than one byte.
        const std::string_view big = std::string_view(values).substr(0, last.bytes);
        std::size_t widest = 0;
        bool padded = false;
        for (std::size_t g = 0; g <= take; ++g) {
            padded = padded || groups_[g].padded;
            widest = std::max(widest, (groups_[g].end - groups_[g].start) >> shift);
        }
        // The other byte order, where it may be the one.
        std::string& little = little_;
        little.clear();
        if (widest > 1 && !bits_ && (littleEndian_ || !ordered_)) {
            for (std::size_t g = 0, at = 0; g <= take; ++g) {
                const std::size_t n = (groups_[g].end - groups_[g].start) >> shift;
                little.append(big.rbegin() + static_cast<std::ptrdiff_t>(big.size() - at - n),
                              big.rbegin() + static_cast<std::ptrdiff_t>(big.size() - at));
                at += n;
            }
        }
        if (width_ == 0) {
            width_ = big.size();
            groupBytes_ = widest;
        }
        textColumn_ = textColumn_ || !text.empty();
        if (widest > 1 && !bits_ && !ordered_) {
            const bool bigFits = TextFits(text, big);
            const bool littleFits = TextFits(text, little);
            // -e aligns a last group that is short to the right.
            ordered_ = bigFits != littleFits || padded;
            littleEndian_ = littleFits != bigFits ? littleFits : padded;
            if (!ordered_) {
                // Lines whose text column does not tell the byte orders apart wait for
                // one that does, up to kHold bytes; then the order is xxd's default.
                pendingBig_ += big;
                pendingLittle_ += little;
                next_ += big.size();
                ordered_ = pendingBig_.size() >= kHold;
                if (ordered_) {
                    Release(out);
                }
                return true;
            }
        }
        Release(out);
        out.append(littleEndian_ && widest > 1 && !bits_ ? little : big);
        next_ += big.size();
        return true;
    }

    // Hands out the lines that waited for the byte order.
    void Release(std::string& out) {
        out.append(littleEndian_ ? pendingLittle_ : pendingBig_);
        pendingBig_.clear();
        pendingLittle_.clear();
    }
    bool End(std::string& out) override {
        Release(out);
        return true;
    }

    static constexpr std::size_t kHold = 1 << 16;
    bool bits_;
    bool ordered_ = false;
    std::string pendingBig_;
    std::string pendingLittle_;
    bool started_ = false;
    bool littleEndian_ = false;
    bool textColumn_ = false;
    std::uint64_t next_ = 0;
    std::size_t width_ = 0;
    std::size_t groupBytes_ = 0;
    std::vector<TGroup> groups_;
    std::string values_;
    std::string little_;
};

// xxd -g1 (or, with `bits`, xxd -b): offsets, values, two spaces, the text column.
class TXxdWriter final : public TDumpWriter {
public:
    explicit TXxdWriter(bool bits) : bits_(bits), width_(bits ? 6 : 16) {}
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        std::size_t i = 0;
        while (i < count && !line_.empty()) {
            line_.push_back(bytes[i++]);
            if (line_.size() == width_) {
                Flush(out);
            }
        }
        // Whole lines, a room of them at a time, appended: room made in `out` would be
        // filled twice.
        char room[kRoom];
        const std::size_t perRoom = kRoom / MaxLine();
        for (std::size_t lines = (count - i) / width_; lines > 0;) {
            const std::size_t n = std::min(lines, perRoom);
            char* made = room;
            if (bits_ && offset_ + n * width_ <= 0xffffffffu) {
                // Every offset in eight digits: each line in the one layout.
                for (std::size_t k = 0; k < n; ++k, i += width_) {
                    made = BitsLine(bytes + i, made);
                }
            } else {
                for (std::size_t k = 0; k < n; ++k, i += width_) {
                    made = Line(bytes + i, width_, made);
                }
            }
            out.append(room, static_cast<std::size_t>(made - room));
            lines -= n;
        }
        if (i < count) {
            line_.assign(bytes + i, bytes + count);
        }
    }
    void Finish(std::string& out) override {
        if (!line_.empty()) {
            Flush(out);
        }
    }

private:
    // With the characters that the last value's copy may write past its end.
    static constexpr std::size_t kRoom = 16 << 10;
    std::size_t MaxLine() const { return 16 + 1 + width_ * (bits_ ? 9 : 3) + 7 + width_ + 1; }
    void Flush(std::string& out) {
        const std::size_t at = out.size();
        out.resize(at + MaxLine());
        char* made = Line(line_.data(), line_.size(), out.data() + at);
        out.resize(static_cast<std::size_t>(made - out.data()));
        line_.clear();
    }
    // One line of `count` bytes at `to`; returns its end. It may write one character
    // past the end, within MaxLine().
    char* Line(const unsigned char* bytes, std::size_t count, char* to) {
        to = PutOffset(to, offset_);
        *to++ = ':';
        if (bits_) {
            for (std::size_t i = 0; i < count; ++i) {
                std::memcpy(to + 9 * i, kBits.text[bytes[i]], 16);
            }
            to += 9 * count;
        } else {
            to = PutSpacedHex(to, bytes, count);
        }
        if (count == width_) {
            std::memcpy(to, "  ", 2);
            to += 2;
        } else {
            const std::size_t pad = (width_ - count) * (bits_ ? 9 : 3) + 2;
            std::memset(to, ' ', pad);
            to += pad;
        }
        to = PutShown(to, bytes, count);
        *to++ = '\n';
        offset_ += count;
        return to;
    }
    // Line() of six bytes at an offset of eight digits, in 72 characters: whole words
    // and table entries written over the spaces between, none past its end.
    char* BitsLine(const unsigned char* bytes, char* to) {
        PutOffset(to, offset_);
        to[8] = ':';
        // Each value's space, digits and seven spaces: the last two make the gap before
        // the text column.
        for (std::size_t k = 0; k < 6; ++k) {
            std::memcpy(to + 9 + 9 * k, kBits.text[bytes[k]], 16);
        }
        // The text column from words loaded whole: one built in memory would wait for
        // its stores.
        std::uint32_t first = 0;
        std::uint16_t last = 0;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + 4, 2);
        const std::uint64_t shown = ShownWord(first | std::uint64_t{last} << 32);
        first = static_cast<std::uint32_t>(shown);
        last = static_cast<std::uint16_t>(shown >> 32);
        std::memcpy(to + 65, &first, 4);
        std::memcpy(to + 69, &last, 2);
        to[71] = '\n';
        offset_ += 6;
        return to + 72;
    }
    bool bits_;
    std::size_t width_;
    std::uint64_t offset_ = 0;
    std::vector<unsigned char> line_;
};

// Hex digits in pairs; white space anywhere.
class TXxdPlainReader final : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) override {
        if (failed_) {
            return false;
        }
        // Straight into room for as many bytes as the digits can make.
        const std::size_t at = out.size();
        out.resize(at + text.size() / 2 + 1);
        char* made = out.data() + at;
        const bool good = Read(text, made);
        out.resize(static_cast<std::size_t>(made - out.data()));
        return good;
    }
    bool Finish(std::string& /*out*/) override {
        if (!failed_ && half_ >= 0) {
            return Fail(halfLine_, halfColumn_, "a last hex digit without its pair");
        }
        return !failed_;
    }
    std::string Describe() const override {
        return "plain hex (xxd -p): " + std::to_string(widest_ / 2) + " values a line";
    }

private:
    bool Read(std::string_view text, char*& made) {
        const char* const data = text.data();
        const std::size_t size = text.size();
        for (std::size_t i = 0; i < size; ++i) {
            // The common case: pairs of digits.
            if (half_ < 0) {
                std::size_t pairs = i;
                while (size - pairs >= 2) {
                    const int high = HexValue(data[pairs]);
                    const int low = HexValue(data[pairs + 1]);
                    if ((high | low) < 0) {
                        break;
                    }
                    *made++ = static_cast<char>(high * 16 + low);
                    pairs += 2;
                }
                if (pairs != i) {
                    column_ += pairs - i;
                    lineDigits_ += pairs - i;
                    widest_ = std::max(widest_, lineDigits_);
                    i = pairs;
                    if (i == size) {
                        break;
                    }
                }
            }
            const char c = data[i];
            ++column_;
            if (c == '\n') {
                ++line_;
                column_ = 0;
                lineDigits_ = 0;
                continue;
            }
            if (IsSpace(c)) {
                continue;
            }
            const int value = HexValue(c);
            if (value < 0) {
                return Fail(line_, column_, Shown(c) + " where a hex digit belongs");
            }
            if (++lineDigits_ > widest_) {
                widest_ = lineDigits_;
            }
            if (half_ < 0) {
                half_ = value;
                halfLine_ = line_;
                halfColumn_ = column_;
            } else {
                *made++ = static_cast<char>(half_ * 16 + value);
                half_ = -1;
            }
        }
        return true;
    }
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t lineDigits_ = 0;
    std::uint64_t widest_ = 0;
    int half_ = -1;
    std::uint64_t halfLine_ = 0;
    std::uint64_t halfColumn_ = 0;
};

} // namespace

std::unique_ptr<TDumpReader> MakeXxdReader() {
    return std::make_unique<TXxdReader>(false);
}
std::unique_ptr<TDumpWriter> MakeXxdWriter() {
    return std::make_unique<TXxdWriter>(false);
}
std::unique_ptr<TDumpReader> MakeXxdBitsReader() {
    return std::make_unique<TXxdReader>(true);
}
std::unique_ptr<TDumpWriter> MakeXxdBitsWriter() {
    return std::make_unique<TXxdWriter>(true);
}
std::unique_ptr<TDumpReader> MakeXxdPlainReader() {
    return std::make_unique<TXxdPlainReader>();
}
// xxd -p: 30 values a line.
std::unique_ptr<TDumpWriter> MakeXxdPlainWriter() {
    return std::make_unique<THexLinesWriter>(30, "");
}

} // namespace quorvel::formats
