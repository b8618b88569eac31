// hexdump -C (and hd): offsets, values, the text column between bars, '*' for lines
// that repeat the line before, the length at the end.
#include "formats/OffsetLines.h"
#include "formats/Readers.h"

#include <algorithm>
#include <cstring>

namespace quorvel::formats {

namespace {

using detail::ParseOffset;
using detail::TOffsetLines;

class THexdumpReader final : public TOffsetLines {
public:
    bool Marked() const override { return true; }
    std::string Describe() const override {
        return "hexdump -C dump: offsets, " + std::to_string(width_) + " values a line" +
               (text_ ? ", text column" : "") + (repeats_ ? ", '*' for repeated lines" : "");
    }

private:
    // A whole line as hexdump -C writes it: eight digits of offset, 16 values in two
    // halves and the text column between bars. False for any other line, with nothing
    // done, and at an offset out of turn, with the error made.
    bool CommonLine(std::string_view line, std::string& out) {
        std::uint64_t offset = 0;
        char values[16];
        if (line.size() != 78 || !Common(line.data(), offset, values)) {
            return false;
        }
        if (!Offset(offset, 8, out)) {
            return false;
        }
        text_ = true;
        values_.assign(values, 16);
        Values(values_, out);
        return true;
    }

    // Whether `line` (78 characters) is in the layout of CommonLine(): the offset's and
    // the values' digits and the spaces and bars between them. Its offset goes to
    // `offset`, its values to `values`.
    static bool Common(const char* line, std::uint64_t& offset, char* values) {
        if (line[8] != ' ' || line[9] != ' ' || line[33] != ' ' || line[34] != ' ' ||
            line[58] != ' ' || line[59] != ' ' || line[60] != '|' || line[77] != '|') {
            return false;
        }
        int digits = 0; // negative at a character that is no hex digit
        offset = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const int d = HexValue(line[k]);
            digits |= d;
            offset = offset * 16 + static_cast<unsigned>(d & 15);
        }
        bool good = digits >= 0;
        for (std::size_t k = 0; k < 16; ++k) {
            const std::size_t at = k < 8 ? 10 + 3 * k : 11 + 3 * k;
            const int high = HexValue(line[at]);
            const int low = HexValue(line[at + 1]);
            good = good && (high | low) >= 0 && (k == 7 || k == 15 || line[at + 2] == ' ');
            values[k] = static_cast<char>(high * 16 + low);
        }
        return good;
    }

    // The lines at the start of `text` that CommonLine() takes, one after another, each
    // at the offset that follows.
    std::size_t Lines(std::string_view text, std::string& out) override {
        constexpr std::size_t kSize = 79; // with the LF
        if (!started_ || star_ || ended_) {
            return 0;
        }
        const std::size_t lines = std::min(text.size() / kSize, kLinesRoom / 16);
        char room[kLinesRoom];
        char* made = room;
        std::uint64_t next = next_;
        const char* line = text.data();
        for (const char* const end = line + lines * kSize; line != end; line += kSize) {
            std::uint64_t offset = 0;
            if (line[kSize - 1] != '\n' || HasLineFeed(line + 61, 16) ||
                !Common(line, offset, made) || offset != next) {
                break;
            }
            made += 16;
            next += 16;
        }
        const auto taken = static_cast<std::size_t>(line - text.data());
        if (taken != 0) {
            out.append(room, static_cast<std::size_t>(made - room));
            last_.assign(made - 16, 16);
            line_ += taken / kSize;
            next_ = next;
            text_ = true;
        }
        return taken;
    }

