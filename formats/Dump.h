// Readers and writers of the shapes other tools give bytes: dumps, C arrays, escaped
// strings, base64, Intel HEX and S-records. Both stream: a reader takes text in blocks
// cut anywhere, even inside a token or a line, and appends the bytes it stands for; a
// writer takes bytes in blocks and appends text. Plain C++, no toolkit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::formats {

// Where a text stops fitting its format: line and column from 1, columns counted in
// characters (bytes) from the line's start, as the command line's conversions count them.
struct TDumpError {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string reason;
};

class TDumpReader {
public:
    virtual ~TDumpReader() = default;
    // Reads the next characters and appends the bytes they complete to `out`. False at
    // bad input: `out` then holds the bytes before it, Error() says where and why, and
    // later calls do nothing.
    virtual bool Feed(std::string_view text, std::string& out) = 0;
    // The end of the text: appends what is left and checks that nothing is missing.
    virtual bool Finish(std::string& out) = 0;
    const TDumpError& Error() const { return error_; }
    // What the text read so far looked like, in words ("xxd dump: offsets, 16 values a
    // line, text column").
    virtual std::string Describe() const = 0;
    // Whether the text read so far carried marks of this format of its own (offsets,
    // addresses, record marks), which plain lists of values do not.
    virtual bool Marked() const { return false; }
    // Takes the bytes made so far out of `out` while a short text stands for many (a
    // line repeated, a gap filled), so that they need not all be held at once.
    void SetSpill(std::function<void(std::string& out)> spill) { spill_ = std::move(spill); }

protected:
    // Hands `out` to the spill once it holds kSpillSize bytes or more.
    void Spill(std::string& out) {
        if (spill_ && out.size() >= kSpillSize) {
            spill_(out);
        }
    }
    static constexpr std::size_t kSpillSize = 1 << 20;
    std::function<void(std::string&)> spill_;
    bool Fail(std::uint64_t line, std::uint64_t column, std::string reason);
    bool failed_ = false;
    TDumpError error_;
};

class TDumpWriter {
public:
    virtual ~TDumpWriter() = default;
    virtual void Feed(const unsigned char* bytes, std::size_t count, std::string& out) = 0;
    virtual void Finish(std::string& out) = 0;
};

// Each byte as two lower-case hex digits, `separator` (or nothing) before each, and a
// line break after every `perLine` bytes and after the last: od -An -tx1 -v and xxd -p.
class THexLinesWriter final : public TDumpWriter {
public:
    THexLinesWriter(std::size_t perLine, const char* separator)
        : perLine_(perLine), separator_(separator) {}
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override;
    void Finish(std::string& out) override;

private:
    std::size_t perLine_;
    const char* separator_;
    std::size_t separatorSize_ = std::char_traits<char>::length(separator_);
    std::size_t column_ = 0;
};

// The longest line that a line-by-line format takes.
inline constexpr std::size_t kMaxLine = 1 << 16;

// A reader of a format made of lines: it hands ReadLine one whole line at a time,
// without its LF or a CR before it, however the blocks were cut.
class TLineReader : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) final;
    bool Finish(std::string& out) final;

protected:
    // Reads one line; FailAt() on bad input.
    virtual bool ReadLine(std::string_view line, std::string& out) = 0;
    // Reads the whole lines at the start of `text` that are in the layout the reader
    // takes at once, each with its LF, as ReadLine would read them, and counts them in
    // line_; stops at the first other line, or after as many as make kLinesRoom bytes.
    // Returns the characters taken.
    virtual std::size_t Lines(std::string_view /*text*/, std::string& /*out*/) { return 0; }
    static constexpr std::size_t kLinesRoom = 4096;
    // After the last line.
    virtual bool End(std::string& /*out*/) { return true; }
    // An error at the character `index` (from 0) of the current line.
    bool FailAt(std::size_t index, std::string reason) {
        return Fail(line_, index + 1, std::move(reason));
    }
    std::uint64_t line_ = 0; // the current line, from 1

private:
    bool Take(std::string_view line, std::string& out);
    std::string partial_;
};

