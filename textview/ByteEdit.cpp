#include "textview/ByteEdit.h"

#include "textview/ByteEditAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace quorvel {

namespace {

constexpr int kMargin = 4;                        // between the frame and the text
constexpr std::size_t kSpaceLookBack = 256;       // how far a stretch's cut looks for a space
constexpr std::size_t kMaxCachedStretches = 16;   // laid-out stretches kept
constexpr std::size_t kMaxX11Selection = 4 << 20; // larger selections are not offered
constexpr std::size_t npos = static_cast<std::size_t>(-1);

QClipboard* Clipboard() {
    return QGuiApplication::clipboard();
}

// A soft variant of the highlight colour, for highlights that are not the selection.
QColor SoftHighlight(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor high = palette.color(QPalette::Highlight);
    auto mix = [](int a, int b) { return (a * 2 + b) / 3; };
    return QColor(mix(base.red(), high.red()), mix(base.green(), high.green()),
                  mix(base.blue(), high.blue()));
}

} // namespace

TByteEdit::TByteEdit(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallByteEditAccessibility();
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &TByteEdit::OnScrollAction);
    verticalScrollBar()->installEventFilter(this); // the marker of an off-screen highlight
    FontChanged();
}

TByteEdit::~TByteEdit() = default;

// ---- What the main window uses ---------------------------------------------------------

std::string TByteEdit::Text() const {
    return doc_.Text();
}

bool TByteEdit::IsEmpty() const {
    return doc_.Size() == 0;
}

bool TByteEdit::HasSelection() const {
    return anchor_ != caret_;
}

void TByteEdit::SetText(std::string text) {
    doc_.SetText(std::move(text)); // on failure nothing has changed
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = caret_ = 0;
    top_ = 0;
    goalX_.reset();
    highlights_.clear();
    preedit_.clear();
    InvalidateLayout();
    UpdateScrollBar();
    viewport()->update();
    NotifyAccessibleTextWritten(this);
    emit TextWritten();
    CaretChanged(oldAnchor, oldCaret);
}

void TByteEdit::Clear() {
    SetText({});
}

void TByteEdit::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

std::size_t TByteEdit::SelStart() const {
    return std::min(anchor_, caret_);
}

void TByteEdit::SetSelStart(std::size_t position) {
    // As given, even between a CR and its LF: positions count both.
    const std::size_t pos = std::min(position, doc_.Size());
    SetCaretAndAnchor(pos, pos, false);
}

std::size_t TByteEdit::SelLength() const {
    return std::max(anchor_, caret_) - SelStart();
}

void TByteEdit::SetSelLength(std::size_t length) {
    const std::size_t start = SelStart();
    SetCaretAndAnchor(start, start + std::min(length, doc_.Size() - start), true);
}

std::string TByteEdit::SelText() const {
    return doc_.Store().Range(SelStart(), SelLength());
}

bool TByteEdit::CanUndo() const {
    return doc_.CanUndo();
}

bool TByteEdit::CanRedo() const {
    return doc_.CanRedo();
}

void TByteEdit::Undo() {
    if (doc_.CanUndo()) {
        try {
            AfterUndo(doc_.Undo());
        } catch (const std::bad_alloc&) {
            QApplication::beep(); // the text and the history are as they were
        }
    }
}

void TByteEdit::Redo() {
    if (doc_.CanRedo()) {
        try {
            AfterUndo(doc_.Redo());
        } catch (const std::bad_alloc&) {
            QApplication::beep();
        }
    }
}

void TByteEdit::AfterUndo(std::pair<std::size_t, std::size_t> range) {
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = caret_ = range.first + range.second;
    goalX_.reset();
    InvalidateLayout();
    UpdateScrollBar();
    EnsureVisible(caret_);
    // The exact change is not kept for the reader: tell it the text changed from here.
    NotifyAccessibleTextWritten(this);
    emit TextEdited();
    CaretChanged(oldAnchor, oldCaret);
}

void TByteEdit::CutToClipboard() {
    if (HasSelection()) {
        CopyToClipboard();
        ClearSelection();
    }
}

void TByteEdit::CopyToClipboard() {
    if (HasSelection()) {
        Clipboard()->setText(doc_.Shown(SelStart(), SelLength()));
    }
}

