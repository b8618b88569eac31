#include "engine/ValueWrite.h"

#include "engine/Conversion.h"

namespace quorvel {

namespace {

// The digits of `byte` in `base`, as many as the base writes per value.
void AppendDigits(std::string& out, TBaseKind base, unsigned char byte) {
    const std::size_t count = DigitCount(base);
    const unsigned radix = base == TBaseKind::bkHex ? 16 : base == TBaseKind::bkDec ? 10 : 2;
    char digits[8];
    unsigned value = byte;
    for (std::size_t i = count; i-- > 0; value /= radix) {
        digits[i] = "0123456789ABCDEF"[value % radix];
    }
    out.append(digits, count);
}

} // namespace

std::string OverwriteValues(std::string_view text, TBaseKind base,
                            std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve(text.size() + bytes.size() * DigitCount(base));
    std::size_t at = 0;
    const auto copySeparators = [&] {
        while (at < text.size() && IsSeparator(text[at])) {
            out += text[at++];
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (base == TBaseKind::bkHex) {
            // A pair of digits, separators allowed between them.
            std::string digits;
            AppendDigits(digits, base, bytes[i]);
            for (std::size_t d = 0; d < 2; ++d) {
                if (d > 0) {
                    copySeparators();
                }
                out += digits[d];
                at = std::min(at + 1, text.size());
            }
        } else {
            // Up to the base's digits, ended by a separator.
            for (std::size_t d = 0;
                 d < DigitCount(base) && at < text.size() && !IsSeparator(text[at]); ++d) {
                ++at;
            }
            AppendDigits(out, base, bytes[i]);
        }
        if (i + 1 < bytes.size()) {
            copySeparators();
        }
    }
    out.append(text.substr(at));
    return out;
}

} // namespace quorvel
