// The view side of TByteEdit: geometry, scrolling, painting and the scroll bar's marker.
#include "textview/ByteEdit.h"
#include "textview/ColourContrast.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quorvel {

namespace {

constexpr std::size_t npos = TTextRow::npos;

constexpr double kMinContrastWithBase = 1.5; // the highlight against the background
constexpr double kMinContrastWithText = 4.5; // the text on the highlight

// How well `colour` does as the soft highlight: 1 or more when it stands out from the
// base and keeps the text readable.
double Fitness(const QColor& colour, const QColor& base, const QColor& text) {
    return std::min(ContrastRatio(colour, base) / kMinContrastWithBase,
                    ContrastRatio(colour, text) / kMinContrastWithText);
}

// A soft variant of the highlight colour, for highlights that are not the selection: a
// third of the way from the base to the highlight, made lighter or darker, as little as
// it takes, where that does not stand out from the base or leaves the text hard to
// read (dark palettes).
QColor SoftHighlight(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor high = palette.color(QPalette::Highlight);
    const QColor text = palette.color(QPalette::Text);
    auto mix = [](int a, int b) { return (a * 2 + b) / 3; };
    const QColor soft(mix(base.red(), high.red()), mix(base.green(), high.green()),
                      mix(base.blue(), high.blue()));
    if (Fitness(soft, base, text) >= 1) {
        return soft;
    }
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    soft.getHslF(&hue, &saturation, &lightness);
    QColor best = soft;
    double bestFitness = Fitness(soft, base, text);
    constexpr int kSteps = 1000;
    for (int step = 1; step <= kSteps; ++step) {
        for (const int sign : {1, -1}) {
            const float l = lightness + static_cast<float>(sign * step) / kSteps;
            if (l < 0 || l > 1) {
                continue;
            }
            // In whole 8-bit steps, as it is painted.
            const QColor candidate(QColor::fromHslF(hue, saturation, l).rgb());
            const double fitness = Fitness(candidate, base, text);
            if (fitness >= 1) {
                return candidate;
            }
            if (fitness > bestFitness) {
                best = candidate;
                bestFitness = fitness;
            }
        }
    }
    return best; // no colour does both: the one that comes nearest
}

} // namespace

QColor TByteEdit::ExtraHighlightColor() const {
    return SoftHighlight(palette());
}

QRectF TByteEdit::CharacterRect(std::size_t pos) const {
    pos = std::min(pos, doc_.Size());
    const TRow target = RowAt(pos);
    // Where the row stands relative to the top row, counted over the rows on screen.
    int index = 0;
    if (target.start < top_) {
        index = -1;
    } else {
        std::optional<TRow> row = RowAt(top_);
        const int limit = FullRows() + 2;
        while (row && row->start != target.start && index < limit) {
            row = NextRow(*row);
            ++index;
        }
    }
    const qreal x = TextLeft() - scrollX_ + layout_.XOf(target, pos);
    qreal width = 0;
    if (pos < target.end) {
        width = layout_.Advances().Of(doc_.CharAt(pos));
    }
    return QRectF(x, kMargin + index * RowHeight(), width, RowHeight());
}

std::size_t TByteEdit::PositionAt(QPointF point) const {
    TRow row = RowAt(top_);
    const int index = static_cast<int>(std::floor((point.y() - kMargin) / RowHeight()));
    if (MoveRows(row, index) < std::abs(index)) {
        return index < 0 ? 0 : doc_.Size(); // above the first row or below the last
    }
    if (const std::optional<std::size_t> pos = PositionInCharacters(row, point)) {
        return *pos;
    }
    return layout_.PositionInRow(row, point.x() - TextLeft() + scrollX_);
}

std::pair<std::size_t, std::size_t> TByteEdit::RowBounds(std::size_t pos) const {
    const TRow row = RowAt(std::min(pos, doc_.Size()));
    return {row.start, row.end};
}

// ---- Layout ---------------------------------------------------------------------------

void TByteEdit::FontChanged() {
    layout_.SetAdvances(std::make_unique<TAdvances>(font()));
    const QFontMetricsF metrics(font());
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    ascent_ = metrics.ascent();
    InvalidateLayout();
    UpdateScrollBar();
    viewport()->update();
}

qreal TByteEdit::WrapWidth() const {
    return std::max<qreal>(1, viewport()->width() - kMargin - TextLeft());
}