void TByteEdit::PasteFromClipboard() {
    const QString text = Clipboard()->text();
    if (!text.isEmpty()) {
        InsertFromUser(text);
    }
}

void TByteEdit::ClearSelection() {
    if (HasSelection()) {
        DeleteRange(SelStart(), SelStart() + SelLength());
    }
}

void TByteEdit::SelectAll() {
    SetCaretAndAnchor(0, doc_.Size(), false);
    UpdateX11Selection();
}

QRect TByteEdit::CaretRect() const {
    const QRectF r = CharacterRect(caret_);
    return QRect(static_cast<int>(std::floor(r.left())), static_cast<int>(r.top()), 1, RowHeight());
}

QColor TByteEdit::ExtraHighlightColor() const {
    return SoftHighlight(palette());
}

void TByteEdit::SetExtraHighlights(std::vector<std::pair<std::size_t, std::size_t>> ranges) {
    highlights_ = std::move(ranges);
    std::sort(highlights_.begin(), highlights_.end());
    viewport()->update();
    verticalScrollBar()->update();
}

std::optional<std::size_t> TByteEdit::OffScreenHighlight() const {
    if (highlights_.empty() || verticalScrollBar()->maximum() == 0) {
        return std::nullopt;
    }
    const auto& [start, length] = highlights_.front();
    const std::size_t end = start + length;
    if (end <= top_ || start >= shownEnd_) {
        return start;
    }
    return std::nullopt;
}

// The scroll bar paints itself first; a highlight off screen then gets a marker across
// the groove at its place in the text.
bool TByteEdit::eventFilter(QObject* watched, QEvent* event) {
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

// ---- Finer access ---------------------------------------------------------------------

void TByteEdit::SetSelection(std::size_t anchor, std::size_t caret) {
    SetCaretAndAnchor(Snap(anchor), Snap(caret), true);
}

void TByteEdit::ReplaceRange(std::size_t pos, std::size_t length, QStringView text) {
    pos = Snap(pos);
    const std::size_t end = Snap(pos + std::min(length, doc_.Size() - pos));
    Edit(pos, end - pos, TTextDocument::FromUser(text));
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
    const qreal x = kMargin + XOf(target, pos);
    qreal width = 0;
    if (pos < target.end) {
        width = advances_->Of(doc_.CharAt(pos));
    }
    return QRectF(x, kMargin + index * RowHeight(), width, RowHeight());
}

std::size_t TByteEdit::PositionAt(QPointF point) const {
    TRow row = RowAt(top_);
    const int index = static_cast<int>(std::floor((point.y() - kMargin) / RowHeight()));
    if (MoveRows(row, index) < std::abs(index)) {
        return index < 0 ? 0 : doc_.Size(); // above the first row or below the last
    }
    return PositionInRow(row, point.x() - kMargin);
}

std::pair<std::size_t, std::size_t> TByteEdit::RowBounds(std::size_t pos) const {
    const TRow row = RowAt(std::min(pos, doc_.Size()));
    return {row.start, row.end};
}

// ---- Layout ---------------------------------------------------------------------------

void TByteEdit::FontChanged() {
    advances_ = std::make_unique<TAdvances>(font());
    const QFontMetricsF metrics(font());
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    ascent_ = metrics.ascent();
    InvalidateLayout();
    UpdateScrollBar();
    viewport()->update();
}

void TByteEdit::InvalidateLayout() {
    stretches_.clear();
}

qreal TByteEdit::WrapWidth() const {
    return std::max<qreal>(1, viewport()->width() - 2 * kMargin);
}

int TByteEdit::FullRows() const {
    return std::max(1, (viewport()->height() - kMargin) / RowHeight());
}

// A line is wrapped in stretches of kStretchLength, each cut after the last space in
// the kSpaceLookBack bytes before its nominal end, so that a row can be found by laying
// out one stretch instead of the whole line.
std::pair<std::size_t, std::size_t> TByteEdit::StretchBounds(std::size_t pos) const {
    const ITextStore& store = doc_.Store();
    const std::size_t line = store.LineOf(pos);
    const std::size_t lineStart = store.LineStart(line);
    const std::size_t lineEnd = store.LineEnd(line);
    pos = std::min(pos, lineEnd);
    const std::size_t length = lineEnd - lineStart;
    if (length <= kStretchLength) {
        return {lineStart, lineEnd};
    }
    const std::size_t count = (length + kStretchLength - 1) / kStretchLength;
    auto cut = [&](std::size_t k) { // start of stretch k, 0 < k < count
        const std::size_t nominal = lineStart + k * kStretchLength;
        for (std::size_t back = 0; back < kSpaceLookBack; ++back) {
            if (store.At(nominal - 1 - back) == ' ') {
                return nominal - back;
            }
        }
        return nominal;
    };
    std::size_t k = std::min((pos - lineStart) / kStretchLength, count - 1);
    if (k + 1 < count && cut(k + 1) <= pos) {
        ++k;
    }
    const std::size_t start = k == 0 ? lineStart : cut(k);
    const std::size_t end = k + 1 < count ? cut(k + 1) : lineEnd;
    return {start, end};
}

const TByteEdit::TStretch& TByteEdit::StretchAt(std::size_t pos, qreal width) const {
    const auto [start, end] = StretchBounds(pos);
    for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
        if (it->start == start && it->end == end && it->width == width) {
            return *it;
        }
    }
    const ITextStore& store = doc_.Store();
    std::vector<TWideChar> wides = doc_.WidesIn(start, end);
    for (TWideChar& w : wides) {
        w.pos -= start;
    }
    std::vector<std::size_t> rows =
        WrapRows(store.Range(start, end - start), wides, *advances_, width);
    for (std::size_t& r : rows) {
        r += start;
    }
    const bool last = end == store.LineEnd(store.LineOf(end));
    if (stretches_.size() >= kMaxCachedStretches) {
        stretches_.erase(stretches_.begin());
    }
    stretches_.push_back({start, end, last, width, std::move(rows)});
    return stretches_.back();
}

