// od with one-byte values: any offsets or none, values of one type, '*' for lines
// that repeat the line before, the length at the end.
#include "formats/OffsetLines.h"
#include "formats/Readers.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace quorvel::formats {

namespace {

using detail::ParseOffset;
using detail::TOffsetLines;

// od's one-byte values: -t x1 (two hex digits, a field of 3), -t o1 (three octal
// digits, 4), -t u1 (up to 3 digits, 4), -t d1 (a sign and up to 3 digits, 5).
enum class TOdType { Unknown, X1, O1, U1, D1 };

// Decodes od's one-byte dumps by settling from the lines themselves what od does not state:
// whether there are offsets, their radix and the type of the values. The first line decides on
// offsets, Classify() on the type, and ReadOffset() strikes out the radixes that later offsets
// contradict. Once these are known, Lines() takes runs of regular lines in bulk and CommonLine()
// single ones, and what they leave goes through the tokens of ReadValues(). When a '*' fits more
// than one radix, the line after it is held back until Release() can tell how often to repeat.
// Here next_ counts bytes from the dump's first offset, not from zero.
class TOdReader final : public TOffsetLines {
public:
    bool Marked() const override { return offsets_; }
    std::string Describe() const override {
        std::string text = "od dump: ";
        text += offsets_ ? "offsets, " : "no offsets, ";
        return text + TypeName() + ", " + std::to_string(width_) + " values a line" +
               (repeats_ ? ", '*' for repeated lines" : "");
    }

private:
    // The text is a view into the line being read, so tokens_ is good only within one call of
    // ReadValues().
    struct TToken {
        std::size_t start;
        std::string_view text;
        std::size_t field; // from the end of the token before it
    };

    // A whole line as od -t x1 writes it once the type is known: an offset and 16
    // values of two hex digits. False for any other line, with nothing done.
    bool CommonLine(std::string_view line, std::size_t first, std::string& out, bool& good) {
        // Lines() and this shortcut rest on a settled type, and a held '*' must be released first,
        // which only the token path of ReadValues() does.
        if (first != 0 || !offsets_ || held_ || type_ != TOdType::X1 || maybeUnsigned_) {
            return false;
        }
        std::size_t digits = 0;
        while (digits < line.size() && line[digits] != ' ') {
            if (line[digits++] == '\t') {
                return false;
            }
        }
        // Each value takes a space and two digits, so 16 of them make 48 characters after the
        // offset. A short last line or a bare final offset fails here and goes to the token path.
        if (line.size() != digits + 16 * 3) {
            return false;
        }
        char values[16];
        for (std::size_t k = 0, at = digits; k < 16; ++k, at += 3) {
            const int high = HexValue(line[at + 1]);
            const int low = HexValue(line[at + 2]);
            if (line[at] != ' ' || (high | low) < 0) {
                return false;
            }
            values[k] = static_cast<char>(high * 16 + low);
        }
        // The offset comes last because ReadOffset() changes state and writes the repeats of a
        // '*'. By now the values have been checked, so every return of false above leaves the
        // reader as it was.
        good = ReadOffset({0, line.substr(0, digits), digits}, out);
        if (!good) {
            return true;
        }
        values_.assign(values, 16);
        // ReadOffset() may just have found a '*' that fits several radixes. These values then wait
        // in heldValues_, as the repeats that go before them are not yet counted.
        if (holding_) {
            holding_ = false;
            heldValues_.swap(values_);
            return true;
        }
        Values(values_, out);
        return true;
    }