int TByteEdit::FullRows() const {
    return std::max(1, (viewport()->height() - kMargin) / RowHeight());
}

// ---- Scrolling ------------------------------------------------------------------------

void TByteEdit::UpdateScrollBar() {
    barStale_ = false;
    QScrollBar* bar = verticalScrollBar();
    // Signals stay on: the scroll area shows and hides the bar by them.
    const bool wasSyncing = std::exchange(syncingBar_, true);
    // Does the text fit without a scroll bar? Lay out at most one page to know.
    const qreal fullWidth = std::max<qreal>(1, contentsRect().width() - kMargin - TextLeft());
    int rows = 0;
    bool fits = true;
    for (std::optional<TRow> row = layout_.RowAt(0, fullWidth); row;
         row = layout_.NextRow(*row, fullWidth)) {
        if (++rows > FullRows()) {
            fits = false;
            break;
        }
    }
    UpdateSideBar();
    if (fits) {
        top_ = 0;
        bar->setRange(0, 0);
        syncingBar_ = wasSyncing;
        return;
    }
    const std::size_t size = doc_.Size();
    scrollUnit_ = size / static_cast<std::size_t>(INT_MAX) + 1;
    // The bar counts positions: dragging it lands on the row that holds the position.
    std::size_t pageChars = 0;
    std::optional<TRow> row = RowAt(top_);
    for (int i = 0; i < FullRows() && row; ++i) {
        pageChars = (row->next == npos ? size : row->next) - top_;
        row = NextRow(*row);
    }
    bar->setRange(0, static_cast<int>(size / scrollUnit_));
    bar->setPageStep(std::max(1, static_cast<int>(pageChars / scrollUnit_)));
    bar->setSingleStep(std::max(1, static_cast<int>(pageChars / scrollUnit_) / FullRows()));
    ClampTop();
    syncingBar_ = wasSyncing;
}

void TByteEdit::UpdateSideBar() {
    QScrollBar* side = horizontalScrollBar();
    const qreal shown = viewport()->width() - TextLeft() - kMargin;
    const qreal width = layout_.HasValueRows() ? RowsWidth() : 0;
    const int excess = std::max(0, static_cast<int>(std::ceil(width - shown)));
    side->setRange(0, excess);
    side->setPageStep(std::max(1, static_cast<int>(shown)));
    side->setSingleStep(std::max(1, static_cast<int>(MarginAdvance())));
    scrollX_ = side->value();
}

void TByteEdit::ClampTop() {
    QScrollBar* bar = verticalScrollBar();
    const bool wasSyncing = std::exchange(syncingBar_, true);
    if (bar->maximum() == 0) {
        top_ = 0;
    } else {
        TRow row = RowAt(top_);
        TRow last = row;
        const int below = MoveRows(last, FullRows() - 1);
        // Nothing below the last row: pull the rows down to fill the page.
        MoveRows(row, -(FullRows() - 1 - below));
        top_ = row.start;
    }
    bar->setValue(static_cast<int>(top_ / scrollUnit_));
    syncingBar_ = wasSyncing;
}

void TByteEdit::SetTop(std::size_t position) {
    const std::size_t before = top_;
    top_ = RowAt(position).start;
    ClampTop();
    viewport()->update();
    if (top_ != before && !scrollingToValue_) {
        emit topMoved();
    }
}

void TByteEdit::ScrollRows(int rows) {
    TRow row = RowAt(top_);
    MoveRows(row, rows);
    SetTop(row.start);
}

void TByteEdit::scrollContentsBy(int dx, int /*dy*/) {
    if (dx != 0) {
        scrollX_ = horizontalScrollBar()->value();
        viewport()->update();
    }
    if (syncingBar_) {
        return; // our own setting of the bar
    }
    // The user moved the bar: its value is a position.
    const std::size_t wanted = static_cast<std::size_t>(verticalScrollBar()->value()) * scrollUnit_;
    if (wanted / scrollUnit_ != top_ / scrollUnit_) {
        SetTop(wanted);
    }
}

void TByteEdit::OnScrollAction(int action) {
    int rows = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        rows = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        rows = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        rows = std::max(1, FullRows() - 1);
        break;
    case QAbstractSlider::SliderPageStepSub:
        rows = -std::max(1, FullRows() - 1);
        break;
    default:
        return;
    }
    ScrollRows(rows);
    verticalScrollBar()->setSliderPosition(static_cast<int>(top_ / scrollUnit_));
}

