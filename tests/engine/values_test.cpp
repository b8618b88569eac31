// What bytes mean as numbers and characters, against readings made another way:
// Python's struct and int.from_bytes (a table made at build time), std::bit_cast with
// byte swaps, and a plain long division for numbers of any size.
#include "engine/BigNumber.h"
#include "engine/ByteValues.h"
#include "engine/Conversion.h"
#include "engine/ValueWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Turns bytes into text with FormatField and BytesAsNumber, compares the text with an expectation
// worked out separately, then feeds it to ParseField or NumberAsBytes, which must give the same
// bytes again. The two structs here give the rows of the included tables their shape, so they have
// to be declared before the include. The helpers after it turn a row into bytes, a field and a
// double, or work out the expected text without calling the code under test. Fixed tables cover
// the limits and the texts to be refused, and the last test overwrites values inside a text and
// reads them back through the converters. The random rounds use fixed seeds, so a failing run can
// be repeated.
struct TPythonCase {
    const char* bytes;  // in hex, 8 bytes
    const char* format; // struct's: '<' or '>' and a letter
    const char* first;  // integers: decimal; floats: float.hex()
    const char* second; // integers: hex; doubles: repr()
};
// One integer of any length: the hex digits in bytes also set its size, two to a byte. Both texts
// are compared with the output, but only the decimal one is parsed back.
struct TPythonNumber {
    const char* bytes;
    bool big;
    bool isSigned;
    const char* decimal;
    const char* hex;
};
#include "value_cases.inc"

