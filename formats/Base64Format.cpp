// Base64 of RFC 4648, in its standard and URL-safe alphabets, with or without padding,
// in lines of any length.
#include "formats/Readers.h"

#include <algorithm>
#include <cstring>

namespace quorvel::formats {

namespace {

// Each character's value in either alphabet; kUrl marks '-' and '_', kOther white
// space, '=' and the rest.
constexpr signed char kUrl = 64;
// Negative, so that OR-ing several values together shows by its sign whether one of them is
// outside the alphabets.
constexpr signed char kOther = -1;
struct TBase64Table {
    signed char value[256];
    constexpr TBase64Table() : value() {
        for (int c = 0; c < 256; ++c) {
            // '-' becomes 126 and '_' 127, the most a signed char holds; the low six bits are
            // still 62 and 63.
            value[c] = static_cast<signed char>(c >= 'A' && c <= 'Z'   ? c - 'A'
                                                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                                                : c >= '0' && c <= '9' ? c - '0' + 52
                                                : c == '+'             ? 62
                                                : c == '/'             ? 63
                                                : c == '-'             ? kUrl + 62
                                                : c == '_'             ? kUrl + 63
                                                                       : kOther);
        }
    }
};
constexpr TBase64Table kBase64;

// The two characters of each twelve bits.
struct TBase64Pairs {
    char text[4096][2];
    constexpr TBase64Pairs() : text() {
        constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int v = 0; v < 4096; ++v) {
            // For example 1238 is 19 * 64 + 22 and gives "TW".
            text[v][0] = kAlphabet[v >> 6];
            text[v][1] = kAlphabet[v & 63];
        }
    }
};
constexpr TBase64Pairs kPairs;

// Decodes groups of four characters into three bytes, keeping an unfinished group in bits_ and
// count_ between calls, so that blocks may be cut anywhere. Read does the decoding, and Finish
// settles a last short group and its padding.
class TBase64Reader final : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) override {
        if (failed_) {
            return false;
        }
        // The bytes go straight into room made for as many as the text can stand for.
        const std::size_t at = out.size();
        // Up to three characters may be held from before, so at most one group more than size / 4
        // is completed: 3 held and 5 new make 2 groups, 6 bytes, and 5 / 4 * 3 + 3 is 6.
        out.resize(at + text.size() / 4 * 3 + 3);
        char* made = out.data() + at;
        const bool good = Read(text, made);
        // Cut back to what was made, after a failure too, so the bytes before the bad character
        // stay.
        out.resize(static_cast<std::size_t>(made - out.data()));
        return good;
    }
    bool Finish(std::string& out) override {
        if (failed_) {
            return false;
        }
        // One character carries six bits, too few for a byte.
        if (count_ == 1) {
            return Fail(groupLine_, groupColumn_, "a last base64 character that makes no byte");
        }
        // Padding may be left out altogether, but once begun it must fill the group: two '=' after
        // two characters, one after three.
        if (padding_ > 0 && padding_ != 4 - count_) {
            return Fail(padLine_, padColumn_, "a padding '=' short of the group's four characters");
        }
        unpadded_ = count_ > 1 && padding_ == 0;
        // Two characters hold 12 bits, of which the top 8 are the byte: "TQ" is 19 * 64 + 16 =
        // 1232, and 1232 >> 4 is 77, 'M'.
        if (count_ == 2) {
            out.push_back(static_cast<char>(bits_ >> 4));
        } else if (count_ == 3) {
            // Three characters hold 18 bits, two bytes and two bits over: "TWE" gives "Ma".
            out.push_back(static_cast<char>(bits_ >> 10));
            out.push_back(static_cast<char>(bits_ >> 2));
        }
        count_ = 0;
        return true;
    }
    std::string Describe() const override {
        // widest_ is brought up to date at line feeds, so the line still open has to be compared
        // as well.
        const std::uint64_t widest = std::max(widest_, lineLength_);
        return std::string(url_ ? "base64url: " : "base64: ") + std::to_string(widest) +
               " characters a line" + (unpadded_ ? ", no padding" : "");
    }