    // The lines at the start of `text` that CommonLine() takes, one after another, once
    // the offsets' radix is known, each at the offset that follows.
    std::size_t Lines(std::string_view text, std::string& out) override {
        static constexpr unsigned kRadixes[] = {8, 10, 16};
        // An open '*', a held line or a radix still in doubt needs the work of ReadOffset(), so a
        // run starts only when the sole question left is whether each offset follows.
        if (!lineSeen_ || !offsets_ || held_ || holding_ || type_ != TOdType::X1 ||
            maybeUnsigned_ || star_ || ended_ || std::popcount(radixes_) != 1) {
            return 0;
        }
        const auto ri = static_cast<unsigned>(std::countr_zero(radixes_));
        const unsigned radix = kRadixes[ri];
        char room[kLinesRoom];
        char* made = room;
        std::uint64_t next = next_;
        std::size_t at = 0;
        std::uint64_t lines = 0;
        // The room is filled 16 bytes at a time and tested for equality, so kLinesRoom has to be a
        // multiple of 16.
        while (made != room + kLinesRoom) {
            const std::string_view rest = text.substr(at);
            std::size_t digits = 0;
            // The scan stops at 21 characters, one more than ParseOffset() accepts, so a long run
            // without blanks is not walked to its end.
            while (digits < rest.size() && digits <= 20 && rest[digits] != ' ' &&
                   rest[digits] != '\t' && rest[digits] != '\n') {
                ++digits;
            }
            const std::size_t size = digits + 16 * 3 + 1;
            std::uint64_t offset = 0;
            // The size is tested before the line feed is looked up, which keeps the index inside
            // the text. Offsets count from the base: in a hex dump that starts at 000100, base_ is
            // 256, and with next at 16 the line must say 000110, which is 272.
            if (digits < 6 || rest.size() < size || rest[size - 1] != '\n' ||
                !ParseOffset(rest.substr(0, digits), radix, offset) || offset != base_[ri] + next) {
                break;
            }
            bool good = true;
            for (std::size_t k = 0; k < 16; ++k) {
                const char* value = rest.data() + digits + 3 * k;
                const int high = HexValue(value[1]);
                const int low = HexValue(value[2]);
                good = good && value[0] == ' ' && (high | low) >= 0;
                // Values are stored before the line is known to be good. As `made` moves on only
                // after the check, a bad line's bytes are never appended, and the line itself is
                // left for ReadValues() to judge.
                made[k] = static_cast<char>(high * 16 + low);
            }
            if (!good) {
                break;
            }
            made += 16;
            next += 16;
            at += size;
            ++lines;
        }
        if (at != 0) {
            out.append(room, static_cast<std::size_t>(made - room));
            // The state is left as if the lines had come one by one: last_ is what a following '*'
            // repeats, line_ is the line number and next_ the offset to expect.
            last_.assign(made - 16, 16);
            line_ += lines;
            next_ = next;
        }
        return at;
    }

    // Splits the line at blanks, takes the offset if the dump has them, then the type, then the
    // values. The order matters, since ReadOffset() compares with next_ before this line's values
    // are added to it.
    bool ReadValues(std::string_view line, std::size_t first, std::string& out) override {
        bool good = true;
        if (lineSeen_ && CommonLine(line, first, out, good)) {
            return good;
        }
        tokens_.clear();
        std::size_t before = 0;
        // The step at i == line.size() closes a token that runs to the line's end. A field is
        // measured from the end of the token before, so it takes in the padding: in "0000000   7"
        // the value has a field of 4, though it is one digit long.
        for (std::size_t i = 0, gap = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
                if (gap < i) {
                    tokens_.push_back({gap, line.substr(gap, i - gap), i - before});
                    before = i;
                }
                gap = i + 1;
            }
        }
        std::size_t t = 0;
        if (!lineSeen_) {
            lineSeen_ = true;
            // With offsets, the first line starts in the first column; without them, it starts
            // with the padding of its first value. The choice is made once and holds for the whole
            // dump.
            offsets_ = first == 0;
        }
        if (offsets_) {
            if (held_) {
                // The held repeats and the held line must be added to next_ before ReadOffset()
                // checks this line's offset against it. tokens_[0] exists because ReadLine() does
                // not pass on blank lines.
                Release(tokens_[0].text, out);
            }
            if (!ReadOffset(tokens_[0], out)) {
                return false;
            }
            t = 1;
        } else if (star_) {
            return FailAt(first, "a '*' with no offsets to say how far it repeats");
        }
        // An offset with no values closes the dump. There is nothing to hold then, but held_ stays
        // set if the '*' before it is still in doubt, and End() settles that.
        if (t == tokens_.size()) {
            ended_ = true;
            holding_ = false;
            return true;
        }
        if (!Classify(t)) {
            return false;
        }
        std::string& values = values_;
        values.clear();
        for (; t < tokens_.size(); ++t) {
            int value = 0;
            const std::string_view v = tokens_[t].text;
            if (type_ == TOdType::X1 && v.size() == 2 && (HexValue(v[0]) | HexValue(v[1])) >= 0) {
                // The usual value at once.
                values.push_back(static_cast<char>(HexValue(v[0]) * 16 + HexValue(v[1])));
                continue;
            }
            if (!Value(v, value)) {
                return FailAt(tokens_[t].start, "a value '" + std::string(tokens_[t].text) +
                                                    "' that od " + TypeName() + " does not write");
            }
            values.push_back(static_cast<char>(value));
        }
        // The line after an ambiguous '*' is kept out of Values(), as last_ must remain the line
        // to repeat until Release() has written the repeats.
        if (holding_) {
            holding_ = false;
            heldValues_.swap(values);
            return true;
        }
        Values(values, out);
        return true;
    }