// Takes the digits in pairs, so "0A1F" gives 0x0A and 0x1F. The condition i + 1 < size keeps the
// read inside the text, and a last digit without a pair adds no byte.
std::vector<unsigned char> FromHex(std::string_view hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        // Set to 0 anew for each pair, because from_chars leaves its target untouched when nothing
        // matches.
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Needs a format of at least two characters. Floats return early and keep the field's default
// radix, so the radix argument counts for integers only.
TValueField FieldOf(std::string_view format, int radix) {
    TValueField field;
    field.order = format[0] == '<' ? TByteOrder::Little : TByteOrder::Big;
    const char code = format[1];
    switch (code) {
    case 'f':
    case 'd':
        field.kind = TValueKind::Float;
        field.width = code == 'f' ? 4 : 8;
        return field;
    default:
        break;
    }
    // In struct's codes the case of the letter carries the sign: 'h' is a signed integer of two
    // bytes, 'H' the unsigned one.
    field.kind = (code >= 'a' && code <= 'z') ? TValueKind::Signed : TValueKind::Unsigned;
    const char upper = static_cast<char>(code & ~0x20);
    field.width = upper == 'B' ? 1 : upper == 'H' ? 2 : upper == 'I' ? 4 : 8;
    // A single byte has no order, so "<b" and ">b" are made into the same field.
    field.order = field.width == 1 ? TByteOrder::Little : field.order;
    field.radix = radix;
    return field;
}

// The significant digits of a decimal float's text: "1.25e-07" and "0.000000125" both
// give "125".
std::string Significant(std::string_view text) {
    std::string digits;
    // Without an exponent find_first_of gives npos and substr keeps the whole text. The sign and
    // the point are dropped because they are no digits.
    for (const char c : text.substr(0, text.find_first_of("eE"))) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // A text of zeros only, such as "0.0", has no other digit to find, so everything goes and the
    // result is empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Zeros at the end go too, so "100" and "1e+02" both come down to "1". On an empty string npos
    // + 1 wraps to 0, which is still a valid position to erase from.
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// Reads finite values only: the caller deals with "nan" and "inf" first, as they have no "0x" to
// strip. "0x1.8000000000000p+1" gives 3.
double FromPythonHex(std::string_view hex) {
    const bool negative = hex.starts_with('-');
    // from_chars in hex format accepts no "0x", so the prefix has to go before the call: three
    // characters with a minus, two without.
    hex.remove_prefix(negative ? 3 : 2); // "0x" and the sign
    double value = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
    // Negating at the end also turns "-0x0.0p+0" into -0.0, a sign the caller's comparison of bits
    // can see.
    return negative ? -value : value;
}

TEST(ByteValues, MatchPythonStruct) {
    for (const TPythonCase& c : kPythonCases) {
        SCOPED_TRACE(std::string(c.bytes) + " " + c.format);
        const std::vector<unsigned char> bytes = FromHex(c.bytes);
        const TValueField decimal = FieldOf(c.format, 10);
        // A row has 8 bytes whatever its format, and the field reads only the first ones. Parsing
        // gives back just the field's width, so the expectation is cut to that.
        const std::vector<unsigned char> own(bytes.begin(),
                                             bytes.begin() + static_cast<long>(decimal.width));
        if (decimal.kind != TValueKind::Float) {
            const TValueField hex = FieldOf(c.format, 16);
            EXPECT_EQ(FormatField(decimal, bytes), c.first);
            EXPECT_EQ(FormatField(hex, bytes), c.second);
            EXPECT_EQ(ParseField(decimal, c.first).bytes, own);
            EXPECT_EQ(ParseField(hex, c.second).bytes, own);
            continue;
        }
        const std::string shown = FormatField(decimal, bytes).value();
        // Read back, the text gives the very bytes: exact, NaN payloads included.
        const TParsedValue back = ParseField(decimal, shown);
        EXPECT_EQ(back.error, TValueError::None);
        EXPECT_EQ(back.bytes, own);
        const std::string_view python = c.first;
        // Python writes "nan" without sign or payload, so either sign is accepted here. The
        // comparison of the bytes above has already checked both exactly.
        if (python.ends_with("nan")) {
            EXPECT_TRUE(shown.starts_with("nan 0x") || shown.starts_with("-nan 0x")) << shown;
        } else if (python.ends_with("inf")) {
            EXPECT_EQ(shown, python);
        } else {
            double value = 0;
            if (decimal.width == 4) {
                // The text is the shortest for a float, so it has to be read as one. Read as a
                // double, "0.1" would give a nearby value that differs from the widened float
                // which Python's text holds.
                float single = 0;
                std::from_chars(shown.data(), shown.data() + shown.size(), single);
                value = single;
            } else {
                std::from_chars(shown.data(), shown.data() + shown.size(), value);
                // Both are the shortest text that reads back as the value, but for
                // a whole number that to_chars writes whole, no longer than Python's
                // form with an exponent.
                if (shown.find_first_of(".e") != std::string::npos) {
                    // Only the digits are compared, because the two may place the point and the
                    // exponent differently. The magnitude is checked by the comparison of bits
                    // below.
                    EXPECT_EQ(Significant(shown), Significant(c.second));
                } else {
                    // The digits themselves may differ here: 2 to the 63rd is 9223372036854775808
                    // written whole, 19 characters, while Python has 9.223372036854776e+18, 21
                    // characters. Only the length can be compared.
                    EXPECT_LE(shown.size(), std::string_view(c.second).size()) << c.second;
                }
            }
            // Comparing bits tells -0.0 from 0.0, which == on doubles would take as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                      std::bit_cast<std::uint64_t>(FromPythonHex(python)));
        }
    }
}

// Signed values go through the unsigned type of their width, so no sign extension gets into the
// swap. An int16_t of 0x0102 becomes 0x0201, and a single byte stays as it is.
template <typename T> T Swapped(T value) {
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
    } else {
        return static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
    }
}

// The bytes as the machine (little-endian) reads a T, swapped for big-endian.
template <typename T> T Read(const unsigned char* bytes, TByteOrder order) {
    std::array<unsigned char, sizeof(T)> raw;
    // Copying the bytes lets the pointer have any alignment, where a cast to T* would need an
    // aligned one.
    std::memcpy(raw.data(), bytes, sizeof(T));
    const T value = std::bit_cast<T>(raw);
    // Swapping for big-endian is right only where the machine itself reads little-endian, so on
    // another machine the build stops here instead of the tests failing.
    static_assert(std::endian::native == std::endian::little);
    return order == TByteOrder::Big ? Swapped(value) : value;
}

template <typename T> std::string Decimal(T value) {
    return std::to_string(value);
}

// Widths other than 1, 2 and 4 are read as 8 bytes, so bytes must point at enough of them. FF FE
// as a signed field of two bytes gives -257 in little-endian (0xFEFF) and -2 in big-endian
// (0xFFFE).
std::string ExpectedInteger(const TValueField& field, const unsigned char* bytes) {
    const bool s = field.kind == TValueKind::Signed;
    switch (field.width) {
    case 1:
        return s ? Decimal(static_cast<int>(Read<std::int8_t>(bytes, field.order)))
                 : Decimal(static_cast<unsigned>(Read<std::uint8_t>(bytes, field.order)));
    case 2:
        return s ? Decimal(static_cast<int>(Read<std::int16_t>(bytes, field.order)))
                 : Decimal(static_cast<unsigned>(Read<std::uint16_t>(bytes, field.order)));
    case 4:
        return s ? Decimal(Read<std::int32_t>(bytes, field.order))
                 : Decimal(Read<std::uint32_t>(bytes, field.order));
    default:
        return s ? Decimal(Read<std::int64_t>(bytes, field.order))
                 : Decimal(Read<std::uint64_t>(bytes, field.order));
    }
}

TEST(ByteValues, EveryFieldMatchesBitCast) {
    std::mt19937_64 random(9);
    for (int round = 0; round < 2000; ++round) {
        std::array<unsigned char, 8> bytes;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        for (const TValueField& field : AllValueFields()) {
            // Random bytes are often no valid UTF-8, and FormatField then has no text, so the
            // value() below would throw.
            if (field.kind == TValueKind::Latin1 || field.kind == TValueKind::Utf8) {
                continue; // characters have their own table
            }
            const std::string shown = FormatField(field, bytes).value();
            switch (field.kind) {
            case TValueKind::Unsigned:
            case TValueKind::Signed:
                // The model writes decimal only. Integers in another radix are checked by the
                // reading back at the end of the loop.
                if (field.radix == 10) {
                    EXPECT_EQ(shown, ExpectedInteger(field, bytes.data()));
                }
                break;
            case TValueKind::Float: {
                // A 4-byte pattern is widened with zeros to 64 bits, and the cast below takes the
                // low half again to get the float.
                const std::uint64_t bits = field.width == 4
                                               ? Read<std::uint32_t>(bytes.data(), field.order)
                                               : Read<std::uint64_t>(bytes.data(), field.order);
                const double value = field.width == 4
                                         ? std::bit_cast<float>(static_cast<std::uint32_t>(bits))
                                         : std::bit_cast<double>(bits);
                // A NaN fails the first comparison, and an infinity the second, since infinity
                // minus infinity is NaN. Both are left to the comparison of bytes below.
                if (value == value && value - value == 0) { // finite
                    double read = 0;
                    if (field.width == 4) {
                        float single = 0;
                        std::from_chars(shown.data(), shown.data() + shown.size(), single);
                        read = single;
                    } else {
                        std::from_chars(shown.data(), shown.data() + shown.size(), read);
                    }
                    EXPECT_EQ(read, value) << shown;
                }
                break;
            }
            case TValueKind::Bits: {
                // to_string puts the most significant bit first, which is what Big means for this
                // kind. 0x01 is "00000001" in that order and "10000000" in Little.
                std::string bits = std::bitset<8>(bytes[0]).to_string();
                if (field.order == TByteOrder::Little) {
                    std::reverse(bits.begin(), bits.end());
                }
                EXPECT_EQ(shown, bits);
                break;
            }
            default:
                break;
            }
            // Every text shown reads back as the bytes it was made of.
            const TParsedValue back = ParseField(field, shown);
            ASSERT_EQ(back.error, TValueError::None) << shown;
            // back.bytes holds only the field's width, so it is compared with the start of the
            // eight random bytes.
            EXPECT_TRUE(std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin())) << shown;
        }
    }
}

