/*
 * Each value passes through one 64-bit number on its way between bytes and text. Formatting
 * gathers the field's bytes into that number in the field's byte order and then prints it by kind.
 * Parsing goes the other way: it checks the text, builds the bit pattern and lays it out as bytes.
 * UTF-8 characters skip the number, since their length depends on the first byte and not on the
 * field. Nothing here keeps state between calls except the table of fields, which is built on
 * first use.
 */
#include "engine/ByteValues.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

// The bytes read as an unsigned number of `width` bytes in `order`.
std::uint64_t Unsigned(std::span<const unsigned char> bytes, std::size_t width, TByteOrder order) {
    // The caller makes sure that `bytes` holds at least `width` bytes, as FormatField does before
    // it calls.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // The most significant byte is taken first in either order, so one shift serves both: the
        // little-endian bytes 34 12 give 0x12, then 0x1234.
        const std::size_t at = order == TByteOrder::Big ? i : width - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

// The `width` bytes of `value` in `order`.
std::vector<unsigned char> BytesOf(std::uint64_t value, std::size_t width, TByteOrder order) {
    std::vector<unsigned char> bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        // The cast keeps the lowest eight bits, so whatever `value` holds above `width` bytes is
        // dropped. ParseInteger relies on this for negative numbers.
        const auto byte = static_cast<unsigned char>(value >> (8 * i));
        bytes[order == TByteOrder::Little ? i : width - 1 - i] = byte;
    }
    return bytes;
}

// `digits` is the least number of digits and counts for hex only: 10 with two digits is "0A",
// while decimal text is never padded. The buffer suits radix 10 and 16, where 64 bits take at most
// 20 characters; binary text could need 64.
std::string UnsignedText(std::uint64_t value, int radix, std::size_t digits) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, radix).ptr;
    std::string text(buffer, end);
    if (radix == 16) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (text.size() < digits) {
            text.insert(0, digits - text.size(), '0');
        }
    }
    return text;
}

// Negative values are written as a minus sign and a magnitude in hex too, without leading zeros:
// the byte 0xFF is "-1" and 0x80 is "-80".
std::string SignedText(std::uint64_t raw, std::size_t width, int radix) {
    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
    if ((raw & sign) == 0) {
        return UnsignedText(raw, radix, 0);
    }
    // The magnitude of a negative number: the two's complement within the width.
    const std::uint64_t mask =
        width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
    // For the byte 0xFF, `~raw + 1` has all its upper bits set and ends in 01; the mask leaves 1.
    // For the lowest value the magnitude equals the sign bit, which still fits because the type is
    // unsigned.
    const std::uint64_t magnitude = (~raw + 1) & mask;
    std::string text(1, '-');
    text += UnsignedText(magnitude, radix, 0);
    return text;
}