TByteEdit::TRow TByteEdit::RowAt(std::size_t pos, qreal width) const {
    pos = std::min(pos, doc_.Size());
    const TStretch& s = StretchAt(pos, width);
    const std::size_t at = std::min(std::max(pos, s.start), s.end);
    const auto it = std::upper_bound(s.rows.begin(), s.rows.end(), at) - 1;
    TRow row;
    row.start = *it;
    if (it + 1 != s.rows.end()) {
        row.end = row.next = *(it + 1);
    } else {
        row.end = s.end;
        if (!s.lastOfLine) {
            row.next = s.end;
        } else {
            const std::size_t brk = doc_.BreakLength(s.end);
            row.next = brk == 0 ? npos : s.end + brk;
        }
    }
    return row;
}

std::optional<TByteEdit::TRow> TByteEdit::NextRow(const TRow& row, qreal width) const {
    if (row.next == npos) {
        return std::nullopt;
    }
    return RowAt(row.next, width);
}

std::optional<TByteEdit::TRow> TByteEdit::PrevRow(const TRow& row) const {
    if (row.start == 0) {
        return std::nullopt;
    }
    return RowAt(row.start - 1);
}

int TByteEdit::MoveRows(TRow& row, int rows) const {
    int moved = 0;
    for (; moved < std::abs(rows); ++moved) {
        const std::optional<TRow> next = rows > 0 ? NextRow(row) : PrevRow(row);
        if (!next) {
            break;
        }
        row = *next;
    }
    return moved;
}

qreal TByteEdit::XOf(const TRow& row, std::size_t pos) const {
    pos = std::min(std::max(pos, row.start), row.end);
    qreal x = 0;
    for (std::size_t i = row.start; i < pos; ++i) {
        x += advances_->Of(doc_.CharAt(i));
    }
    return x;
}

std::size_t TByteEdit::PositionInRow(const TRow& row, qreal x) const {
    qreal left = 0;
    for (std::size_t i = row.start; i < row.end; ++i) {
        const qreal advance = advances_->Of(doc_.CharAt(i));
        if (x < left + advance / 2) {
            return i;
        }
        left += advance;
    }
    // Past the end of a wrapped row: before its last space, so that the caret stays on it.
    if (row.next == row.end && row.end > row.start && doc_.Store().At(row.end - 1) == ' ') {
        return row.end - 1;
    }
    return row.end;
}