// With three bytes left, fields of one and two bytes have a text, and those of four and eight have
// none.
TEST(ByteValues, FieldsNeedingMoreBytesThanRemainAreBlank) {
    const std::array<unsigned char, 3> bytes{0x41, 0x42, 0x43};
    for (const TValueField& field : AllValueFields()) {
        // The width of a UTF-8 field does not say how many bytes it needs: 0x41 alone is a whole
        // character, so the rule does not hold for it.
        if (field.kind != TValueKind::Utf8) {
            EXPECT_EQ(FormatField(field, bytes).has_value(), field.width <= bytes.size());
        }
    }
    EXPECT_FALSE(FormatField(AllValueFields().front(), {}).has_value());
}

TEST(ByteValues, NanKeepsItsPayloadAndSign) {
    const TValueField single{TValueKind::Float, 4, TByteOrder::Big, 10};
    const TValueField dbl{TValueKind::Float, 8, TByteOrder::Little, 10};
    // 0x7F800001 has the quiet bit clear. If the value were made quiet on its way through a float,
    // the text would be "nan 0x400001", so this row shows that the bits are kept.
    EXPECT_EQ(FormatField(single, std::array<unsigned char, 4>{0x7F, 0x80, 0x00, 0x01}), "nan 0x1");
    EXPECT_EQ(FormatField(single, std::array<unsigned char, 4>{0xFF, 0xC0, 0x00, 0x00}),
              "-nan 0x400000");
    // In little-endian order these bytes are 0x7FF8000000000000. The digits shown are the 52 bits
    // of the fraction, the quiet bit among them.
    EXPECT_EQ(FormatField(dbl, std::array<unsigned char, 8>{0, 0, 0, 0, 0, 0, 0xF8, 0x7F}),
              "nan 0x8000000000000");
    EXPECT_EQ(ParseField(single, "nan 0x1").bytes,
              (std::vector<unsigned char>{0x7F, 0x80, 0x00, 0x01}));
}

