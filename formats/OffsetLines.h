// What hexdump's and od's readers share: offsets in any radix, the offsets that must
// follow one another, the line that a '*' repeats and the final offset that closes the
// dump.
#pragma once

#include "formats/Dump.h"

#include <string>

namespace quorvel::formats::detail {

// Parses `digits` in `radix`; false when a character is no digit of it.
inline bool ParseOffset(std::string_view digits, unsigned radix, std::uint64_t& value) {
    value = 0;
    if (digits.empty() || digits.size() > 20) {
        return false;
    }
    for (char c : digits) {
        const int d = HexValue(c);
        if (d < 0 || static_cast<unsigned>(d) >= radix) {
            return false;
        }
        value = value * radix + static_cast<unsigned>(d);
    }
    return true;
}

// The base of both readers: a blank line is skipped, a line after the offset that ends
// the dump is refused, and a line of '*' repeats the one before.
class TOffsetLines : public TLineReader {
protected:
    // A line of values, perhaps with its offset, that begins at `first` (no blank).
    virtual bool ReadValues(std::string_view line, std::size_t first, std::string& out) = 0;
    // A line's offset: the bytes before it are written, and those a '*' stood for.
    bool Offset(std::uint64_t offset, std::size_t digits, std::string& out) {
        if (!started_) {
            started_ = true;
            next_ = offset;
            return true;
        }
        if (star_) {
            star_ = false;
            if (offset < next_ || last_.empty() || (offset - next_) % last_.size() != 0) {
                return FailAt(0, "an offset of " + Hex(offset, static_cast<int>(digits)) +
                                     " that the repeated line does not reach");
            }
            for (std::uint64_t n = (offset - next_) / last_.size(); n > 0; --n) {
                out.append(last_);
                Spill(out);
            }
            next_ = offset;
            return true;
        }
        if (offset != next_) {
            return FailAt(0, "an offset of " + Hex(offset, static_cast<int>(digits)) + " where " +
                                 Hex(next_, static_cast<int>(digits)) + " follows");
        }
        return true;
    }
    // Takes the line's values; `values` is left with a buffer to fill again.
    void Values(std::string& values, std::string& out) {
        if (width_ == 0) {
            width_ = values.size();
        }
        out.append(values);
        next_ += values.size();
        last_.swap(values);
    }
    bool End(std::string& /*out*/) override {
        if (star_) {
            return Fail(line_, 1, "a '*' with no offset after it to say how far it repeats");
        }
        return true;
    }

private:
    bool ReadLine(std::string_view line, std::string& out) final {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            return true;
        }
        if (ended_) {
            return FailAt(first, "a line after the offset that ends the dump");
        }
        if (line.substr(first) != "*") {
            return ReadValues(line, first, out);
        }
        if (last_.empty() || star_) {
            return FailAt(first, "a '*' with no line before it to repeat");
        }
        star_ = repeats_ = true;
        return true;
    }

protected:
    bool started_ = false;
    bool star_ = false;
    bool ended_ = false;
    bool repeats_ = false;
    std::uint64_t next_ = 0;
    std::size_t width_ = 0;
    std::string last_;
};

} // namespace quorvel::formats::detail