// ---- Scrolling ------------------------------------------------------------------------

void TByteEdit::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // Signals stay on: the scroll area shows and hides the bar by them.
    const bool wasSyncing = std::exchange(syncingBar_, true);
    // Does the text fit without a scroll bar? Lay out at most one page to know.
    const qreal fullWidth = std::max<qreal>(1, contentsRect().width() - 2 * kMargin);
    int rows = 0;
    bool fits = true;
    for (std::optional<TRow> row = RowAt(0, fullWidth); row; row = NextRow(*row, fullWidth)) {
        if (++rows > FullRows()) {
            fits = false;
            break;
        }
    }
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
    top_ = RowAt(position).start;
    ClampTop();
    viewport()->update();
}

void TByteEdit::ScrollRows(int rows) {
    TRow row = RowAt(top_);
    MoveRows(row, rows);
    SetTop(row.start);
}

void TByteEdit::scrollContentsBy(int /*dx*/, int /*dy*/) {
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

// ---- Caret and selection --------------------------------------------------------------

std::size_t TByteEdit::Snap(std::size_t pos) const {
    pos = std::min(pos, doc_.Size());
    if (pos > 0 && doc_.BreakLength(pos - 1) == 2) {
        return pos - 1;
    }
    return pos;
}

bool TByteEdit::IsWordChar(std::size_t pos) const {
    if (pos >= doc_.Size()) {
        return false;
    }
    const char32_t c = doc_.CharAt(pos);
    return c > 255 || c == '_' || QChar(static_cast<char16_t>(c)).isLetterOrNumber();
}

std::size_t TByteEdit::NextWord(std::size_t pos) const {
    const std::size_t size = doc_.Size();
    while (pos < size && IsWordChar(pos)) {
        ++pos;
    }
    while (pos < size && !IsWordChar(pos)) {
        ++pos;
    }
    return pos;
}

std::size_t TByteEdit::PrevWord(std::size_t pos) const {
    while (pos > 0 && !IsWordChar(pos - 1)) {
        --pos;
    }
    while (pos > 0 && IsWordChar(pos - 1)) {
        --pos;
    }
    return pos;
}

std::pair<std::size_t, std::size_t> TByteEdit::WordAt(std::size_t pos) const {
    if (!IsWordChar(pos)) {
        if (pos > 0 && IsWordChar(pos - 1)) {
            --pos;
        } else {
            return {pos, doc_.NextChar(pos)};
        }
    }
    std::size_t start = pos;
    std::size_t end = pos;
    while (start > 0 && IsWordChar(start - 1)) {
        --start;
    }
    while (end < doc_.Size() && IsWordChar(end)) {
        ++end;
    }
    return {start, end};
}

std::pair<std::size_t, std::size_t> TByteEdit::LineAt(std::size_t pos) const {
    const ITextStore& store = doc_.Store();
    const std::size_t line = store.LineOf(pos);
    return {store.LineStart(line), store.LineEnd(line)};
}

void TByteEdit::MoveCaret(std::size_t pos, bool extend, bool keepGoalX) {
    if (!keepGoalX) {
        goalX_.reset();
    }
    SetCaretAndAnchor(extend ? anchor_ : pos, pos, true);
}

void TByteEdit::SetCaretAndAnchor(std::size_t anchor, std::size_t caret, bool scroll) {
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = std::min(anchor, doc_.Size());
    caret_ = std::min(caret, doc_.Size());
    if (scroll) {
        EnsureVisible(caret_);
    }
    CaretChanged(oldAnchor, oldCaret);
}

void TByteEdit::CaretChanged(std::size_t oldAnchor, std::size_t oldCaret) {
    RestartBlink();
    viewport()->update();
    const bool selectionMoved = (oldAnchor != oldCaret || anchor_ != caret_) &&
                                (std::min(oldAnchor, oldCaret) != SelStart() ||
                                 std::max(oldAnchor, oldCaret) != SelStart() + SelLength());
    if (oldCaret != caret_ || selectionMoved) {
        NotifyAccessibleCaret(this, selectionMoved);
    }
    if (selectionMoved) {
        emit selectionChanged();
    }
    if (oldCaret != caret_) {
        emit caretMoved(caret_);
    }
}

void TByteEdit::RestartBlink() {
    caretShown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        blinkTimer_.start(flash / 2, this);
    } else {
        blinkTimer_.stop();
    }
}

