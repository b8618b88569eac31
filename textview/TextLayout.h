// Wrapping of text into rows: the advances of one font, and the greedy wrap of a
// stretch of one line at a width.
#pragma once

#include "textview/TextDocument.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

// What is drawn for a byte: the byte itself, or a stand-in for one that shows nothing
// (control characters as their control pictures, the soft hyphen as a hyphen). A tab
// is drawn as four spaces.
QString ShownByte(unsigned char byte);

class TAdvances {
public:
    // The advances of `font`, as drawn without kerning.
    explicit TAdvances(const QFont& font);
    // Fixed advances, for tests: every byte `byteAdvance`, every wide character `wide`.
    TAdvances(qreal byteAdvance, qreal wideAdvance);

    qreal Byte(unsigned char c) const { return bytes_[c]; }
    // Every byte's advance, by its value.
    const std::array<qreal, 256>& Bytes() const { return bytes_; }
    qreal Wide(char32_t c) const;
    // A character as the document gives it: a byte up to 255, else a wide character.
    qreal Of(char32_t c) const { return c > 255 ? Wide(c) : Byte(static_cast<unsigned char>(c)); }

private:
    std::array<qreal, 256> bytes_{};
    std::function<qreal(char32_t)> measureWide_;
    mutable std::unordered_map<char32_t, qreal> wides_;
};

// The starts of the rows of `bytes` (one stretch of a line, no line breaks in it)
// wrapped at `width`: a row ends after its last space when the next character does not
// fit, or before that character when the row has no space; a space that does not fit
// still ends its row. `wides` (positions relative to `bytes`) are measured on their
// own. The first start is 0; every row holds at least one character.
std::vector<std::size_t> WrapRows(std::string_view bytes, const std::vector<TWideChar>& wides,
                                  const TAdvances& advances, qreal width);

} // namespace quorvel