TEST(ByteValues, CharactersLatin1AndUtf8) {
    const TValueField latin1{TValueKind::Latin1, 1, TByteOrder::Little, 10};
    const TValueField utf8{TValueKind::Utf8, 4, TByteOrder::Little, 10};
    using TBytes = std::vector<unsigned char>;
    // nullopt stands for no character at the start of the bytes. Latin-1 looks at the first byte
    // alone, so each row has a text for it even where the UTF-8 is broken.
    struct TCase {
        TBytes bytes;
        std::optional<std::string> latin1;
        std::optional<std::string> utf8;
    };
    // The refused sequences would decode to numbers that UTF-8 rules out: C0 80 to U+0000 in two
    // bytes, ED A0 80 to U+D800, and F4 90 80 80 to U+110000.
    const TCase cases[] = {
        {{0x41}, "A", "A"},
        {{0xE9, 0x41}, "\u00E9", std::nullopt},             // é in Latin-1, no UTF-8 start
        {{0xC3, 0xA9}, "\u00C3", "\u00E9"},                 // é in UTF-8
        {{0xE2, 0x82, 0xAC, 0x00}, "\u00E2", "\u20AC"},     // €
        {{0xF0, 0x9F, 0x98, 0x80}, "\u00F0", "\U0001F600"}, // beyond U+FFFF
        {{0xC0, 0x80}, "\u00C0", std::nullopt},             // overlong
        {{0xED, 0xA0, 0x80}, "\u00ED", std::nullopt},       // a surrogate
        {{0xF4, 0x90, 0x80, 0x80}, "\u00F4", std::nullopt}, // above U+10FFFF
        {{0xE2, 0x82}, "\u00E2", std::nullopt},             // cut short
        {{0x80}, "\u0080", std::nullopt},                   // a continuation byte
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FormatField(latin1, c.bytes), c.latin1);
        EXPECT_EQ(FormatField(utf8, c.bytes), c.utf8);
        if (c.utf8) {
            // The text is itself UTF-8, so its size is the number of bytes the character takes:
            // three for the euro sign, which leaves out the 0x00 after it.
            EXPECT_EQ(ParseField(utf8, *c.utf8).bytes,
                      TBytes(c.bytes.begin(), c.bytes.begin() + static_cast<long>(c.utf8->size())));
        }
    }
}