private:
    // Moves `made` past the bytes written, so the caller knows their end even when this returns
    // false. Whole groups go through the inner loop; group remainders, white space, padding and
    // errors go one character at a time below it.
    bool Read(std::string_view text, char*& made) {
        const char* const data = text.data();
        const std::size_t size = text.size();
        for (std::size_t i = 0; i < size; ++i) {
            // The common case: whole groups of four characters of the alphabet.
            while (count_ == 0 && padding_ == 0 && size - i >= 4) {
                const int a = kBase64.value[static_cast<unsigned char>(data[i])];
                const int b = kBase64.value[static_cast<unsigned char>(data[i + 1])];
                const int c = kBase64.value[static_cast<unsigned char>(data[i + 2])];
                const int d = kBase64.value[static_cast<unsigned char>(data[i + 3])];
                // Nothing of this group has been counted yet, so the slower path can start again
                // at its first character and find the exact place of an error.
                if ((a | b | c | d) < 0) {
                    break;
                }
                if (((a | b | c | d) & kUrl) != 0) {
                    url_ = true;
                }
                // The mask takes off kUrl, so both alphabets give the same six bits.
                const unsigned bits =
                    (static_cast<unsigned>(a & 63) << 18) | (static_cast<unsigned>(b & 63) << 12) |
                    (static_cast<unsigned>(c & 63) << 6) | static_cast<unsigned>(d & 63);
                made[0] = static_cast<char>(bits >> 16);
                made[1] = static_cast<char>(bits >> 8);
                made[2] = static_cast<char>(bits);
                made += 3;
                groupLine_ = line_;
                groupColumn_ = column_ + 1;
                column_ += 4;
                lineLength_ += 4;
                i += 4;
            }
            // The inner loop may have used up the text, and the outer condition is not tested
            // again before data[i] is read.
            if (i == size) {
                break;
            }
            const char c = data[i];
            int value = kBase64.value[static_cast<unsigned char>(c)];
            // Counted before the character is judged, so that errors give columns from 1.
            ++column_;
            // After a '=' even a character of the alphabet falls through to the errors at the end
            // of the loop.
            if (value >= 0 && padding_ == 0) {
                if (value >= kUrl) {
                    url_ = true;
                    value -= kUrl;
                }
                ++lineLength_;
                // Remembered for Finish, which may have to report a lone last character long after
                // it was read.
                if (count_ == 0) {
                    groupLine_ = line_;
                    groupColumn_ = column_;
                }
                bits_ = (bits_ << 6) | static_cast<unsigned>(value);
                // With count_ back at 0, the next round can return to the loop over whole groups.
                if (++count_ == 4) {
                    made[0] = static_cast<char>(bits_ >> 16);
                    made[1] = static_cast<char>(bits_ >> 8);
                    made[2] = static_cast<char>(bits_);
                    made += 3;
                    count_ = 0;
                    bits_ = 0;
                }
                continue;
            }
            // Tested before IsSpace, which would take a line feed too and leave the line
            // uncounted.
            if (c == '\n') {
                widest_ = std::max(widest_, lineLength_);
                lineLength_ = 0;
                ++line_;
                column_ = 0;
                continue;
            }
            if (IsSpace(c)) {
                continue;
            }
            ++lineLength_;
            if (c == '=') {
                // A '=' can follow two or three characters of a group; after a complete one, as in
                // "TWFu=", count_ is 0 and it is refused.
                if (count_ < 2) {
                    return Fail(line_, column_, "a padding '=' where no byte ends");
                }
                if (padding_ == 0) {
                    padLine_ = line_;
                    padColumn_ = column_;
                }
                // count_ stays as it was while padding is read, so "TQ==" reaches 2 = 4 - 2 and a
                // third '=' fails.
                if (++padding_ > 4 - count_) {
                    return Fail(line_, column_, "a padding '=' too many");
                }
                continue;
            }
            if (value < 0) {
                return Fail(line_, column_, Shown(c) + " that is no base64 character");
            }
            return Fail(line_, column_, "a base64 character after the padding '='");
        }
        return true;
    }
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    // Characters of the current line without white space, padding included.
    std::uint64_t lineLength_ = 0;
    std::uint64_t widest_ = 0;
    std::uint64_t groupLine_ = 0, groupColumn_ = 0;
    std::uint64_t padLine_ = 0, padColumn_ = 0;
    // The six-bit values of the unfinished group, the latest lowest; count_ says how many there
    // are.
    unsigned bits_ = 0;
    unsigned count_ = 0;
    unsigned padding_ = 0;
    bool url_ = false;
    bool unpadded_ = false;
};