    // Indexed by the order of TOdType. Unknown shares the text of X1, just as Value() reads both
    // alike.
    std::string TypeName() const {
        static constexpr const char* kTypes[] = {"-t x1", "-t x1", "-t o1", "-t u1", "-t d1"};
        return kTypes[static_cast<int>(type_)];
    }

    // The type, from the width of the fields of the first line that tells.
    bool Classify(std::size_t t) {
        // A settled type is not looked at again; only a reading as -t o1 that may still be -t u1
        // is.
        if (type_ != TOdType::Unknown && !maybeUnsigned_) {
            return true;
        }
        const std::size_t field = tokens_[t].field;
        bool allOctal = true;
        for (std::size_t k = t; k < tokens_.size(); ++k) {
            const std::string_view v = tokens_[k].text;
            allOctal = allOctal && v.size() == 3 && v.find_first_not_of("01234567") == v.npos;
        }
        // Field widths tell the types apart where the digits cannot: "  7" would be no help, but a
        // field of 3 is hex, 4 is octal or unsigned, and more is signed.
        const TOdType type = field <= 3 ? TOdType::X1 : field == 4 ? TOdType::U1 : TOdType::D1;
        if (type == TOdType::U1 && allOctal) {
            // Three octal digits in each field: -t o1, or -t u1 of such values only.
            if (type_ == TOdType::Unknown) {
                type_ = TOdType::O1;
                // Octal is taken for now. "101 102" gives 65 and 66 this way, while -t u1 would
                // mean 101 and 102, so later lines are still watched for a field that is not three
                // octal digits.
                maybeUnsigned_ = true;
            }
            return true;
        }
        if (maybeUnsigned_) {
            maybeUnsigned_ = false;
            if (type == TOdType::U1) {
                // A value such as 199 shows that the dump is unsigned, but the earlier lines have
                // already been read as octal, so the dump is refused instead of being continued in
                // another type.
                return FailAt(tokens_[t].start,
                              "values of od -t u1 after lines that read as od -t o1");
            }
            return true;
        }
        type_ = type;
        return true;
    }

    // Turns one token into a byte from 0 to 255, or returns false when the settled type does not
    // write it so. Three octal digits reach 511, hence the limit: "377" is 255, but "400" is
    // refused.
    bool Value(std::string_view v, int& value) const {
        std::uint64_t n = 0;
        switch (type_) {
        case TOdType::Unknown:
        case TOdType::X1:
            if (v.size() != 2 || !ParseOffset(v, 16, n)) {
                return false;
            }
            break;
        case TOdType::O1:
            if (v.size() != 3 || !ParseOffset(v, 8, n) || n > 255) {
                return false;
            }
            break;
        case TOdType::U1:
            if (v.size() > 3 || !ParseOffset(v, 10, n) || n > 255) {
                return false;
            }
            break;
        case TOdType::D1: {
            const bool negative = !v.empty() && v[0] == '-';
            if (negative) {
                v.remove_prefix(1);
            }
            if (v.size() > 3 || !ParseOffset(v, 10, n) || n > (negative ? 128u : 127u)) {
                return false;
            }
            // A negative value becomes its two's complement byte: "-1" gives 256 - 1 = 255 and
            // "-128" gives 128. The mask brings "-0", which comes to 256, back to 0.
            value = static_cast<int>(negative ? 256 - n : n) & 255;
            return true;
        }
        }
        value = static_cast<int>(n);
        return true;
    }

