// Rows of values in TByteEdit: the rows setting, the offsets at the left of each row and
// the characters of its bytes at the right.
#include "textview/ByteEdit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Lays out, paints and hit-tests the margins beside rows of values. The layout tells which values
// a row holds, and the geometry methods turn that into widths counted in the advance of one '0'.
// Painting and hit testing take the left edge of the characters from the same method, so a click
// finds the value drawn under it. The two setters change the state the geometry is computed from
// first, then the scroll bar, then bring the caret into view and repaint.
constexpr std::size_t kMinOffsetDigits = 8; // 0x00000010
constexpr std::size_t kMarginGap = 2;       // characters between a margin and the text

// Starts at one digit, so 0 still takes a place; 255 in radix 16 is divided once and gives 2. The
// radix must be at least 2, or the loop would not end.
std::size_t DigitsOf(std::size_t n, std::size_t radix) {
    std::size_t digits = 1;
    for (; n >= radix; n /= radix) {
        ++digits;
    }
    return digits;
}

// A missing byte gives a space, which keeps its cell in the column. Bytes outside 0x20 to 0x7E
// give a dot: 0x41 shows as A, 0x0A as a dot.
char Shown(std::optional<unsigned char> byte) {
    if (!byte) {
        return ' ';
    }
    return *byte >= 0x20 && *byte < 0x7F ? static_cast<char>(*byte) : '.';
}

} // namespace

void TByteEdit::SetValueRows(TValueRows rows) {
    // An equal setting is still applied while the layout has no values.
    if (rows == layout_.ValueRows() && layout_.HasValues()) {
        return;
    }
    // The top row keeps its first value where it can.
    const std::optional<std::size_t> topValue = TopValue();
    // The top value has to be read before this, while the rows are still those of the old setting.
    layout_.SetValueRows(rows);
    horizontalScrollBar()->setValue(0);
    scrollX_ = 0;
    // The old top may now lie in the middle of a row, so it moves to that row's start.
    top_ = RowAt(top_).start;
    UpdateScrollBar();
    // Rows of values may be wider than the view: they scroll sideways.
    const Qt::ScrollBarPolicy side =
        rows.perRow == 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (horizontalScrollBarPolicy() != side) {
        setHorizontalScrollBarPolicy(side);
    }
    if (rows.perRow != 0 && topValue) {
        ScrollToValue(*topValue);
    }
    // Comes last, so the caret wins over the kept top value when both do not fit.
    EnsureVisible(CaretPosition());
    viewport()->update();
}

void TByteEdit::SetRowMargins(TRowMargins margins) {
    if (margins == margins_) {
        return;
    }
    margins_ = margins;
    InvalidateLayout(); // the offsets take from the width the text wraps at
    UpdateScrollBar();
    EnsureVisible(CaretPosition());
    viewport()->update();
}

// Characters one byte takes in the current base, without the separator, which callers add as 1.
std::size_t TByteEdit::ValueDigits() const {
    switch (layout_.ValueRows().base) {
    case TBaseKind::bkHex:
        return 2;
    case TBaseKind::bkDec:
        return 3;
    case TBaseKind::bkBin:
        return 8;
    }
    return 2;
}

qreal TByteEdit::MarginAdvance() const {
    return layout_.Advances().Byte('0');
}

qreal TByteEdit::TextLeft() const {
    if (!layout_.HasValues() || !margins_.offsets) {
        return kMargin;
    }
    // The width follows the size of the document, not the offsets on screen, so the text does not
    // shift while scrolling. Both bases reserve at least 10 characters: 0x and 8 digits, or 10
    // decimal digits.
    const std::size_t digits = margins_.hexOffsets
                                   ? 2 + std::max(kMinOffsetDigits, DigitsOf(doc_.Size(), 16))
                                   : std::max(kMinOffsetDigits + 2, DigitsOf(doc_.Size(), 10));
    return kMargin + MarginAdvance() * static_cast<qreal>(digits + kMarginGap);
}

// In viewport coordinates, so it moves with the sideways scroll. The separator after the last
// value already counts as one character of the gap, hence the minus 1: 16 hex values start the
// characters 16 * 3 + 2 - 1 = 49 advances after the text.
qreal TByteEdit::CharactersLeft() const {
    const std::size_t perRow = layout_.ValueRows().perRow;
    return TextLeft() - scrollX_ +
           MarginAdvance() * static_cast<qreal>(perRow * (ValueDigits() + 1) + kMarginGap - 1);
}

qreal TByteEdit::RowsWidth() const {
    const std::size_t perRow = layout_.ValueRows().perRow;
    const qreal advance = MarginAdvance();
    if (margins_.characters) {
        // Adding the scroll back and taking the left edge off leaves a width that does not depend
        // on scrolling: 49 + 16 = 65 advances for 16 hex values.
        return CharactersLeft() + scrollX_ - TextLeft() + advance * static_cast<qreal>(perRow);
    }
    return advance * static_cast<qreal>(perRow * (ValueDigits() + 1));
}

std::size_t TByteEdit::ValuesThatFit(std::size_t digits) const {
    const qreal advance = MarginAdvance();
    qreal width = viewport()->width() - 2 * kMargin;
    width -= TextLeft() - kMargin;
    qreal perValue = advance * static_cast<qreal>(digits + 1);
    if (margins_.characters) {
        // Only the rest of the gap is a fixed cost; each value then takes its digits, a separator
        // and its character. With 2 digits, 66 advances give (66 - 1) / 4, so 16 values.
        width -= advance * static_cast<qreal>(kMarginGap - 1);
        perValue += advance;
    }
    const qreal fit = std::floor(width / perValue);
    // A view too narrow for one value, even with a negative width left, still gets one per row.
    return fit < 1 ? 1 : static_cast<std::size_t>(fit);
}

