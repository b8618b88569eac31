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

namespace {

// A new row, and the width of what it holds so far.
struct TNewRow {
    std::size_t start;
    qreal x;
};

// The character at `i`, of `advance`, does not fit into the row that starts at
// `rowStart` and is no space: the row ends after its last space (`afterSpace` is the
// position after it, 0 or before the row: none), or before `i` where it has none, and
// what moves to the new row is measured again. Out of line, as is the measuring of a
// wide character, so that the loop over the bytes makes no call and keeps the row's
// width in a register.
[[gnu::noinline]] TNewRow BreakBefore(std::string_view bytes, const std::vector<TWideChar>& wides,
                                      const TAdvances& advances, qreal width, std::size_t i,
                                      qreal advance, std::size_t rowStart, std::size_t afterSpace,
                                      std::vector<std::size_t>& rows) {
    const std::size_t next = afterSpace > rowStart ? afterSpace : i;
    rows.push_back(next);
    qreal x = 0;
    auto w = std::lower_bound(wides.begin(), wides.end(), next,
                              [](const TWideChar& wc, std::size_t p) { return wc.pos < p; });
    for (std::size_t k = next; k < i; ++k) {
        if (w != wides.end() && w->pos == k) {
            x += advances.Wide(w->code);
            ++w;
        } else {
            x += advances.Byte(static_cast<unsigned char>(bytes[k]));
        }
    }
    if (x + advance > width && i > next) {
        // Cannot happen for a break after a space unless one character is wider than the
        // row; then it goes to a row of its own.
        rows.push_back(i);
        return {i, 0};
    }
    return {next, x};
}

// Where the wrap stands: the width of the row so far, where the row starts, and the
// position after the last space met (0: none yet).
struct TWrapState {
    qreal x = 0;
    std::size_t rowStart = 0;
    std::size_t afterSpace = 0;
};

// What the wrap of one stretch reads and writes.
struct TWrapInput {
    std::string_view bytes;
    const std::vector<TWideChar>& wides;
    const TAdvances& advances;
    qreal width;
    std::vector<std::size_t>& rows;
};

// The character `c` at `i`, of `advance`, added to the row, or to a new one.
inline void Place(const TWrapInput& in, TWrapState& s, std::size_t i, unsigned char c,
                  qreal advance) {
    if (s.x + advance > in.width && i > s.rowStart && c != ' ') [[unlikely]] {
        const TNewRow row = BreakBefore(in.bytes, in.wides, in.advances, in.width, i, advance,
                                        s.rowStart, s.afterSpace, in.rows);
        s.rowStart = row.start;
        s.x = row.x;
    }
    s.x += advance;
    if (c == ' ') {
        s.afterSpace = i + 1;
        if (s.x > in.width && i + 1 < in.bytes.size()) [[unlikely]] {
            // A space that does not fit ends its row.
            in.rows.push_back(i + 1);
            s.rowStart = i + 1;
            s.x = 0;
        }
    }
}

// The bytes [from, to), each of its byte's advance: the loop that most text takes. A
// call of its own, in which the row's width lives across no call and stays in a
// register.
[[gnu::noinline]] TWrapState PlaceBytes(const TWrapInput& in, TWrapState s, std::size_t from,
                                        std::size_t to) {
    const auto* data = reinterpret_cast<const unsigned char*>(in.bytes.data());
    const std::array<qreal, 256>& table = in.advances.Bytes();
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char c = data[i];
        Place(in, s, i, c, table[c]);
    }
    return s;
}

} // namespace

std::vector<std::size_t> WrapRows(std::string_view bytes, const std::vector<TWideChar>& wides,
                                  const TAdvances& advances, qreal width) {
    std::vector<std::size_t> rows{0};
    const std::size_t n = bytes.size();
    const TWrapInput in{bytes, wides, advances, width, rows};
    TWrapState s;
    auto wide = wides.begin();
    std::size_t i = 0;
    while (i < n) {
        // The bytes up to the next wide character. (A wide character listed before one
        // already placed is never met.)
        const std::size_t wideAt =
            wide != wides.end() && wide->pos >= i ? std::min(wide->pos, n) : n;
        s = PlaceBytes(in, s, i, wideAt);
        i = wideAt;
        if (i < n) {
            Place(in, s, i, static_cast<unsigned char>(bytes[i]), advances.Wide(wide->code));
            ++wide;
            ++i;
        }
    }
    return rows;
}

} // namespace quorvel