TEST(ByteValues, TextThatIsNoValueOfTheField) {
    using TBytes = std::vector<unsigned char>;
    // Big-endian fields let the expected bytes stand in the order in which the number is written.
    const auto u = [](std::size_t width, int radix) {
        return TValueField{TValueKind::Unsigned, width, TByteOrder::Big, radix};
    };
    const auto s = [](std::size_t width, int radix) {
        return TValueField{TValueKind::Signed, width, TByteOrder::Big, radix};
    };
    // "nan 0x0" is out of range because an empty fraction would be an infinity, and "nan 0x800000"
    // because it needs 24 bits where a float's fraction has 23. A bare "nan" gives the quiet one,
    // 0x7FC00000.
    const TValueField f32{TValueKind::Float, 4, TByteOrder::Big, 10};
    // A short text fills from the low end, so "1" is 0x01 here and not 0x80. A ninth digit is out
    // of range.
    const TValueField bitsMsb{TValueKind::Bits, 1, TByteOrder::Big, 2};
    // U+20AC is one character but no byte holds it, so it is out of range, while "ab" is no single
    // character at all.
    const TValueField latin1{TValueKind::Latin1, 1, TByteOrder::Little, 10};
    struct TCase {
        TValueField field;
        const char* text;
        TValueError error;
        TBytes bytes;
    };
    // Signed hex is a number with a sign and not a bit pattern: in two bytes "8000" is out of
    // range, and "-8000" gives 80 00. Spaces around a number are skipped, but for Latin-1 a space
    // is the character itself.
    const TCase cases[] = {
        {u(1, 10), "255", TValueError::None, {0xFF}},
        {u(1, 10), " 7 ", TValueError::None, {0x07}},
        {u(1, 10), "256", TValueError::OutOfRange, {}},
        {u(1, 10), "-1", TValueError::OutOfRange, {}},
        {u(1, 10), "", TValueError::NotANumber, {}},
        {u(1, 10), "12a", TValueError::NotANumber, {}},
        {u(1, 10), "+", TValueError::NotANumber, {}},
        {u(1, 16), "0xFF", TValueError::NotANumber, {}},
        {u(2, 16), "fFfF", TValueError::None, {0xFF, 0xFF}},
        {u(2, 16), "10000", TValueError::OutOfRange, {}},
        {u(8, 10), "18446744073709551615", TValueError::None, TBytes(8, 0xFF)},
        {u(8, 10), "18446744073709551616", TValueError::OutOfRange, {}},
        {u(8, 10), "99999999999999999999999", TValueError::OutOfRange, {}},
        {s(1, 10), "-128", TValueError::None, {0x80}},
        {s(1, 10), "-129", TValueError::OutOfRange, {}},
        {s(1, 10), "128", TValueError::OutOfRange, {}},
        {s(1, 10), "--1", TValueError::NotANumber, {}},
        {s(2, 16), "-8000", TValueError::None, {0x80, 0x00}},
        {s(2, 16), "8000", TValueError::OutOfRange, {}},
        {s(8, 10), "-9223372036854775808", TValueError::None, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {s(8, 10), "9223372036854775808", TValueError::OutOfRange, {}},
        {f32, "1.5", TValueError::None, {0x3F, 0xC0, 0x00, 0x00}},
        {f32, "-inf", TValueError::None, {0xFF, 0x80, 0x00, 0x00}},
        {f32, "nan", TValueError::None, {0x7F, 0xC0, 0x00, 0x00}},
        {f32, "nan 0x0", TValueError::OutOfRange, {}},
        {f32, "nan 0x800000", TValueError::OutOfRange, {}},
        {f32, "1e39", TValueError::OutOfRange, {}},
        {f32, "1,5", TValueError::NotANumber, {}},
        {f32, "abc", TValueError::NotANumber, {}},
        {bitsMsb, "1", TValueError::None, {0x01}},
        {bitsMsb, "10000000", TValueError::None, {0x80}},
        {bitsMsb, "102", TValueError::NotANumber, {}},
        {bitsMsb, "111111111", TValueError::OutOfRange, {}},
        {latin1, "\u00FF", TValueError::None, {0xFF}},
        {latin1, "\u20AC", TValueError::OutOfRange, {}},
        {latin1, "ab", TValueError::NotANumber, {}},
        {latin1, " ", TValueError::None, {0x20}},
        {latin1, "\t", TValueError::None, {0x09}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TParsedValue parsed = ParseField(c.field, c.text);
        EXPECT_EQ(parsed.error, c.error);
        // Rows with an error expect no bytes, so a refused text must not leave a partial result
        // behind.
        EXPECT_EQ(parsed.bytes, c.bytes);
    }
}

// A plain model of a number of any size: long division of the bytes, most significant
// first, by the radix.
std::string PlainNumber(std::vector<unsigned char> bytes, bool big, bool isSigned, int radix) {
    if (!big) {
        std::reverse(bytes.begin(), bytes.end());
    }
    bool negative = false;
    // The sign is the top bit of the most significant byte, which is bytes[0] only after the
    // reversal above. An empty number has no sign.
    if (isSigned && !bytes.empty() && (bytes[0] & 0x80)) {
        // The magnitude: the complement plus one.
        negative = true;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(~b);
        }
        // The one is added at the last byte and carries on while a byte wraps to 0. FF 00 turns
        // into 00 FF and then 01 00, a magnitude of 256. For 80 the result is 80 again, read as
        // 128, so the lowest value needs no extra byte.
        for (std::size_t i = bytes.size(); i-- > 0;) {
            if (++bytes[i] != 0) {
                break;
            }
        }
    }
    std::string digits;
    // Each pass divides the whole number in place and yields its lowest digit. 01 00 in radix 10
    // leaves 25 with rest 6, then 2 with rest 5, then 0 with rest 2: "652", which is reversed
    // below to "256".
    while (std::any_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b != 0; })) {
        unsigned rest = 0;
        for (unsigned char& b : bytes) {
            const unsigned value = (rest << 8) | b;
            // rest is below the radix, so value is below 256 times the radix and the quotient fits
            // into the byte.
            b = static_cast<unsigned char>(value / static_cast<unsigned>(radix));
            rest = value % static_cast<unsigned>(radix);
        }
        digits += "0123456789ABCDEF"[rest];
    }
    // The loop makes no digit for zero or for an empty number, so both get their "0" here.
    if (digits.empty()) {
        digits = "0";
    }
    if (negative) {
        // The digits are still lowest first, so the sign is added at the end and the reversal
        // brings it to the front.
        digits += '-';
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

TEST(BigNumber, MatchesPythonIntFromBytes) {
    for (const TPythonNumber& c : kPythonNumbers) {
        const std::vector<unsigned char> bytes = FromHex(c.bytes);
        const TByteOrder order = c.big ? TByteOrder::Big : TByteOrder::Little;
        EXPECT_EQ(BytesAsNumber(bytes, order, c.isSigned, 10), c.decimal);
        EXPECT_EQ(BytesAsNumber(bytes, order, c.isSigned, 16), c.hex);
        // The size is passed because the text does not carry it: 00 05 is shown as "5", and only
        // the count brings the leading zero back.
        EXPECT_EQ(NumberAsBytes(c.decimal, bytes.size(), order, c.isSigned, 10).bytes, bytes);
    }
}

TEST(BigNumber, MatchesLongDivisionOnRandomSelections) {
    std::mt19937 random(64);
    for (int round = 0; round < 60; ++round) {
        std::vector<unsigned char> bytes(
            std::uniform_int_distribution<std::size_t>(1, 300)(random));
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        // The same zero is the highest byte in big-endian and the lowest in little-endian. As the
        // highest it vanishes from the text, and the count given to NumberAsBytes has to restore
        // it.
        if (round % 5 == 0) {
            bytes[0] = 0; // leading zeros in one order or the other
        }
        for (const bool big : {true, false}) {
            for (const bool isSigned : {false, true}) {
                for (const int radix : {2, 10, 16}) {
                    const TByteOrder order = big ? TByteOrder::Big : TByteOrder::Little;
                    const std::string text = BytesAsNumber(bytes, order, isSigned, radix);
                    ASSERT_EQ(text, PlainNumber(bytes, big, isSigned, radix));
                    const TParsedValue back =
                        NumberAsBytes(text, bytes.size(), order, isSigned, radix);
                    ASSERT_EQ(back.error, TValueError::None);
                    ASSERT_EQ(back.bytes, bytes);
                }
            }
        }
    }
}

// Three bytes hold 0 to FFFFFF unsigned and -800000 to 7FFFFF signed, and the rows stand on both
// sides of these limits. In no bytes at all only 0 fits.
TEST(BigNumber, RangeOfCountBytes) {
    struct TCase {
        const char* text;
        std::size_t count;
        bool isSigned;
        int radix;
        TValueError error;
    };
    const TCase cases[] = {
        {"FFFFFF", 3, false, 16, TValueError::None},
        {"1000000", 3, false, 16, TValueError::OutOfRange},
        {"-1", 3, false, 16, TValueError::OutOfRange},
        {"7FFFFF", 3, true, 16, TValueError::None},
        {"800000", 3, true, 16, TValueError::OutOfRange},
        {"-800000", 3, true, 16, TValueError::None},
        {"-800001", 3, true, 16, TValueError::OutOfRange},
        {"12 34", 3, false, 10, TValueError::NotANumber},
        {"102", 3, false, 2, TValueError::NotANumber},
        {"", 3, false, 10, TValueError::NotANumber},
        {"0", 0, true, 10, TValueError::None},
        {"-1", 0, true, 10, TValueError::OutOfRange},
        {"1", 0, false, 2, TValueError::OutOfRange},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberAsBytes(c.text, c.count, TByteOrder::Big, c.isSigned, c.radix).error,
                  c.error);
    }
    // -2 in two bytes is 0xFFFE, stored low byte first. The upper byte must be filled with the
    // sign and not with zero.
    EXPECT_EQ(NumberAsBytes("-2", 2, TByteOrder::Little, true, 10).bytes,
              (std::vector<unsigned char>{0xFE, 0xFF}));
}