template <typename TFloat, typename TBits> std::string FloatText(TBits bits) {
    const TFloat value = std::bit_cast<TFloat>(bits);
    if (std::isnan(value)) {
        // `digits` counts the implicit leading bit, which is not stored: 24 for float leaves 23
        // stored mantissa bits.
        constexpr int kMantissa = std::numeric_limits<TFloat>::digits - 1;
        // The payload is printed so that different NaNs stay distinct and can be read back bit for
        // bit: 0x7FC00000 gives "nan 0x400000".
        const TBits payload = bits & ((TBits{1} << kMantissa) - 1);
        std::string text = std::signbit(value) ? "-nan 0x" : "nan 0x";
        text += UnsignedText(payload, 16, 0);
        return text;
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that from_chars reads back as the
    // same value.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The code point is not checked here. Callers pass one that Utf8At accepted or a Latin-1 byte;
// 0xE9, for one, becomes C3 A9.
void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

TParsedValue Failed(TValueError error) {
    return TParsedValue{error, {}};
}

// `text` whole as an unsigned number in `radix`; nothing when it is none, the largest
// value plus a flag when it does not fit 64 bits.
struct TMagnitude {
    bool number = false;
    // `value` may be used only when this is set.
    bool fits = false;
    std::uint64_t value = 0;
};
TMagnitude ReadMagnitude(std::string_view text, int radix) {
    // The empty text has to be caught here: from_chars would report an end equal to the text's own
    // end, and the text would pass for a number that does not fit.
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return {};
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    if (end != text.data() + text.size()) {
        // from_chars stops at the end of the digits even when they overflow.
        return {};
    }
    return {true, error == std::errc(), value};
}

// The sign is taken off first, the rest is read as a magnitude, and the range is checked before
// the two's complement is formed.
TParsedValue ParseInteger(const TValueField& field, std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        if (field.kind != TValueKind::Signed) {
            // For an unsigned field "-5" is a number out of its range, but "-x" and "+5" are not
            // numbers at all.
            if (text.front() == '-' && ReadMagnitude(text.substr(1), field.radix).number) {
                return Failed(TValueError::OutOfRange);
            }
            return Failed(TValueError::NotANumber);
        }
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign, as in "--5", is refused by ReadMagnitude.
    const TMagnitude magnitude = ReadMagnitude(text, field.radix);
    if (!magnitude.number) {
        return Failed(TValueError::NotANumber);
    }
    if (!magnitude.fits) {
        return Failed(TValueError::OutOfRange);
    }
    const unsigned bits = static_cast<unsigned>(8 * field.width);
    const std::uint64_t value = magnitude.value;
    std::uint64_t raw = value;
    if (field.kind == TValueKind::Unsigned) {
        // Shifting by 64 is undefined, so eight-byte fields skip this test; `fits` has already
        // settled their range.
        if (bits < 64 && value >> bits != 0) {
            return Failed(TValueError::OutOfRange);
        }
    } else {
        const std::uint64_t limit = std::uint64_t{1} << (bits - 1); // -limit .. limit - 1
        // The negative side reaches one further: with one byte the limit is 128, so "-128" passes
        // and "128" does not.
        if (negative ? value > limit : value >= limit) {
            return Failed(TValueError::OutOfRange);
        }
        // Negating 128 in 64 bits leaves 0x80 in the lowest byte, and BytesOf cuts off the set
        // bits above the width.
        raw = negative ? ~value + 1 : value;
    }
    return TParsedValue{TValueError::None, BytesOf(raw, field.width, field.order)};
}

template <typename TFloat, typename TBits>
TParsedValue ParseFloat(const TValueField& field, std::string_view text) {
    TBits bits = 0;
    const bool negative = !text.empty() && text.front() == '-';
    // The sign is set aside and put back as a bit at the end, so that it also survives on a NaN
    // and on zero.
    const std::string_view unsigned_text = negative ? text.substr(1) : text;
    if (unsigned_text == "inf") {
        bits = std::bit_cast<TBits>(std::numeric_limits<TFloat>::infinity());
    } else if (unsigned_text.starts_with("nan")) {
        constexpr int kMantissa = std::numeric_limits<TFloat>::digits - 1;
        // A bare "nan" gets the highest mantissa bit, which marks a quiet NaN: 0x400000 for float.
        const TBits quiet = TBits{1} << (kMantissa - 1);
        TBits payload = quiet;
        std::string_view rest = Trimmed(unsigned_text.substr(3));
        if (!rest.empty()) {
            if (!rest.starts_with("0x") && !rest.starts_with("0X")) {
                return Failed(TValueError::NotANumber);
            }
            const TMagnitude read = ReadMagnitude(rest.substr(2), 16);
            if (!read.number) {
                return Failed(TValueError::NotANumber);
            }
            // A payload of zero would give the bits of infinity, and one wider than the mantissa
            // would spill into the exponent.
            if (!read.fits || read.value == 0 || read.value >> kMantissa != 0) {
                return Failed(TValueError::OutOfRange); // no NaN has that payload
            }
            payload = static_cast<TBits>(read.value);
        }
        // Infinity has all exponent bits set and an empty mantissa, so adding a nonzero payload
        // makes it a NaN.
        bits = std::bit_cast<TBits>(std::numeric_limits<TFloat>::infinity()) | payload;
    } else {
        // from_chars accepts a minus sign of its own, so "--1" would get through without this
        // test.
        if (unsigned_text.empty() || unsigned_text.front() == '+' || unsigned_text.front() == '-') {
            return Failed(TValueError::NotANumber);
        }
        TFloat value = 0;
        const char* last = unsigned_text.data() + unsigned_text.size();
        const auto [end, error] = std::from_chars(unsigned_text.data(), last, value);
        // Text left over after the number, as in "1.5x", makes the whole text invalid.
        if (end != last || error == std::errc::invalid_argument) {
            return Failed(TValueError::NotANumber);
        }
        if (error == std::errc::result_out_of_range) {
            // Beyond the largest finite value, or so close to zero that only zero or
            // the sign is left: no value of the width.
            return Failed(TValueError::OutOfRange);
        }
        bits = std::bit_cast<TBits>(value);
    }
    if (negative) {
        bits |= TBits{1} << (8 * sizeof(TBits) - 1);
    }
    return TParsedValue{TValueError::None, BytesOf(bits, field.width, field.order)};
}

} // namespace

// Built once, on the first call; the reference stays valid until the program ends. There are 28
// integer fields, 4 floats, 2 bit orders and 2 characters.
const std::vector<TValueField>& AllValueFields() {
    static const std::vector<TValueField> fields = [] {
        std::vector<TValueField> all;
        for (const std::size_t width : {1U, 2U, 4U, 8U}) {
            for (const TValueKind kind : {TValueKind::Unsigned, TValueKind::Signed}) {
                for (const TByteOrder order : {TByteOrder::Little, TByteOrder::Big}) {
                    if (width == 1 && order == TByteOrder::Big) {
                        continue; // one byte has one order
                    }
                    for (const int radix : {10, 16}) {
                        all.push_back({kind, width, order, radix});
                    }
                }
            }
        }
        for (const std::size_t width : {4U, 8U}) {
            for (const TByteOrder order : {TByteOrder::Little, TByteOrder::Big}) {
                all.push_back({TValueKind::Float, width, order, 10});
            }
        }
        all.push_back({TValueKind::Bits, 1, TByteOrder::Big, 2});
        all.push_back({TValueKind::Bits, 1, TByteOrder::Little, 2});
        // Order and radix have no effect on the two character fields, though they still count when
        // fields are compared.
        all.push_back({TValueKind::Latin1, 1, TByteOrder::Little, 10});
        all.push_back({TValueKind::Utf8, 4, TByteOrder::Little, 10});
        return all;
    }();
    return fields;
}

// The lead byte gives the length and the first bits of the code point, and each following byte
// adds six more. Bytes after the character are ignored, so a caller that wants exactly one
// character must compare the length.
std::optional<TUtf8Char> Utf8At(std::span<const unsigned char> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        return TUtf8Char{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        // `least` is the smallest code point that needs this length; anything below it is an
        // overlong form.
        length = 2, code = lead & 0x1FU, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0FU, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07U, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (bytes[i] & 0x3FU);
    }
    // C0 80 decodes to 0, below 0x80, and is refused as overlong; F4 90 80 80 decodes to 0x110000,
    // past the last code point.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return TUtf8Char{code, length};
}

std::optional<std::string> FormatField(const TValueField& field,
                                       std::span<const unsigned char> bytes) {
    // This comes before the width test because a UTF-8 field's width is only its maximum: a single
    // "A" at the end of the data is still a character.
    if (field.kind == TValueKind::Utf8) {
        const auto c = Utf8At(bytes);
        if (!c) {
            return std::nullopt;
        }
        std::string text;
        AppendUtf8(text, c->code);
        return text;
    }
    if (bytes.size() < field.width) {
        return std::nullopt;
    }
    const std::uint64_t raw = Unsigned(bytes, field.width, field.order);
    switch (field.kind) {
    case TValueKind::Unsigned:
        return UnsignedText(raw, field.radix, 2 * field.width);
    case TValueKind::Signed:
        return SignedText(raw, field.width, field.radix);
    case TValueKind::Float:
        return field.width == 4 ? FloatText<float>(static_cast<std::uint32_t>(raw))
                                : FloatText<double>(raw);
    case TValueKind::Bits: {
        std::string text(8, '0');
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((raw >> bit) & 1U) {
                // The byte 0x01 is "00000001" in Big order and "10000000" in Little.
                text[field.order == TByteOrder::Big ? 7 - bit : bit] = '1';
            }
        }
        return text;
    }
    case TValueKind::Latin1: {
        std::string text;
        AppendUtf8(text, bytes[0]);
        return text;
    }
    case TValueKind::Utf8:
        break;
    }
    return std::nullopt;
}