void TByteEdit::UpdateX11Selection() {
    QClipboard* clipboard = Clipboard();
    if (clipboard->supportsSelection() && HasSelection() && SelLength() <= kMaxX11Selection) {
        clipboard->setText(doc_.Shown(SelStart(), SelLength()), QClipboard::Selection);
    }
}

void TByteEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == scrollTimer_.timerId()) {
        AutoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TByteEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TByteEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    viewport()->update();
}

void TByteEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FontChanged();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        viewport()->update();
    }
}

// ---- Editing --------------------------------------------------------------------------

void TByteEdit::Edit(std::size_t pos, std::size_t length, const TTextPiece& piece,
                     TTextDocument::TEditKind kind) {
    const bool reader = QAccessible::isActive();
    const QString removed = reader ? doc_.Shown(pos, length) : QString();
    try {
        doc_.Edit(pos, length, piece, kind);
    } catch (const std::bad_alloc&) {
        QApplication::beep(); // the text is as it was
        return;
    }
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = caret_ = pos + piece.bytes.size();
    goalX_.reset();
    InvalidateLayout();
    UpdateScrollBar();
    EnsureVisible(caret_);
    if (reader) {
        NotifyAccessibleTextChange(this, pos, removed, doc_.Shown(pos, piece.bytes.size()));
    }
    emit TextEdited();
    CaretChanged(oldAnchor, oldCaret);
}

void TByteEdit::InsertFromUser(QStringView text, TTextDocument::TEditKind kind) {
    Edit(SelStart(), SelLength(), TTextDocument::FromUser(text), kind);
}

void TByteEdit::DeleteRange(std::size_t from, std::size_t to) {
    if (to > from) {
        Edit(from, to - from, {});
    }
}

// On X11 one press of the Menu key brings both a context menu event and the key press
// (in that order, or the press alone when the event was not sent): the first one opens
// the menu at the caret, the other is dropped.
void TByteEdit::RequestContextMenuFromKeyboard() {
    if (keyboardMenuRequested_) {
        return;
    }
    keyboardMenuRequested_ = true;
    QTimer::singleShot(0, this, [this] { keyboardMenuRequested_ = false; });
    RequestContextMenu(CaretRect().center());
}

// A context menu event, on the widget or its viewport: at the caret when it comes from
// the keyboard, else at `viewportPos`, where the mouse was.
void TByteEdit::OpenContextMenu(const QContextMenuEvent* event, QPoint viewportPos) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        RequestContextMenuFromKeyboard();
    } else {
        RequestContextMenu(viewportPos);
    }
}

void TByteEdit::RequestContextMenu(QPoint pos) {
    emit customContextMenuRequested(pos);
}

bool TByteEdit::IsOwnShortcut(QKeyEvent* event) const {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods & Qt::AltModifier) {
        return false;
    }
    if (mods & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A:
        case Qt::Key_C:
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Y:
        case Qt::Key_Z:
        case Qt::Key_Insert:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return true;
        default:
            return false;
        }
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F;
}