void TByteEdit::EnsureVisible(std::size_t pos) {
    EnsureVisibleVertically(pos);
    if (horizontalScrollBar()->maximum() > 0) {
        // Sideways: the character at `pos` between the offsets and the right edge.
        const qreal x = layout_.XOf(RowAt(pos), pos);
        const qreal shown = viewport()->width() - TextLeft() - kMargin;
        const qreal advance = MarginAdvance();
        QScrollBar* side = horizontalScrollBar();
        if (x < scrollX_) {
            side->setValue(static_cast<int>(std::floor(x)));
        } else if (x + advance > scrollX_ + shown) {
            side->setValue(static_cast<int>(std::ceil(x + advance - shown)));
        }
    }
}

void TByteEdit::EnsureVisibleVertically(std::size_t pos) {
    const TRow target = RowAt(pos);
    if (target.start < top_) {
        SetTop(target.start);
        return;
    }
    std::optional<TRow> row = RowAt(top_);
    for (int i = 0; i < FullRows() && row; ++i) {
        if (row->start == target.start) {
            return;
        }
        row = NextRow(*row);
    }
    // Below the page: show it on the last full row.
    TRow top = target;
    MoveRows(top, -(FullRows() - 1));
    SetTop(top.start);
}

void TByteEdit::wheelEvent(QWheelEvent* event) {
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        ScrollRows(-steps * QApplication::wheelScrollLines());
    }
    event->accept();
}

void TByteEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    InvalidateLayout();
    UpdateScrollBar();
}

// The scroll bar paints itself first; a highlight off screen then gets a marker across
// the groove at its place in the text.
bool TByteEdit::HandleFilter(QObject* watched, QEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (watched != bar || event->type() != QEvent::Paint) {
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    const std::optional<std::size_t> marked = OffScreenHighlight();
    if (!marked) {
        return false;
    }
    static_cast<QObject*>(bar)->event(event);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarGroove, bar);
    const double fraction =
        static_cast<double>(*marked) / static_cast<double>(std::max<std::size_t>(1, doc_.Size()));
    const int y = groove.top() + static_cast<int>(fraction * (groove.height() - kMarkerHeight));
    QPainter painter(bar);
    const QRect marker(groove.left() + 1, y, groove.width() - 2, kMarkerHeight);
    painter.fillRect(marker, palette().color(QPalette::Highlight));
    return true;
}

// ---- Painting -------------------------------------------------------------------------