    // The offsets' radix: -A x gives six hex digits, -A o and -A d seven digits that
    // the offsets of the lines after them tell apart.
    bool ReadOffset(const TToken& token, std::string& out) {
        static constexpr unsigned kRadixes[] = {8, 10, 16};
        const std::string_view digits = token.text;
        if (digits.size() < 6) {
            // od writes six digits or more.
            return FailAt(token.start, "an offset of " + std::to_string(digits.size()) +
                                           " digits where od writes six or more");
        }
        if (!offsetSeen_) {
            offsetSeen_ = true;
            // Six digits are tried as hex first, longer offsets as octal, then decimal, then hex.
            // The order matters only while several radixes fit.
            hexFirst_ = digits.size() <= 6;
            // The first offset is kept as read in each radix, and a radix in which it has an
            // invalid digit drops out. "0000000" leaves all three, so nothing is decided yet.
            for (unsigned ri = 0; ri < 3; ++ri) {
                if (!ParseOffset(digits, kRadixes[ri], base_[ri])) {
                    radixes_ &= ~(1u << ri);
                }
            }
            if (radixes_ == 0) {
                std::string reason = "'";
                reason.append(digits).append("' where an offset belongs");
                return FailAt(token.start, std::move(reason));
            }
        }
        // Each radix still possible is tested against the offset it predicts. After 0000000 and 16
        // values, "0000020" is 16 in octal and fits, but is 20 in decimal and 32 in hex, so only
        // octal stays.
        int chosen = -1;
        int preferred = -1;
        unsigned keep = 0;
        std::uint64_t chosenValue = 0;
        for (unsigned r = 0; r < 3; ++r) {
            const unsigned ri = hexFirst_ ? 2 - r : r;
            std::uint64_t value = 0;
            if ((radixes_ & (1u << ri)) == 0) {
                continue;
            }
            // The first radix still possible serves for the error message. There is one, as
            // radixes_ is never left at zero on the way here.
            preferred = preferred < 0 ? static_cast<int>(ri) : preferred;
            if (!ParseOffset(digits, kRadixes[ri], value)) {
                continue;
            }
            const std::uint64_t expected = base_[ri] + next_;
            // After a '*' the offset may lie a whole number of lines further on. The comparison
            // goes first because the subtraction is unsigned, and last_ is not empty, as
            // ReadLine() refuses a '*' without a line before it.
            const bool fits = star_ ? value >= expected && (value - expected) % last_.size() == 0
                                    : value == expected;
            if (fits) {
                keep |= 1u << ri;
                if (chosen < 0) {
                    chosen = static_cast<int>(ri);
                    chosenValue = value;
                }
            }
        }
        if (chosen < 0) {
            const auto p = static_cast<unsigned>(preferred);
            return FailAt(token.start, "an offset of " + std::string(digits) + " where " +
                                           RadixText(base_[p] + next_, kRadixes[p], digits.size()) +
                                           " follows");
        }
        radixes_ = keep;
        if (star_) {
            star_ = false;
            // More than one bit is left. After 0000000, 16 values and a '*', "0000400" is 256, 400
            // or 1024, each a whole number of lines on, which would make 15, 24 or 63 repeats.
            if ((keep & (keep - 1)) != 0) {
                // Radixes that count the repeats differently: the next offset tells.
                held_ = holding_ = true;
                for (unsigned ri = 0; ri < 3; ++ri) {
                    ParseOffset(digits, kRadixes[ri], starValue_[ri]);
                }
                return true;
            }
            Repeat(static_cast<unsigned>(chosen), chosenValue, out);
        }
        return true;
    }