bool TByteEdit::HandleKey(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool alt = (mods & Qt::AltModifier) != 0;
    const std::size_t size = doc_.Size();

    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        RequestContextMenuFromKeyboard();
        return true;
    }
    if (ctrl && !alt) {
        switch (key) {
        case Qt::Key_A:
            SelectAll();
            return true;
        case Qt::Key_C:
        case Qt::Key_Insert:
            CopyToClipboard();
            return true;
        case Qt::Key_X:
            CutToClipboard();
            return true;
        case Qt::Key_V:
            PasteFromClipboard();
            return true;
        case Qt::Key_Z:
            if (shift) {
                Redo();
            } else {
                Undo();
            }
            return true;
        case Qt::Key_Y:
            Redo();
            return true;
        case Qt::Key_Backspace:
            if (HasSelection()) {
                ClearSelection();
            } else {
                DeleteRange(PrevWord(caret_), caret_);
            }
            return true;
        case Qt::Key_Delete:
            if (HasSelection()) {
                ClearSelection();
            } else {
                DeleteRange(caret_, NextWord(caret_));
            }
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool right = key == Qt::Key_Right;
        if (!shift && !ctrl && HasSelection()) {
            MoveCaret(right ? SelStart() + SelLength() : SelStart(), false);
        } else if (ctrl) {
            MoveCaret(right ? NextWord(caret_) : PrevWord(caret_), shift);
        } else {
            MoveCaret(right ? doc_.NextChar(caret_) : doc_.PrevChar(caret_), shift);
        }
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const TRow row = RowAt(caret_);
        if (!goalX_) {
            goalX_ = XOf(row, caret_);
        }
        const bool down = key == Qt::Key_Down || key == Qt::Key_PageDown;
        const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        const int count = page ? std::max(1, FullRows() - 1) : 1;
        TRow target = row;
        const int moved = MoveRows(target, down ? count : -count);
        std::size_t pos = PositionInRow(target, *goalX_);
        if (moved < count) {
            pos = down ? size : 0; // ran out of rows: to the end or the start
        }
        if (page) {
            ScrollRows(down ? moved : -moved);
        }
        MoveCaret(pos, shift, true);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool end = key == Qt::Key_End;
        if (ctrl) {
            MoveCaret(end ? size : 0, shift);
        } else {
            const TRow row = RowAt(caret_);
            std::size_t pos = end ? row.end : row.start;
            if (end && row.next == row.end && row.end > row.start) {
                pos = row.end - 1; // a wrapped row: stay on it
            }
            MoveCaret(pos, shift);
        }
        return true;
    }
    case Qt::Key_Backspace:
        if (HasSelection()) {
            ClearSelection();
        } else {
            DeleteRange(doc_.PrevChar(caret_), caret_);
        }
        return true;
    case Qt::Key_Delete:
        if (shift) {
            CutToClipboard();
        } else if (HasSelection()) {
            ClearSelection();
        } else {
            DeleteRange(caret_, doc_.NextChar(caret_));
        }
        return true;
    case Qt::Key_Insert:
        if (shift) {
            PasteFromClipboard();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        InsertFromUser(u"\r\n");
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty() || (ctrl && !alt)) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false; // Tab, Escape and other control keys are never typed
        }
    }
    InsertFromUser(text, TTextDocument::TEditKind::Typing);
    return true;
}

