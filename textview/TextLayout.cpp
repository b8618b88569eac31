/*
 * Turns characters into widths and widths into row starts. TAdvances measures the 256 bytes when
 * it is made, as ShownByte draws them, and a wide character when it is first asked for. WrapRows
 * adds up these advances along a stretch and, when a row overflows, breaks it and measures again
 * the part that moves down.
 */
#include "textview/TextLayout.h"

#include <QFontMetricsF>

#include <algorithm>

namespace quorvel {

QString ShownByte(unsigned char byte) {
    // Tested before the control characters, as a tab is also below 0x20.
    if (byte == '\t') {
        return QStringLiteral("    ");
    }
    if (byte < 0x20) {
        return QChar(char16_t(0x2400 + byte));
    }
    if (byte == 0x7F) {
        return QChar(char16_t(0x2421));
    }
    if (byte >= 0x80 && byte < 0xA0) {
        return QChar(char16_t(0xFFFD));
    }
    if (byte == 0xAD) {
        return QStringLiteral("-");
    }
    return QChar(char16_t(byte));
}

TAdvances::TAdvances(const QFont& font) {
    QFont plain = font;
    // Without kerning a character's advance does not depend on its neighbours, so the width of a
    // row is a plain sum.
    plain.setKerning(false);
    const QFontMetricsF metrics(plain);
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // At least 1, so that even a character the font gives no width takes up room in a row.
        bytes_[byte] = std::max<qreal>(1.0, metrics.horizontalAdvance(ShownByte(byte)));
    }
    // The metrics are captured by value because the function outlives this constructor.
    measureWide_ = [metrics](char32_t c) {
        return std::max<qreal>(1.0, metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
    };
}

TAdvances::TAdvances(qreal byteAdvance, qreal wideAdvance) {
    bytes_.fill(byteAdvance);
    measureWide_ = [wideAdvance](char32_t) { return wideAdvance; };
}

qreal TAdvances::Wide(char32_t c) const {
    const auto it = wides_.find(c);
    if (it != wides_.end()) {
        return it->second;
    }
    const qreal advance = measureWide_(c);
    wides_.emplace(c, advance);
    return advance;
}

std::vector<std::size_t> WrapRows(std::string_view bytes, const std::vector<TWideChar>& wides,
                                  const TAdvances& advances, qreal width) {
    std::vector<std::size_t> rows{0};
    const std::size_t n = bytes.size();
    std::size_t rowStart = 0;
    std::size_t afterSpace = 0; // the position after the row's last space, 0: none yet
    qreal x = 0;
    auto wide = wides.begin();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        qreal advance;
        if (wide != wides.end() && wide->pos == i) {
            advance = advances.Wide(wide->code);
            ++wide;
        } else {
            advance = advances.Byte(c);
        }
        // A row breaks only once it holds a character, which keeps rows from being empty; spaces
        // are left to the check below. With advance 1 and width 4, "ab cd" overflows at 'd' and
        // breaks after the space, giving rows {0, 3}.
        if (x + advance > width && i > rowStart && c != ' ') {
            // A space before the current row's start does not count; without one in the row, the
            // break comes right before this character.
            std::size_t next = afterSpace > rowStart ? afterSpace : i;
            rows.push_back(next);
            rowStart = next;
            // Measure again what moves to the new row.
            x = 0;
            // `wide` has already moved past these characters, so their entries are looked up
            // again.
            auto w =
                std::lower_bound(wides.begin(), wides.end(), next,
                                 [](const TWideChar& wc, std::size_t p) { return wc.pos < p; });
            for (std::size_t k = next; k < i; ++k) {
                if (w != wides.end() && w->pos == k) {
                    x += advances.Wide(w->code);
                    ++w;
                } else {
                    x += advances.Byte(static_cast<unsigned char>(bytes[k]));
                }
            }
            if (x + advance > width && i > rowStart) {
                // Cannot happen for a break after a space unless one character is wider
                // than the row; then it goes to a row of its own.
                rows.push_back(i);
                rowStart = i;
                x = 0;
            }
        }
        x += advance;
        if (c == ' ') {
            afterSpace = i + 1;
            // No row is started after the last character, as it would be empty. At width 4, "abcd
            // ef" gives rows {0, 5}.
            if (x > width && i + 1 < n) {
                // A space that does not fit ends its row.
                rows.push_back(i + 1);
                rowStart = i + 1;
                x = 0;
            }
        }
    }
    return rows;
}

} // namespace quorvel