std::optional<std::size_t> TByteEdit::TopValue() const {
    if (!layout_.HasValueRows()) {
        return std::nullopt;
    }
    std::optional<TRow> row = RowAt(top_);
    // Rows without values are passed over, but no further than the full rows of the view.
    for (int i = 0; row && i < FullRows(); ++i, row = NextRow(*row)) {
        if (const auto values = layout_.ValuesOf(*row)) {
            return values->first;
        }
    }
    return std::nullopt;
}

void TByteEdit::ScrollToValue(std::size_t value) {
    const std::optional<TRow> row = layout_.RowOfValue(value);
    if (!row) {
        return;
    }
    const bool was = std::exchange(scrollingToValue_, true);
    SetTop(row->start);
    // Restores the former flag instead of clearing it, so a nested call leaves it set for the
    // outer one.
    scrollingToValue_ = was;
}

QString TByteEdit::OffsetText(const TTextRow& row) const {
    if (!layout_.HasValues() || !margins_.offsets) {
        return {};
    }
    const auto values = layout_.ValuesOf(row);
    if (!values) {
        return {};
    }
    if (margins_.hexOffsets) {
        // The prefix stays outside toUpper, so 31 gives 0x0000001F with a small x.
        return QStringLiteral("0x") +
               QStringLiteral("%1")
                   .arg(values->first, static_cast<int>(kMinOffsetDigits), 16, QLatin1Char('0'))
                   .toUpper();
    }
    return QString::number(values->first);
}

QString TByteEdit::CharactersText(const TTextRow& row) const {
    if (!layout_.HasValueRows() || !margins_.characters) {
        return {};
    }
    QString shown;
    for (const std::optional<unsigned char> byte : layout_.BytesOf(row)) {
        shown.append(QLatin1Char(Shown(byte)));
    }
    return shown;
}

void TByteEdit::PaintRowMargins(QPainter& painter, const TRow& row, int rowTop,
                                bool showSelection) const {
    // Characters need rows of values, while offsets need only values, so offsets can be painted
    // alone.
    const bool characters = layout_.HasValueRows() && margins_.characters;
    if (!layout_.HasValues() || (!margins_.offsets && !characters)) {
        return;
    }
    const auto values = layout_.ValuesOf(row);
    if (!values) {
        return;
    }
    const QPalette& pal = palette();
    const qreal baseline = rowTop + ascent_;
    if (margins_.offsets) {
        painter.setPen(pal.color(QPalette::PlaceholderText));
        // Drawn without the sideways scroll, so the offsets stay in place while the characters
        // move.
        painter.drawText(QPointF(kMargin, baseline), OffsetText(row));
    }
    if (!characters) {
        return;
    }
    const std::size_t selFrom = SelStart();
    const std::size_t selTo = selFrom + SelLength();
    std::optional<QColor> soft; // made for a marked row only: it weighs colours
    const qreal advance = MarginAdvance();
    qreal x = CharactersLeft();
    auto highlighted = [&](std::size_t begin, std::size_t end) {
        // Half-open ranges that merely touch do not overlap: a highlight at 10 of length 2 marks a
        // cell of [11, 13) but not one of [12, 14).
        return std::any_of(highlights_.begin(), highlights_.end(), [&](const auto& range) {
            return range.first < end && range.first + range.second > begin;
        });
    };
    const auto& bytes = layout_.BytesOf(row);
    // Tested once for the whole row, so an unmarked row never looks up the text range of each
    // byte.
    const bool marked = (showSelection && selFrom < row.end && selTo > row.start) ||
                        std::any_of(highlights_.begin(), highlights_.end(), [&](const auto& range) {
                            return range.first < row.end && range.first + range.second > row.start;
                        });
    for (std::size_t k = 0; k < bytes.size(); ++k, x += advance) {
        if (x < TextLeft()) {
            continue; // scrolled under the offsets
        }
        const QRectF cell(x, rowTop, advance, RowHeight());
        QColor pen = pal.color(QPalette::Text);
        if (marked) {
            const auto [begin, end] = layout_.CharactersOf(row)[k];
            // The selection is tested first and so covers a highlight on the same cell.
            if (showSelection && selFrom < end && selTo > begin) {
                painter.fillRect(cell, pal.color(QPalette::Highlight));
                pen = pal.color(QPalette::HighlightedText);
            } else if (highlighted(begin, end)) {
                if (!soft) {
                    soft = ExtraHighlightColor();
                }
                painter.fillRect(cell, *soft);
            }
        }
        painter.setPen(pen);
        painter.drawText(QPointF(x, baseline), QString(QLatin1Char(Shown(bytes[k]))));
    }
}

// Empty means the point is not in the characters, whereas a row without values answers with its
// end.
std::optional<std::size_t> TByteEdit::PositionInCharacters(const TRow& row, QPointF point) const {
    if (!layout_.HasValueRows() || !margins_.characters || point.x() < CharactersLeft()) {
        return std::nullopt;
    }
    const auto values = layout_.ValuesOf(row);
    if (!values) {
        return row.end;
    }
    const qreal at = (point.x() - CharactersLeft()) / MarginAdvance();
    // The pair names the first and last value, both included, hence the plus 1.
    const std::size_t count = values->second - values->first + 1;
    const auto k = static_cast<std::size_t>(std::max<qreal>(0, std::floor(at)));
    if (k >= count) {
        return layout_.CharsOf(values->second).second;
    }
    const auto [begin, end] = layout_.CharsOf(values->first + k);
    // The nearer edge of the cell wins: 2.3 cells in gives the start of the third value, 2.7 its
    // end.
    return at - std::floor(at) < 0.5 ? begin : end;
}

} // namespace quorvel