// Standard base64, padded, 76 characters a line, as base64 writes it.
class TBase64Writer final : public TDumpWriter {
public:
    // Bytes held from the last call are first completed to a group of three, then whole groups are
    // written in bulk, and the one or two left over are held by Take for the next call or Finish.
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        std::size_t i = 0;
        for (; i < count && count_ != 0; ++i) {
            Take(bytes[i], out);
        }
        // Whole groups of three bytes go straight into room made for their characters
        // and line breaks.
        const std::size_t groups = (count - i) / 3;
        if (groups > 0) {
            const std::size_t at = out.size();
            // Four characters a group, a break for each full 76 of them, and one more because the
            // first line may already be partly or wholly filled.
            out.resize(at + groups * 4 + groups * 4 / 76 + 1);
            char* made = out.data() + at;
            std::size_t left = groups;
            while (left > 0) {
                // A break is written when more text follows a full line, not when the line fills,
                // so that Finish can end the last line without leaving an empty one.
                if (column_ == 76) {
                    *made++ = '\n';
                    column_ = 0;
                }
                // The groups that fit on this line, without a check between them.
                const std::size_t run = std::min(left, (76 - column_) / 4);
                for (std::size_t g = 0; g < run; ++g, i += 3) {
                    const unsigned bits = (static_cast<unsigned>(bytes[i]) << 16) |
                                          (static_cast<unsigned>(bytes[i + 1]) << 8) | bytes[i + 2];
                    // The bytes of "Man" are 0x4d616e: the upper twelve bits, 0x4d6, give "TW" and
                    // the lower, 0x16e, give "Fu".
                    std::memcpy(made, kPairs.text[bits >> 12], 2);
                    std::memcpy(made + 2, kPairs.text[bits & 4095], 2);
                    made += 4;
                }
                column_ += run * 4;
                left -= run;
            }
            out.resize(static_cast<std::size_t>(made - out.data()));
        }
        for (; i < count; ++i) {
            Take(bytes[i], out);
        }
    }
    void Finish(std::string& out) override {
        if (count_ > 0) {
            // Moves the one or two held bytes to the top of the 24 bits that Put reads from: 'M'
            // becomes 0x4d0000, two characters "TQ" and then "==".
            bits_ <<= 8 * (3 - count_);
            Put(count_ + 1, out);
            out.append(3 - count_, '=');
            column_ += 3 - count_;
        }
        // Ends the last line, full or not; with no bytes at all nothing is written.
        if (column_ > 0) {
            out += '\n';
        }
    }

private:
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    void Take(unsigned char byte, std::string& out) {
        bits_ = (bits_ << 8) | byte;
        if (++count_ == 3) {
            Put(4, out);
            bits_ = 0;
            count_ = 0;
        }
    }
    // Writes the top `n` six-bit values of the 24 in bits_, so fewer than three bytes must be
    // shifted up first. The break comes before the characters, which keeps a group and its padding
    // on one line.
    void Put(unsigned n, std::string& out) {
        if (column_ == 76) {
            out += '\n';
            column_ = 0;
        }
        for (unsigned k = 0; k < n; ++k) {
            out += kAlphabet[(bits_ >> (18 - 6 * k)) & 63];
        }
        column_ += n;
    }
    unsigned bits_ = 0;
    unsigned count_ = 0;
    std::size_t column_ = 0;
};

} // namespace

std::unique_ptr<TDumpReader> MakeBase64Reader() {
    return std::make_unique<TBase64Reader>();
}
std::unique_ptr<TDumpWriter> MakeBase64Writer() {
    return std::make_unique<TBase64Writer>();
}

} // namespace quorvel::formats
