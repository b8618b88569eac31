// hexdump -C (and hd): offsets, values, the text column between bars, '*' for lines
// that repeat the line before, the length at the end.
#include "formats/OffsetLines.h"
#include "formats/Readers.h"

#include <algorithm>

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
    bool ReadValues(std::string_view line, std::size_t /*first*/, std::string& out) override {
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
        std::string values;
        for (;;) {
            while (i < line.size() && line[i] == ' ') {
                ++i;
            }
            if (i == line.size()) {
                break;
            }
            if (line[i] == '|') {
                text_ = true;
                break;
            }
            const int high = HexValue(line[i]);
            const int low = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
            if (high < 0 || low < 0 || (i + 2 < line.size() && line[i + 2] != ' ')) {
                return FailAt(high < 0 ? i : i + 1,
                              Shown(line[high < 0 ? i : std::min(i + 1, line.size() - 1)]) +
                                  " where a value of two hex digits belongs");
            }
            values.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        if (values.empty()) {
            ended_ = true;
            return true;
        }
        Values(std::move(values), out);
        return true;
    }
    bool text_ = false;
};

// hexdump -C: offsets, 16 values in two halves, the text column between bars, '*'
// for lines that repeat the one before, the length at the end.
class THexdumpWriter final : public TDumpWriter {
public:
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        for (std::size_t i = 0; i < count; ++i) {
            line_.push_back(static_cast<char>(bytes[i]));
            if (line_.size() == 16) {
                Flush(out);
            }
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
    void Flush(std::string& out) {
        if (line_.size() == 16 && line_ == last_) {
            if (!starred_) {
                out += "*\n";
                starred_ = true;
            }
        } else {
            starred_ = false;
            out += Hex(offset_, 8) + ' ';
            for (std::size_t i = 0; i < 16; ++i) {
                out += i == 8 ? "  " : " ";
                if (i < line_.size()) {
                    const auto b = static_cast<unsigned char>(line_[i]);
                    out += kLowerDigits[b >> 4];
                    out += kLowerDigits[b & 15];
                } else {
                    out += "  ";
                }
            }
            out += "  |";
            for (char c : line_) {
                out += Printable(static_cast<unsigned char>(c)) ? c : '.';
            }
            out += "|\n";
        }
        offset_ += line_.size();
        last_.swap(line_);
        line_.clear();
    }
    std::uint64_t offset_ = 0;
    bool starred_ = false;
    std::string line_;
    std::string last_;
};
} // namespace

std::unique_ptr<TDumpReader> MakeHexdumpReader() {
    return std::make_unique<THexdumpReader>();
}
std::unique_ptr<TDumpWriter> MakeHexdumpWriter() {
    return std::make_unique<THexdumpWriter>();
}

} // namespace quorvel::formats