    bool ReadValues(std::string_view line, std::size_t first, std::string& out) override {
        if (first == 0 && CommonLine(line, out)) {
            return true;
        }
        if (failed_) {
            return false;
        }
        std::size_t i = 0;
        while (i < line.size() && HexValue(line[i]) >= 0) {
            ++i;
        }
        std::uint64_t offset = 0;
        // hexdump writes eight digits or more.
        if (i < 8 || i > 16 || !ParseOffset(line.substr(0, i), 16, offset)) {
            return FailAt(i > 16 ? 16 : i, (i < line.size() ? Shown(line[i]) : "the line's end") +
                                               " where an offset of 8 to 16 hex digits belongs");
        }
        if (!Offset(offset, i, out)) {
            return false;
        }
        // Straight into room for as many values as the line can hold.
        std::string& values = values_;
        values.resize(line.size() / 2 + 1);
        char* made = values.data();
        const char* const text = line.data();
        const std::size_t size = line.size();
        for (;;) {
            while (i < size && text[i] == ' ') {
                ++i;
            }
            if (i == size) {
                break;
            }
            if (text[i] == '|') {
                text_ = true;
                break;
            }
            const int high = HexValue(text[i]);
            const int low = i + 1 < size ? HexValue(text[i + 1]) : -1;
            if (high < 0 || low < 0 || (i + 2 < size && text[i + 2] != ' ')) {
                values.clear();
                return FailAt(high < 0 ? i : i + 1,
                              Shown(line[high < 0 ? i : std::min(i + 1, size - 1)]) +
                                  " where a value of two hex digits belongs");
            }
            *made++ = static_cast<char>(high * 16 + low);
            i += 2;
        }
        values.resize(static_cast<std::size_t>(made - values.data()));
        if (values.empty()) {
            ended_ = true;
            return true;
        }
        Values(values, out);
        return true;
    }
    bool text_ = false;
    std::string values_;
};

// hexdump -C: offsets, 16 values in two halves, the text column between bars, '*'
// for lines that repeat the one before, the length at the end.
class THexdumpWriter final : public TDumpWriter {
public:
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        std::size_t i = 0;
        while (i < count && !line_.empty()) {
            line_.push_back(static_cast<char>(bytes[i++]));
            if (line_.size() == 16) {
                Flush(out);
            }
        }
        // Whole lines straight from the block, into room made for them all.
        const std::size_t lines = (count - i) / 16;
        if (lines > 0) {
            const std::size_t at = out.size();
            out.resize(at + lines * kMaxLine);
            char* made = out.data() + at;
            for (std::size_t n = 0; n < lines; ++n, i += 16) {
                made = Line(reinterpret_cast<const char*>(bytes + i), 16, made);
            }
            out.resize(static_cast<std::size_t>(made - out.data()));
        }
        if (i < count) {
            line_.assign(reinterpret_cast<const char*>(bytes + i), count - i);
        }
    }
    void Finish(std::string& out) override {
        if (!line_.empty()) {
            Flush(out);
        }
        if (offset_ != 0) {
            out += Hex(offset_, 8) + '\n';
        }
    }

private:
    static constexpr std::size_t kMaxLine = 16 + 1 + 16 * 3 + 1 + 3 + 16 + 2;
    void Flush(std::string& out) {
        const std::size_t at = out.size();
        out.resize(at + kMaxLine);
        char* made = Line(line_.data(), line_.size(), out.data() + at);
        out.resize(static_cast<std::size_t>(made - out.data()));
        line_.clear();
    }
    // The line of `count` bytes at `to`, or "*" for one that repeats the line before;
    // returns its end.
    char* Line(const char* bytes, std::size_t count, char* to) {
        if (count == 16 && havePrevious_ && std::memcmp(bytes, last_, 16) == 0) {
            if (!starred_) {
                std::memcpy(to, "*\n", 2);
                to += 2;
                starred_ = true;
            }
        } else {
            starred_ = false;
            const auto* values = reinterpret_cast<const unsigned char*>(bytes);
            to = PutOffset(to, offset_);
            *to++ = ' ';
            if (count == 16) {
                to = PutSpacedHex(to, values, 8);
                *to++ = ' ';
                to = PutSpacedHex(to, values + 8, 8);
            } else {
                for (std::size_t i = 0; i < 16; ++i) {
                    *to++ = ' ';
                    if (i == 8) {
                        *to++ = ' ';
                    }
                    if (i < count) {
                        to = PutHex(to, values[i]);
                    } else {
                        to[0] = to[1] = ' ';
                        to += 2;
                    }
                }
            }
            std::memcpy(to, "  |", 3);
            to = PutShown(to + 3, values, count);
            std::memcpy(to, "|\n", 2);
            to += 2;
        }
        offset_ += count;
        havePrevious_ = count == 16;
        std::memcpy(last_, bytes, count);
        return to;
    }
    std::uint64_t offset_ = 0;
    bool starred_ = false;
    bool havePrevious_ = false;
    std::string line_;
    char last_[16] = {};
};
} // namespace

std::unique_ptr<TDumpReader> MakeHexdumpReader() {
    return std::make_unique<THexdumpReader>();
}
std::unique_ptr<TDumpWriter> MakeHexdumpWriter() {
    return std::make_unique<THexdumpWriter>();
}

} // namespace quorvel::formats