    // The repeats of a '*' up to `value`, counted in the radix `ri` from here on.
    void Repeat(unsigned ri, std::uint64_t value, std::string& out) {
        radixes_ = 1u << ri;
        // The count is worked out once, before next_ moves. Octal 400 after 16 bytes gives (256 -
        // 0 - 16) / 16 = 15 repeats. Spill() is called after each, as one '*' can stand for a
        // great many lines.
        for (std::uint64_t n = (value - base_[ri] - next_) / last_.size(); n > 0; --n) {
            out.append(last_);
            next_ += last_.size();
            Spill(out);
        }
    }

    // A held '*': the first radix in which `digits` follows the held line, or the first
    // that counted the repeats when nothing follows.
    void Release(std::string_view digits, std::string& out) {
        static constexpr unsigned kRadixes[] = {8, 10, 16};
        held_ = false;
        unsigned chosen = 3;
        for (unsigned r = 0; r < 3 && chosen == 3; ++r) {
            const unsigned ri = hexFirst_ ? 2 - r : r;
            std::uint64_t value = 0;
            // Having held "0000400" with 16 values, a next offset of "0000420" is 272 in octal,
            // just 256 + 16. Decimal would need 416 and hex 1040, so octal is chosen and 15
            // repeats are written.
            if ((radixes_ & (1u << ri)) != 0 &&
                (digits.empty() || (ParseOffset(digits, kRadixes[ri], value) &&
                                    value == starValue_[ri] + heldValues_.size()))) {
                chosen = ri;
            }
        }
        if (chosen == 3) {
            // No radix fits the next offset. One is still picked, so that ReadOffset() has a
            // single radix to check that offset against.
            chosen = static_cast<unsigned>(std::countr_zero(radixes_));
        }
        // Repeats first, then the held line: Values() replaces last_, which Repeat() still needs.
        Repeat(chosen, starValue_[chosen], out);
        Values(heldValues_, out);
        heldValues_.clear();
    }

    // A dump can end while a '*' is held, commonly at the final offset. With no digits to compare,
    // Release() takes the first possible radix in the order set by hexFirst_. The base class then
    // refuses a '*' that no offset followed.
    bool End(std::string& out) override {
        if (held_) {
            Release({}, out);
        }
        return TOffsetLines::End(out);
    }

    // Digits come out lowest first and are put in front, and zeros fill up to the width of the
    // offset read: 16 in octal with 7 digits gives "0000020". The loop runs at least once, so that
    // 0 gives a digit.
    static std::string RadixText(std::uint64_t value, unsigned radix, std::size_t digits) {
        std::string text;
        do {
            text.insert(text.begin(), kLowerDigits[value % radix]);
            value /= radix;
        } while (value != 0);
        if (text.size() < digits) {
            text.insert(0, digits - text.size(), '0');
        }
        return text;
    }

    bool lineSeen_ = false;
    bool offsets_ = false;
    bool offsetSeen_ = false;
    bool hexFirst_ = false;
    bool maybeUnsigned_ = false;
    unsigned radixes_ = 7; // bit 0 octal, bit 1 decimal, bit 2 hex
    bool held_ = false;    // a '*' waits for the offset after the next line
    bool holding_ = false; // this line's values are held
    // The offset after the held '*' as read in each radix; only the entries whose bit is set in
    // radixes_ count.
    std::uint64_t starValue_[3] = {0, 0, 0};
    std::string heldValues_;
    std::string values_;
    // The dump's first offset as read in each radix, to which next_ is added for the offset
    // expected.
    std::uint64_t base_[3] = {0, 0, 0};
    TOdType type_ = TOdType::Unknown;
    std::vector<TToken> tokens_;
};

} // namespace

std::unique_ptr<TDumpReader> MakeOdReader() {
    return std::make_unique<TOdReader>();
}
// od -An -tx1 -v: no offsets, 16 values a line.
std::unique_ptr<TDumpWriter> MakeOdWriter() {
    return std::make_unique<THexLinesWriter>(16, " ");
}

} // namespace quorvel::formats
