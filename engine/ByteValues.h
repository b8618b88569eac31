// What the bytes from a position mean read as one value: integers of 8, 16, 32 and 64
// bits, unsigned and two's-complement signed, in either byte order, in decimal and in
// hex; IEEE floats of 32 and 64 bits; a byte's bits; the byte as a Latin-1 character
// and the UTF-8 character that starts there. Each field can also be read back from
// text into the bytes it stands for. Plain C++, no toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class TValueKind { Unsigned, Signed, Float, Bits, Latin1, Utf8 };
enum class TByteOrder { Little, Big };

// One way of reading the bytes from a position.
struct TValueField {
    TValueKind kind = TValueKind::Unsigned;
    std::size_t width = 1;                 // bytes read; for UTF-8 the most it may read
    TByteOrder order = TByteOrder::Little; // for bits: Little is least significant first
    int radix = 10;                        // 10 or 16 for integers
    bool operator==(const TValueField&) const = default;
};

// The fields in the order a table of them shows them: the integers by width, then the
// floats, the bits and the characters.
const std::vector<TValueField>& AllValueFields();

// The most bytes any field reads.
inline constexpr std::size_t kMostValueBytes = 8;

// The value of the bytes from the start of `bytes` read as `field`; nothing when fewer
// bytes remain than it needs, or (UTF-8) when no character starts there. Characters
// are their code point's UTF-8 (a Latin-1 byte is the code point of the same number).
std::optional<std::string> FormatField(const TValueField& field,
                                       std::span<const unsigned char> bytes);

// The code point of the UTF-8 character that starts `bytes` and its length in bytes,
// if a well-formed one does (no surrogates, no overlong forms).
struct TUtf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
std::optional<TUtf8Char> Utf8At(std::span<const unsigned char> bytes);

// Why a text is no value of a field.
enum class TValueError {
    None,
    NotANumber, // not a number of the field's base, or not one character
    OutOfRange, // a number the field's bytes cannot hold
};

struct TParsedValue {
    TValueError error = TValueError::None;
    std::vector<unsigned char> bytes; // the field's bytes, in their order
};

// The bytes that `text` stands for as `field`, the inverse of FormatField: numbers in
// the field's base (a sign allowed for signed ones, hex digits without "0x"), floats
// as from_chars reads them or "inf", "-inf", "nan 0x<payload>", bits as up to 8
// binary digits, characters as one character in UTF-8. Spaces and tabs around a
// number are ignored; a character's field takes them as the character.
TParsedValue ParseField(const TValueField& field, std::string_view text);

} // namespace quorvel