TEST(ValueWrite, NewBytesInPlaceOfTheValuesSeparatorsKept) {
    using TBytes = std::vector<unsigned char>;
    struct TCase {
        const char* text;
        TBaseKind base;
        TBytes bytes;
        const char* written;
    };
    // A new value is written at full width, two hex, three decimal or eight binary digits,
    // whatever the old one had: "7" becomes "001". Digits without separators are split at that
    // width, so "255001" holds two values. A hex pair may have a separator inside it, which stays
    // there, and values beyond the new bytes are left alone.
    const TCase cases[] = {
        {"00 11 22", TBaseKind::bkHex, {0xAB, 0xCD}, "AB CD 22"},
        {"0 0\r\n11", TBaseKind::bkHex, {0xAB, 0x0F}, "A B\r\n0F"},
        {"ff", TBaseKind::bkHex, {0x01}, "01"},
        {"7  255\n9", TBaseKind::bkDec, {1, 2, 3}, "001  002\n003"},
        {"255001", TBaseKind::bkDec, {9, 10}, "009010"},
        {"1 0 11111111", TBaseKind::bkBin, {0x80, 0x01}, "10000000 00000001 11111111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OverwriteValues(c.text, c.base, c.bytes), c.written);
    }
    // Written and read back by the conversion, the values are the new bytes.
    std::mt19937 random(5);
    for (const TBaseKind base : kAllBases) {
        TBytes bytes(50);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            text += std::to_string(i % 7) + (i % 3 == 0 ? "\r\n" : " ");
        }
        if (base == TBaseKind::bkHex) {
            text += '0'; // the last value's pair
        }
        const std::string written = OverwriteValues(text, base, bytes);
        // The text is read in the base it was written in, so a digit in the wrong place would
        // change the values that come out.
        const TConversionResult result = base == TBaseKind::bkHex   ? ConvertHexText(written)
                                         : base == TBaseKind::bkDec ? ConvertDecText(written)
                                                                    : ConvertBinText(written);
        ASSERT_EQ(result.stop, TConversionStop::Completed);
        // The hex view's first target is decimal, the others' hex.
        std::string digits;
        // Only digits are compared, so the spaces and line breaks that the text brought along do
        // not matter.
        for (const char ch : result.first) {
            if (!IsSeparator(ch)) {
                digits += ch;
            }
        }
        std::string expected;
        for (const unsigned char b : bytes) {
            // Room for three digits and the closing zero. A byte of 0x0A is expected as "010" for
            // the hex base and as "0A" for the others.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, base == TBaseKind::bkHex ? "%03u" : "%02X", b);
            expected += buffer;
        }
        EXPECT_EQ(digits, expected);
    }
}

} // namespace
} // namespace quorvel