// The result's bytes are filled only when the error is None.
TParsedValue ParseField(const TValueField& field, std::string_view text) {
    if (field.kind != TValueKind::Latin1 && field.kind != TValueKind::Utf8) {
        text = Trimmed(text); // a space is a character of its own
    }
    const auto asBytes = [](std::string_view s) {
        return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    switch (field.kind) {
    case TValueKind::Unsigned:
    case TValueKind::Signed:
        return ParseInteger(field, text);
    case TValueKind::Float:
        return field.width == 4 ? ParseFloat<float, std::uint32_t>(field, text)
                                : ParseFloat<double, std::uint64_t>(field, text);
    case TValueKind::Bits: {
        if (text.empty() || text.size() > 8 || text.find_first_not_of("01") != text.npos) {
            // Nine binary digits are a number too large for the byte; any character other than 0
            // or 1 makes the text no number.
            return Failed(text.find_first_not_of("01") == text.npos ? TValueError::OutOfRange
                                                                    : TValueError::NotANumber);
        }
        unsigned value = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The digit of the highest bit goes in first. In a short text the missing digits are
            // zeros at the high end: "01" is 1 in Big order and 2 in Little.
            const std::size_t at = field.order == TByteOrder::Big ? i : text.size() - 1 - i;
            value = (value << 1) | static_cast<unsigned>(text[at] - '0');
        }
        return TParsedValue{TValueError::None, {static_cast<unsigned char>(value)}};
    }
    case TValueKind::Latin1:
    case TValueKind::Utf8: {
        const auto c = Utf8At(asBytes(text));
        // The length must match the whole text, so a second character or a trailing space is
        // refused.
        if (!c || c->length != text.size()) {
            return Failed(TValueError::NotANumber);
        }
        if (field.kind == TValueKind::Latin1) {
            // Code points up to 0xFF are the Latin-1 bytes: C3 A9 becomes the single byte E9,
            // while 0x20AC has none.
            if (c->code > 0xFF) {
                return Failed(TValueError::OutOfRange);
            }
            return TParsedValue{TValueError::None, {static_cast<unsigned char>(c->code)}};
        }
        // The text is already the encoding wanted, so its bytes are copied as they are: one to
        // four of them, not always the field's width.
        const auto span = asBytes(text);
        return TParsedValue{TValueError::None,
                            std::vector<unsigned char>(span.begin(), span.end())};
    }
    }
    return Failed(TValueError::NotANumber);
}

} // namespace quorvel
