#include "Conversion.h"

#include <array>

namespace quorvel {

namespace {

// Fixed-width texts of every byte value, and the digit value of every source byte.
struct ByteTexts {
    std::array<std::array<char, 2>, 256> hex{};
    std::array<std::array<char, 3>, 256> dec{};
    std::array<std::array<char, 8>, 256> bin{};
    // Digit value of each source byte in base 16 (either case), or -1.
    std::array<signed char, 256> hexDigit{};

    ByteTexts() {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        for (std::size_t v = 0; v < 256; ++v) {
            hex[v] = {kHexDigits[v >> 4], kHexDigits[v & 0xF]};
            dec[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                      static_cast<char>('0' + v % 10)};
            for (std::size_t b = 0; b < 8; ++b) {
                bin[v][b] = ((v >> (7 - b)) & 1U) != 0 ? '1' : '0';
            }
            hexDigit[v] = -1;
        }
        for (int d = 0; d < 10; ++d) {
            hexDigit[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; ++d) {
            hexDigit[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
            hexDigit[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
        }
    }
};

const ByteTexts& Texts() {
    static const ByteTexts texts;
    return texts;
}

template <std::size_t N> void Append(std::string& out, const std::array<char, N>& digits) {
    out.append(digits.data(), N);
}

struct GroupRule {
    char maxDigit;         // '9' or '1'
    int base;              // 10 or 2
    std::size_t maxDigits; // 3 or 8
    bool rangeCheck;       // decimal values may exceed 255
};

// The walk shared by the decimal and binary sources. `writeValue` appends one value
// to both targets.
template <typename WriteValue>
ConversionResult GroupWalk(std::string_view source, const GroupRule& rule, WriteValue writeValue) {
    ConversionResult r;
    const std::size_t n = source.size();
    // Room for the usual layout, a full group and one separator per value; a source of
    // many short groups grows the strings beyond it.
    const std::size_t values = n / (rule.maxDigits + 1) + 1;
    r.first.reserve(values * 3);
    r.second.reserve(values * (rule.base == 10 ? 9 : 4));
    std::size_t groupLength = 0;
    int groupValue = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const char c = source[p];
        const bool digit = c >= '0' && c <= rule.maxDigit;
        const bool separator = IsSeparator(c);
        if (!digit && !separator) {
            r.stop = ConversionStop::InvalidChar;
            r.errorStart = p;
            r.errorLength = 1;
            return r;
        }
        if (digit) {
            ++groupLength;
            groupValue = groupValue * rule.base + (c - '0');
        }
        const bool convert =
            groupLength == rule.maxDigits || (groupLength > 0 && (separator || p == n - 1));
        if (convert) {
            if (rule.rangeCheck && groupValue > 255) {
                r.stop = ConversionStop::ValueAbove255;
                r.errorStart = p + 1 - groupLength;
                r.errorLength = groupLength;
                return r;
            }
            writeValue(r, static_cast<std::size_t>(groupValue));
            groupLength = 0;
            groupValue = 0;
        }
        if (separator) {
            r.first.push_back(c);
            r.second.push_back(c);
        }
    }
    return r;
}

} // namespace

ConversionResult ConvertHexText(std::string_view source) {
    const ByteTexts& t = Texts();
    ConversionResult r;
    // A pair of digits gives 3 + 8 characters, a separator 1 + 1: reserve the most.
    r.first.reserve(source.size() / 2 * 3 + 1);
    r.second.reserve(source.size() * 4 + 1);
    int pending = -1; // value of a first digit waiting for its pair
    for (std::size_t p = 0; p < source.size(); ++p) {
        const char c = source[p];
        const int d = t.hexDigit[static_cast<unsigned char>(c)];
        if (d >= 0) {
            if (pending < 0) {
                pending = d;
            } else {
                const auto v = static_cast<std::size_t>(pending * 16 + d);
                Append(r.first, t.dec[v]);
                Append(r.second, t.bin[v]);
                pending = -1;
            }
        } else if (IsSeparator(c)) {
            r.first.push_back(c);
            r.second.push_back(c);
        } else {
            r.stop = ConversionStop::InvalidChar;
            r.errorStart = p;
            r.errorLength = 1;
            return r;
        }
    }
    return r;
}

ConversionResult ConvertDecText(std::string_view source) {
    const ByteTexts& t = Texts();
    return GroupWalk(source, GroupRule{'9', 10, 3, true}, [&t](ConversionResult& r, std::size_t v) {
        Append(r.first, t.hex[v]);
        Append(r.second, t.bin[v]);
    });
}

ConversionResult ConvertBinText(std::string_view source) {
    const ByteTexts& t = Texts();
    return GroupWalk(source, GroupRule{'1', 2, 8, false}, [&t](ConversionResult& r, std::size_t v) {
        Append(r.first, t.hex[v]);
        Append(r.second, t.dec[v]);
    });
}

} // namespace quorvel