void TByteEdit::paintEvent(QPaintEvent* event) {
    if (std::exchange(barStale_, false)) {
        try {
            UpdateScrollBar();
        } catch (const std::bad_alloc&) {
            barStale_ = true;
        }
    }
    QPainter painter(viewport());
    QFont plain = font();
    plain.setKerning(false);
    painter.setFont(plain);
    const QPalette& pal = palette();
    const bool focused = hasFocus();
    const std::size_t selFrom = SelStart();
    const std::size_t selTo = SelStart() + SelLength();
    const bool showSelection = focused && selTo > selFrom;
    // Between a CR and its LF the caret is shown before the CR.
    const std::size_t caret = doc_.Snap(CaretPosition());
    const QColor soft = ExtraHighlightColor();
    const qreal breakWidth = layout_.Advances().Byte(' ');
    const int bottom = event->rect().bottom();
    const qreal textLeft = TextLeft();
    const bool characters = layout_.HasValueRows() && margins_.characters;
    const qreal charactersLeft = CharactersLeft();
    const qreal marginAdvance = MarginAdvance();

    int y = kMargin;
    shownEnd_ = top_;
    for (std::optional<TRow> row = RowAt(top_); row && y <= bottom; row = NextRow(*row)) {
        const int rowTop = y;
        y += RowHeight();
        if (y <= viewport()->height()) {
            shownEnd_ = row->next == npos ? doc_.Size() : row->next;
        }
        if (y < event->rect().top()) {
            continue;
        }
        // The x of each position of the row, and what is drawn for it.
        const TEditText piece = doc_.Chars(row->start, row->end - row->start);
        // Rows wider than the view scroll sideways under the offsets. (The painter's state
        // is saved only where a clip is set: a save for each row cost a tenth of a page's
        // painting.)
        const bool sideways = scrollX_ > 0;
        if (sideways) {
            painter.save();
            painter.setClipRect(
                QRectF(textLeft, rowTop, viewport()->width() - textLeft, RowHeight()));
        }
        std::vector<qreal> xs(piece.bytes.size() + 1, textLeft - scrollX_);
        QString shown;
        shown.reserve(static_cast<qsizetype>(piece.bytes.size()));
        auto wide = piece.wides.begin();
        for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
            qreal advance;
            if (wide != piece.wides.end() && wide->pos == i) {
                advance = layout_.Advances().Wide(wide->code);
                shown.append(QString::fromUcs4(&wide->code, 1));
                ++wide;
            } else {
                const auto b = static_cast<unsigned char>(piece.bytes[i]);
                advance = layout_.Advances().Byte(b);
                shown.append(ShownByte(b));
            }
            xs[i + 1] = xs[i] + advance;
        }
        const bool endsLine = row->next != row->end && row->next != npos;
        auto xAt = [&](std::size_t pos) { return xs[std::min(pos, row->end) - row->start]; };
        auto fill = [&](std::size_t from, std::size_t to, const QColor& colour) -> QRectF {
            from = std::max(from, row->start);
            qreal right = xAt(to);
            if (endsLine && to > row->end) {
                right += breakWidth; // the line break is part of the range
            }
            const QRectF area(xAt(from), rowTop, right - xAt(from), RowHeight());
            if (area.width() > 0) {
                painter.fillRect(area, colour);
            }
            return area;
        };
        // Extra highlights mark characters: spaces and line breaks inside them are left
        // unmarked.
        for (const auto& [start, length] : highlights_) {
            if (start >= row->next && row->next != npos) {
                break;
            }
            const std::size_t from = std::max(start, row->start);
            const std::size_t to = std::min(start + length, row->end);
            for (std::size_t run = from; run < to;) {
                if (IsSpaceOrBreak(piece.bytes[run - row->start])) {
                    ++run;
                    continue;
                }
                std::size_t runEnd = run;
                while (runEnd < to && !IsSpaceOrBreak(piece.bytes[runEnd - row->start])) {
                    ++runEnd;
                }
                fill(run, runEnd, soft);
                run = runEnd;
            }
        }
        QRectF selected;
        if (showSelection && selFrom < (row->next == npos ? row->end + 1 : row->next) &&
            selTo > row->start) {
            selected = fill(selFrom, selTo, pal.color(QPalette::Highlight));
        }
        const QPointF origin(textLeft - scrollX_, rowTop + ascent_);
        const bool narrowed = characters || selected.width() > 0;
        if (narrowed) {
            painter.save();
        }
        if (characters) {
            painter.setClipRect(QRectF(0, rowTop, charactersLeft - marginAdvance, RowHeight()),
                                Qt::IntersectClip);
        }
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(origin, shown);
        if (selected.width() > 0) {
            painter.setClipRect(selected, Qt::IntersectClip);
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(origin, shown);
        }
        if (narrowed) {
            painter.restore();
        }
        if (sideways) {
            painter.restore();
        }
        PaintRowMargins(painter, *row, rowTop, showSelection);
        const bool caretHere =
            caret >= row->start && caret <= row->end &&
            (caret < row->end || row->next != row->end || row->end == row->start);
        if (focused && caretHere && xAt(caret) >= textLeft - 1) {
            const qreal x = xAt(caret);
            if (!preedit_.isEmpty()) {
                const QRectF area(x, rowTop, QFontMetricsF(plain).horizontalAdvance(preedit_),
                                  RowHeight());
                painter.fillRect(area, pal.color(QPalette::Base));
                QFont under = plain;
                under.setUnderline(true);
                painter.setFont(under);
                painter.drawText(QPointF(x, rowTop + ascent_), preedit_);
                painter.setFont(plain);
            }
            if (caretShown_) {
                painter.fillRect(QRectF(std::floor(x), rowTop, 1, RowHeight()),
                                 pal.color(QPalette::Text));
            }
        }
        if (dropCaret_ && *dropCaret_ >= row->start && *dropCaret_ <= row->end) {
            painter.fillRect(QRectF(std::floor(xAt(*dropCaret_)), rowTop, 1, RowHeight()),
                             pal.color(QPalette::Text));
        }
    }
}

} // namespace quorvel
