// gdb's examine command on bytes: x/Nxb, x/Ndb, x/Nub and x/Ntb. Each line is an
// address, perhaps a symbol in angle brackets, a colon, and values between tabs.
#include "formats/Readers.h"

namespace quorvel::formats {

namespace {

// ReadLine() takes a line apart and hands each token to Value(). Between lines the reader keeps
// the address that must come next, the first width seen and the kind of the last value, which
// Describe() reports.
class TGdbReader final : public TLineReader {
public:
    // Once a marked reader has read the text, Detect() drops the candidates that are not marked.
    bool Marked() const override { return true; }
    std::string Describe() const override {
        // Indexed by kind_: 0 hex, 1 decimal with or without a sign, 2 binary.
        static constexpr const char* kKinds[] = {"x", "d", "t"};
        return std::string("gdb x/") + kKinds[kind_] + "b output: addresses, " +
               std::to_string(width_) + " values a line";
    }

private:
    bool ReadLine(std::string_view line, std::string& out) override {
        std::size_t i = line.find_first_not_of(" \t");
        if (i == std::string_view::npos) {
            return true;
        }
        if (line.substr(i, 2) != "0x") {
            return FailAt(i, Shown(line[i]) + " where an address 0x... belongs");
        }
        i += 2;
        const std::size_t digits = i;
        std::uint64_t address = 0;
        // Sixteen digits fill the 64 bits; a seventeenth is left over and fails the test for ':'
        // below.
        while (i < line.size() && HexValue(line[i]) >= 0 && i - digits < 16) {
            address = address * 16 + static_cast<unsigned>(HexValue(line[i++]));
        }
        if (i == digits) {
            return FailAt(i, "an address without hex digits");
        }
        if (i < line.size() && line[i] == ' ' && i + 1 < line.size() && line[i + 1] == '<') {
            const std::size_t close = line.find('>', i);
            if (close == std::string_view::npos) {
                return FailAt(line.size(), "a symbol without its closing '>'");
            }
            i = close + 1;
        }
        if (i >= line.size() || line[i] != ':') {
            return FailAt(i, (i < line.size() ? Shown(line[i]) : "the line's end") +
                                 " where ':' after the address belongs");
        }
        // The first line may start at any address, later ones must go on without a gap: after
        // 0x1000 with 8 values only 0x1008 fits.
        if (started_ && address != next_) {
            return FailAt(digits - 2, "an address of 0x" + Hex(address, 1) + " where 0x" +
                                          Hex(next_, 1) + " follows");
        }
        started_ = true;
        next_ = address;
        ++i;
        std::size_t count = 0;
        while (i < line.size()) {
            if (line[i] == ' ' || line[i] == '\t') {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
                ++end;
            }
            int value = 0;
            if (!Value(line.substr(i, end - i), value)) {
                return FailAt(i, "a value '" + std::string(line.substr(i, end - i)) +
                                     "' that is no byte of x/xb, x/db, x/ub or x/tb");
            }
            out.push_back(static_cast<char>(value));
            ++count;
            i = end;
        }
        // Set by the first line that has values, so a shorter last line does not change it.
        if (width_ == 0) {
            width_ = count;
        }
        next_ += count;
        return true;
    }

    // The three forms cannot be confused: hex has 0x and exactly two digits, binary exactly eight
    // digits, decimal at most three.
    bool Value(std::string_view v, int& value) {
        if (v.size() == 4 && v.substr(0, 2) == "0x" && HexValue(v[2]) >= 0 && HexValue(v[3]) >= 0) {
            value = HexValue(v[2]) * 16 + HexValue(v[3]);
            kind_ = 0;
            return true;
        }
        if (v.size() == 8 && v.find_first_not_of("01") == std::string_view::npos) {
            value = 0;
            for (char c : v) {
                value = value * 2 + (c - '0');
            }
            kind_ = 2;
            return true;
        }
        const bool negative = !v.empty() && v[0] == '-';
        if (negative) {
            v.remove_prefix(1);
        }
        // A lone '-' is empty by now and refused. Three digits at most also keep n far from
        // overflow.
        if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != v.npos) {
            return false;
        }
        int n = 0;
        for (char c : v) {
            n = n * 10 + (c - '0');
        }
        // Signed and unsigned bytes are both taken, so the range is -128 to 255.
        if (n > (negative ? 128 : 255)) {
            return false;
        }
        // Two's complement: -1 becomes 255 and -128 becomes 128. The mask matters for -0, where
        // 256 becomes 0.
        value = (negative ? 256 - n : n) & 255;
        kind_ = 1;
        return true;
    }

    bool started_ = false;
    std::uint64_t next_ = 0;
    std::size_t width_ = 0;
    int kind_ = 0;
};

} // namespace

std::unique_ptr<TDumpReader> MakeGdbReader() {
    return std::make_unique<TGdbReader>();
}

} // namespace quorvel::formats
