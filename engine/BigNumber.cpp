/*
 * Converts between bytes and written numbers through GMP integers. GMP's import and export handle
 * magnitudes only, so both directions do the two's complement themselves: reading bytes subtracts
 * 2^(8n) when the sign bit is set, and writing them adds it back to a negative number. Parsed text
 * goes through a digit check and then a range check before the export, which is why the exported
 * digits fit the requested count.
 */
#include "engine/BigNumber.h"

#include <gmp.h>

#include <memory>

namespace quorvel {

namespace {

// An mpz_t that clears itself.
class TInteger {
public:
    TInteger() { mpz_init(value_); }
    ~TInteger() { mpz_clear(value_); }
    // A copy would share the same limbs, and both destructors would clear them.
    TInteger(const TInteger&) = delete;
    TInteger& operator=(const TInteger&) = delete;
    mpz_ptr get() { return value_; }

private:
    mpz_t value_;
};

// GMP's word order: 1 puts the most significant word first, -1 the least. The words here are
// single bytes, so this is the byte order.
int WordOrder(TByteOrder order) {
    return order == TByteOrder::Big ? 1 : -1;
}

} // namespace

std::string BytesAsNumber(std::span<const unsigned char> bytes, TByteOrder order, bool isSigned,
                          int radix) {
    TInteger number;
    mpz_import(number.get(), bytes.size(), WordOrder(order), 1, 0, 0, bytes.data());
    if (isSigned && !bytes.empty()) {
        // The sign bit is in the most significant byte, whose end depends on the order.
        const unsigned char top = order == TByteOrder::Big ? bytes.front() : bytes.back();
        if (top & 0x80U) {
            // The two's complement: the number less 2^(8n).
            TInteger power;
            // One byte FF is imported as 255, and 255 - 256 gives -1.
            mpz_ui_pow_ui(power.get(), 2, 8 * bytes.size());
            mpz_sub(number.get(), number.get(), power.get());
        }
    }
    // Room for every digit, the sign and the terminating zero.
    std::string text(mpz_sizeinbase(number.get(), radix) + 2, '\0');
    mpz_get_str(text.data(), -radix, number.get()); // negative: upper-case digits
    // mpz_sizeinbase may count one digit too many and the sign may be absent, so the text is cut
    // at the terminating zero.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

TParsedValue NumberAsBytes(std::string_view text, std::size_t count, TByteOrder order,
                           bool isSigned, int radix) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    bool negative = false;
    // One sign at most: a second one, or a space after it, fails the digit check below.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // mpz_set_str allows spaces between digits and a sign of its own: the digits are
    // checked here.
    const auto digit = [radix](char c) {
        if (radix == 16) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }
        return c >= '0' && c < static_cast<char>('0' + radix);
    };
    // Catches blank text and a lone sign alike.
    if (text.empty()) {
        return {TValueError::NotANumber, {}};
    }
    for (const char c : text) {
        if (!digit(c)) {
            return {TValueError::NotANumber, {}};
        }
    }
    TInteger number;
    mpz_set_str(number.get(), std::string(text).c_str(), radix);
    if (negative) {
        mpz_neg(number.get(), number.get());
    }
    const std::size_t bits = 8 * count;
    // Must come before the signed branch, where bits - 1 would wrap around for a count of 0.
    if (count == 0) {
        // No bytes hold only 0, signed or not.
        return {mpz_sgn(number.get()) == 0 ? TValueError::None : TValueError::OutOfRange, {}};
    }
    if (!isSigned) {
        // mpz_sizeinbase ignores the sign, so negatives need their own test. For one byte, 255 has
        // 8 bits and passes, 256 has 9 and does not.
        if (mpz_sgn(number.get()) < 0 || mpz_sizeinbase(number.get(), 2) > bits) {
            return {TValueError::OutOfRange, {}};
        }
    } else {
        // -2^(bits-1) <= number < 2^(bits-1)
        TInteger half;
        mpz_ui_pow_ui(half.get(), 2, bits - 1);
        TInteger least;
        mpz_neg(least.get(), half.get());
        if (mpz_cmp(number.get(), half.get()) >= 0 || mpz_cmp(number.get(), least.get()) < 0) {
            return {TValueError::OutOfRange, {}};
        }
        if (mpz_sgn(number.get()) < 0) {
            TInteger power;
            // Twice half is 2^bits: for one byte, -2 becomes 256 - 2 = 254, which is FE.
            mpz_mul_2exp(power.get(), half.get(), 1);
            mpz_add(number.get(), number.get(), power.get());
        }
    }
    std::vector<unsigned char> bytes(count, 0);
    std::size_t written = 0;
    // Exported without leading zeros: they go in front, most significant end.
    std::vector<unsigned char> digits((mpz_sizeinbase(number.get(), 2) + 7) / 8 + 1);
    // Zero exports no bytes and leaves `written` at 0, so the result stays all zeros.
    mpz_export(digits.data(), &written, 1, 1, 0, 0, number.get());
    for (std::size_t i = 0; i < written; ++i) {
        const std::size_t place = written - 1 - i; // 0: least significant
        // With a count of 4, 258 exports as 01 02 and becomes 00 00 01 02 big-endian or 02 01 00
        // 00 little-endian.
        bytes[order == TByteOrder::Big ? count - 1 - place : place] = digits[i];
    }
    return {TValueError::None, std::move(bytes)};
}

} // namespace quorvel
