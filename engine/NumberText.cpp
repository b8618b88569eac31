/*
 * Turns integers into binary, decimal and hexadecimal text and back. The functions share no state,
 * and input they cannot read gives an ordinary result (an empty text, a zero digit or -1), not an
 * exception.
 */
#include "engine/NumberText.h"

#include <algorithm>

namespace quorvel {

std::string IntToBin(int value, int topBit) {
    std::string text;
    if (topBit < 0) {
        return text;
    }
    topBit = std::min(topBit, 31);
    // A negative value is taken as its bit pattern, and leading zeros are kept: value 5 with
    // topBit 3 gives 0101.
    const auto bits = static_cast<unsigned>(value);
    text.reserve(static_cast<std::size_t>(topBit) + 1);
    for (int b = topBit; b >= 0; --b) {
        text.push_back(((bits >> b) & 1U) != 0 ? '1' : '0');
    }
    return text;
}

long long BinToInt(std::string_view text) {
    // 63 digits just fill the value bits of a 64-bit long long, so the doubling below cannot
    // overflow.
    text = text.substr(0, 63);
    long long sum = 0;
    for (const char c : text) {
        sum = sum * 2 + (c == '1' ? 1 : 0);
    }
    return sum;
}

std::string PadWithZeros(std::string text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

std::string IntToStr(int value) {
    return std::to_string(value);
}

std::string IntToHex(int value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    auto v = static_cast<unsigned>(value);
    // The body runs before the test so that 0 still gives one digit. Value 10 with digits 2 gives
    // A, then 0A.
    do {
        text.insert(text.begin(), kDigits[v & 0xFU]);
        v >>= 4U;
    } while (v != 0);
    return PadWithZeros(std::move(text), digits);
}

namespace {
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}
} // namespace

int StrToInt(std::string_view text) {
    const bool hex = !text.empty() && text.front() == '$';
    if (hex) {
        text.remove_prefix(1);
    }
    // Seven digits reach at most $FFFFFFF, 268435455, which fits a 32-bit int and leaves -1 free
    // to mean failure.
    if (text.empty() || text.size() > 7) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        const int d = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) {
            return -1;
        }
        value = value * (hex ? 16 : 10) + d;
    }
    return value;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return result;
}

} // namespace quorvel