void TByteEdit::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event)) {
        event->accept();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool TByteEdit::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (IsOwnShortcut(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::ContextMenu: {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        OpenContextMenu(menu, viewport()->mapFrom(this, menu->pos()));
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

bool TByteEdit::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        const auto* menu = static_cast<QContextMenuEvent*>(event);
        OpenContextMenu(menu, menu->pos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TByteEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->replacementLength() > 0) {
        const auto from = static_cast<qsizetype>(caret_) + event->replacementStart();
        const std::size_t start = static_cast<std::size_t>(
            std::clamp<qsizetype>(from, 0, static_cast<qsizetype>(doc_.Size())));
        const std::size_t end =
            std::min(doc_.Size(), start + static_cast<std::size_t>(event->replacementLength()));
        SetCaretAndAnchor(start, end, false);
    }
    if (!event->commitString().isEmpty()) {
        InsertFromUser(event->commitString(), TTextDocument::TEditKind::Typing);
    } else if (event->replacementLength() > 0) {
        ClearSelection();
    }
    preedit_ = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TByteEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    const TRow row = RowAt(caret_);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRect(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret_ - row.start);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(anchor_, row.start, row.end) - row.start);
    case Qt::ImSurroundingText:
        return doc_.Shown(row.start, row.end - row.start);
    case Qt::ImCurrentSelection:
        return SelLength() <= kMaxX11Selection ? doc_.Shown(SelStart(), SelLength()) : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Painting -------------------------------------------------------------------------

void TByteEdit::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    QFont plain = font();
    plain.setKerning(false);
    painter.setFont(plain);
    const QPalette& pal = palette();
    const bool focused = hasFocus();
    const std::size_t selFrom = SelStart();
    const std::size_t selTo = SelStart() + SelLength();
    const bool showSelection = focused && selTo > selFrom;
    const std::size_t caret = Snap(caret_); // between a CR and its LF: shown before the CR
    const QColor soft = ExtraHighlightColor();
    const qreal breakWidth = advances_->Byte(' ');
    const int bottom = event->rect().bottom();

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
        const TTextPiece piece = doc_.Piece(row->start, row->end - row->start);
        std::vector<qreal> xs(piece.bytes.size() + 1, kMargin);
        QString shown;
        shown.reserve(static_cast<qsizetype>(piece.bytes.size()));
        auto wide = piece.wides.begin();
        for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
            qreal advance;
            if (wide != piece.wides.end() && wide->pos == i) {
                advance = advances_->Wide(wide->code);
                shown.append(QString::fromUcs4(&wide->code, 1));
                ++wide;
            } else {
                const auto b = static_cast<unsigned char>(piece.bytes[i]);
                advance = advances_->Byte(b);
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
        const QPointF origin(kMargin, rowTop + ascent_);
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(origin, shown);
        if (selected.width() > 0) {
            painter.save();
            painter.setClipRect(selected);
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(origin, shown);
            painter.restore();
        }
        const bool caretHere =
            caret >= row->start && caret <= row->end &&
            (caret < row->end || row->next != row->end || row->end == row->start);
        if (focused && caretHere) {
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

// ---- Mouse ----------------------------------------------------------------------------

void TByteEdit::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::size_t pos = PositionAt(point);
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = Clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                SetCaretAndAnchor(pos, pos, false);
                InsertFromUser(text);
            }
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressPos_ = point;
    lastMousePos_ = point;
    const bool triple =
        lastDoubleClick_ >= 0 &&
        QDateTime::currentMSecsSinceEpoch() - lastDoubleClick_ <
            QApplication::doubleClickInterval() &&
        (point - doubleClickPos_).manhattanLength() < QApplication::startDragDistance();
    lastDoubleClick_ = -1;
    if (triple) {
        selectOrigin_ = LineAt(pos);
        selectUnit_ = TSelectUnit::Line;
        mouseSelecting_ = true;
        SetCaretAndAnchor(selectOrigin_.first, selectOrigin_.second, true);
        return;
    }
    if (HasSelection() && pos >= SelStart() && pos < SelStart() + SelLength() &&
        !(event->modifiers() & Qt::ShiftModifier)) {
        dragCandidate_ = true; // a drag of the selection may start
        return;
    }
    selectUnit_ = TSelectUnit::Char;
    mouseSelecting_ = true;
    goalX_.reset();
    SetCaretAndAnchor((event->modifiers() & Qt::ShiftModifier) ? anchor_ : pos, pos, true);
}

void TByteEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    lastDoubleClick_ = QDateTime::currentMSecsSinceEpoch();
    doubleClickPos_ = point;
    dragCandidate_ = false;
    selectOrigin_ = WordAt(PositionAt(point));
    selectUnit_ = TSelectUnit::Word;
    mouseSelecting_ = true;
    SetCaretAndAnchor(selectOrigin_.first, selectOrigin_.second, true);
}

void TByteEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    lastMousePos_ = point;
    if (dragCandidate_) {
        if ((point - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            dragCandidate_ = false;
            StartDrag();
        }
        return;
    }
    if (!mouseSelecting_) {
        return;
    }
    const QRect area = viewport()->rect();
    if (point.y() < area.top() || point.y() > area.bottom()) {
        if (!scrollTimer_.isActive()) {
            scrollTimer_.start(50, this);
        }
    } else {
        scrollTimer_.stop();
    }
    AutoScroll();
}

// Extends the selection to the mouse, scrolling a row when it is past the edge.
void TByteEdit::AutoScroll() {
    const QRect area = viewport()->rect();
    if (scrollTimer_.isActive()) {
        if (lastMousePos_.y() < area.top()) {
            ScrollRows(-1);
        } else if (lastMousePos_.y() > area.bottom()) {
            ScrollRows(1);
        }
    }
    QPoint point = lastMousePos_;
    point.setY(std::clamp(point.y(), area.top(), area.bottom()));
    std::size_t pos = PositionAt(point);
    if (lastMousePos_.y() > area.bottom() &&
        verticalScrollBar()->value() == verticalScrollBar()->maximum()) {
        pos = doc_.Size();
    }
    std::size_t anchor = anchor_;
    if (selectUnit_ != TSelectUnit::Char) {
        const std::pair<std::size_t, std::size_t> unit =
            selectUnit_ == TSelectUnit::Word ? WordAt(pos) : LineAt(pos);
        if (pos < selectOrigin_.first) {
            anchor = selectOrigin_.second;
            pos = unit.first;
        } else {
            anchor = selectOrigin_.first;
            pos = std::max(unit.second, selectOrigin_.second);
        }
    }
    SetCaretAndAnchor(anchor, pos, false);
}

void TByteEdit::mouseReleaseEvent(QMouseEvent* event) {
    scrollTimer_.stop();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (dragCandidate_) {
        // A click in the selection without a drag: put the caret there.
        dragCandidate_ = false;
        const std::size_t pos = PositionAt(event->position());
        SetCaretAndAnchor(pos, pos, false);
    }
    if (mouseSelecting_) {
        mouseSelecting_ = false;
        UpdateX11Selection();
    }
}

// ---- Drag and drop --------------------------------------------------------------------

void TByteEdit::StartDrag() {
    auto* mime = new QMimeData;
    mime->setText(doc_.Shown(SelStart(), SelLength()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // A drop on this view moves the text itself (see dropEvent); other views copy it.
    const QPointer<QDrag> running = drag;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (running) {
        running->deleteLater();
    }
}

bool TByteEdit::MoveSelection(std::size_t pos) {
    const std::size_t from = SelStart();
    const std::size_t to = from + SelLength();
    pos = Snap(pos);
    if (from == to || (pos >= from && pos <= to)) {
        return false;
    }
    // One edit, one undo step: the stretch from the selection to the drop becomes the
    // text between them followed (or preceded) by the selection, each as it was (a lone
    // CR or a wide character included).
    const bool forward = pos > to;
    const std::size_t low = forward ? from : pos;
    const std::size_t high = forward ? pos : to;
    TTextPiece moved = doc_.Piece(from, to - from);
    TTextPiece between = forward ? doc_.Piece(to, pos - to) : doc_.Piece(pos, from - pos);
    TTextPiece& first = forward ? between : moved;
    const TTextPiece& second = forward ? moved : between;
    first.Append(second);
    const std::size_t movedAt = forward ? low + (pos - to) : low;
    Edit(low, high - low, first);
    SetCaretAndAnchor(movedAt, movedAt + (to - from), true);
    return true;
}

QByteArray TByteEdit::FirstLocalFile(const QMimeData* source) {
    if (source == nullptr || !source->hasUrls()) {
        return {};
    }
    for (const QUrl& url : source->urls()) {
        if (url.isLocalFile()) {
            // The path's bytes as the URL carries them, even when they are not UTF-8.
            return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        }
    }
    return {};
}

void TByteEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!FirstLocalFile(event->mimeData()).isEmpty() || event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TByteEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!FirstLocalFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    dropCaret_ = PositionAt(event->position());
    viewport()->update();
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void TByteEdit::dragLeaveEvent(QDragLeaveEvent* event) {
    dropCaret_.reset();
    viewport()->update();
    event->accept();
}

void TByteEdit::dropEvent(QDropEvent* event) {
    dropCaret_.reset();
    viewport()->update();
    const QByteArray path = FirstLocalFile(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        // Signalled once the drop has ended: the import it starts shows dialogs, and the
        // drag source waits for the drop's answer.
        QTimer::singleShot(0, this, [this, path] { emit FileDropped(path); });
        return;
    }
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    std::size_t pos = Snap(PositionAt(event->position()));
    if (event->source() == this && HasSelection()) {
        if (!MoveSelection(pos)) {
            event->ignore(); // dropped on itself
            return;
        }
        event->setDropAction(Qt::CopyAction); // the source has nothing left to do
        event->accept();
    } else {
        SetCaretAndAnchor(pos, pos, false);
        InsertFromUser(event->mimeData()->text());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    setFocus(Qt::MouseFocusReason);
}

} // namespace quorvel
