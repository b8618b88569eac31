// Base64 of RFC 4648, in its standard and URL-safe alphabets, with or without padding,
// in lines of any length.
#include "formats/Readers.h"

#include <algorithm>

namespace quorvel::formats {

namespace {

// Each character's value in either alphabet; kUrl marks '-' and '_', kOther white
// space, '=' and the rest.
constexpr signed char kUrl = 64;
constexpr signed char kOther = -1;
struct TBase64Table {
    signed char value[256];
    constexpr TBase64Table() : value() {
        for (int c = 0; c < 256; ++c) {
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

class TBase64Reader final : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) override {
        if (failed_) {
            return false;
        }
        out.reserve(out.size() + text.size() / 4 * 3 + 3);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            int value = kBase64.value[static_cast<unsigned char>(c)];
            ++column_;
            if (value >= 0 && padding_ == 0) {
                // The common case: a character of the alphabet.
                if (value >= kUrl) {
                    url_ = true;
                    value -= kUrl;
                }
                ++lineLength_;
                if (count_ == 0) {
                    groupLine_ = line_;
                    groupColumn_ = column_;
                }
                bits_ = (bits_ << 6) | static_cast<unsigned>(value);
                if (++count_ == 4) {
                    const char bytes[3] = {static_cast<char>(bits_ >> 16),
                                           static_cast<char>(bits_ >> 8), static_cast<char>(bits_)};
                    out.append(bytes, 3);
                    count_ = 0;
                    bits_ = 0;
                }
                continue;
            }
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
                if (count_ < 2) {
                    return Fail(line_, column_, "a padding '=' where no byte ends");
                }
                if (padding_ == 0) {
                    padLine_ = line_;
                    padColumn_ = column_;
                }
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
    bool Finish(std::string& out) override {
        if (failed_) {
            return false;
        }
        if (count_ == 1) {
            return Fail(groupLine_, groupColumn_, "a last base64 character that makes no byte");
        }
        if (padding_ > 0 && padding_ != 4 - count_) {
            return Fail(padLine_, padColumn_, "a padding '=' short of the group's four characters");
        }
        unpadded_ = count_ > 1 && padding_ == 0;
        if (count_ == 2) {
            out.push_back(static_cast<char>(bits_ >> 4));
        } else if (count_ == 3) {
            out.push_back(static_cast<char>(bits_ >> 10));
            out.push_back(static_cast<char>(bits_ >> 2));
        }
        count_ = 0;
        return true;
    }
    std::string Describe() const override {
        const std::uint64_t widest = std::max(widest_, lineLength_);
        return std::string(url_ ? "base64url: " : "base64: ") + std::to_string(widest) +
               " characters a line" + (unpadded_ ? ", no padding" : "");
    }

private:
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t lineLength_ = 0;
    std::uint64_t widest_ = 0;
    std::uint64_t groupLine_ = 0, groupColumn_ = 0;
    std::uint64_t padLine_ = 0, padColumn_ = 0;
    unsigned bits_ = 0;
    unsigned count_ = 0;
    unsigned padding_ = 0;
    bool url_ = false;
    bool unpadded_ = false;
};

// Standard base64, padded, 76 characters a line, as base64 writes it.
class TBase64Writer final : public TDumpWriter {
public:
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        for (std::size_t i = 0; i < count; ++i) {
            bits_ = (bits_ << 8) | bytes[i];
            if (++count_ == 3) {
                Put(4, out);
                bits_ = 0;
                count_ = 0;
            }
        }
    }
    void Finish(std::string& out) override {
        if (count_ > 0) {
            bits_ <<= 8 * (3 - count_);
            Put(count_ + 1, out);
            out.append(3 - count_, '=');
            column_ += 3 - count_;
        }
        if (column_ > 0) {
            out += '\n';
        }
    }

private:
    void Put(unsigned n, std::string& out) {
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