// A character for a reason: 'g', or "the byte 00" when it does not print.
std::string Shown(char c);
// The value of each character as a hex digit, -1 for none.
struct THexTable {
    signed char value[256];
    constexpr THexTable() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                       : -1);
        }
    }
};
inline constexpr THexTable kHexTable;
// -1 for a character that is no hex digit.
inline int HexValue(char c) {
    return kHexTable.value[static_cast<unsigned char>(c)];
}
// `value` in `digits` lower- or upper-case hex digits.
std::string Hex(std::uint64_t value, int digits, bool upper = false);
inline constexpr char kLowerDigits[] = "0123456789abcdef";
inline constexpr char kUpperDigits[] = "0123456789ABCDEF";
// The two lower-case hex digits of each byte.
struct THexPairs {
    char text[256][2];
    constexpr THexPairs() : text() {
        for (int b = 0; b < 256; ++b) {
            text[b][0] = kLowerDigits[b >> 4];
            text[b][1] = kLowerDigits[b & 15];
        }
    }
};
inline constexpr THexPairs kHexPairs;
// Writes the two hex digits of `b` at `to` and returns what follows them.
inline char* PutHex(char* to, unsigned char b) {
    to[0] = kHexPairs.text[b][0];
    to[1] = kHexPairs.text[b][1];
    return to + 2;
}
// Writes `value` in eight hex digits or as many more as it needs; returns their end.
char* PutWideOffset(char* to, std::uint64_t value);
inline char* PutOffset(char* to, std::uint64_t value) {
    if (value >> 32 != 0) {
        return PutWideOffset(to, value);
    }
    if constexpr (std::endian::native == std::endian::little) {
        // Each nibble spread into a byte of its own, the highest first in memory, and
        // all eight made digits at once: '0' and, from 10 on, 39 more to reach 'a'.
        std::uint64_t nibbles = value;
        nibbles = (nibbles | nibbles << 16) & 0x0000ffff0000ffffu;
        nibbles = (nibbles | nibbles << 8) & 0x00ff00ff00ff00ffu;
        nibbles = (nibbles | nibbles << 4) & 0x0f0f0f0f0f0f0f0fu;
        nibbles = __builtin_bswap64(nibbles);
        const std::uint64_t letters = ((nibbles + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
        const std::uint64_t digits = nibbles + 0x3030303030303030u + letters * 39;
        std::memcpy(to, &digits, 8);
        return to + 8;
    } else {
        to = PutHex(to, static_cast<unsigned char>(value >> 24));
        to = PutHex(to, static_cast<unsigned char>(value >> 16));
        to = PutHex(to, static_cast<unsigned char>(value >> 8));
        return PutHex(to, static_cast<unsigned char>(value));
    }
}
// A space and the two lower-case hex digits of each byte, and a space to make four.
struct TSpacedHex {
    char text[256][4];
    constexpr TSpacedHex() : text() {
        for (int b = 0; b < 256; ++b) {
            text[b][0] = ' ';
            text[b][1] = kLowerDigits[b >> 4];
            text[b][2] = kLowerDigits[b & 15];
            text[b][3] = ' ';
        }
    }
};
inline constexpr TSpacedHex kSpacedHex;
// Writes a space and the two hex digits of each of `count` bytes at `to`, and may write
// one character more; returns the end of the values.
inline char* PutSpacedHex(char* to, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(to + 3 * i, kSpacedHex.text[bytes[i]], 4);
    }
    return to + 3 * count;
}

// The bytes that a dump's text column shows as they are; the rest it shows as '.'.
constexpr bool Printable(unsigned char b) {
    return b >= 0x20 && b < 0x7f;
}
// Each byte as a dump's text column shows it.
struct TShownTable {
    char text[256];
    constexpr TShownTable() : text() {
        for (int b = 0; b < 256; ++b) {
            text[b] = Printable(static_cast<unsigned char>(b)) ? static_cast<char>(b) : '.';
        }
    }
};
inline constexpr TShownTable kShown;
// Eight bytes (as they lie in memory) as the text column shows them, all at once.
constexpr std::uint64_t ShownWord(std::uint64_t bytes) {
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t low = bytes & 0x7f7f7f7f7f7f7f7fu;
    // Per byte, its high bit: 0x20 or more, not 0x7f, and no high bit of its own.
    const std::uint64_t printable =
        (low + 0x6060606060606060u) & ~(low + 0x0101010101010101u) & ~bytes & kHigh;
    const std::uint64_t mask = (printable >> 7) * 0xff;
    return (bytes & mask) | (0x2e2e2e2e2e2e2e2eu & ~mask);
}
// Writes the text column of `count` bytes at `to`; returns its end.
inline char* PutShown(char* to, const unsigned char* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        word = ShownWord(word);
        std::memcpy(to + i, &word, 8);
    }
    for (; i < count; ++i) {
        to[i] = kShown.text[bytes[i]];
    }
    return to + count;
}

// Whether the `count` characters at `text` hold a line feed.
inline bool HasLineFeed(const char* text, std::size_t count) {
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        found = found || text[i] == '\n';
    }
    return found;
}

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace quorvel::formats
