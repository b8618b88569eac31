#include "textview/ByteEdit.h"

#include "textview/ByteEditAccessible.h"

#include "common/Failures.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace quorvel {

TByteEdit::TByteEdit(QWidget* parent)
    : QAbstractScrollArea(parent), layout_(doc_, std::make_unique<TAdvances>(1, 1)),
      controller_(new TEditController(*this)) {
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
    TPieceList pieces;
    if (!text.empty()) {
        pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(text))));
    }
    SetPieces(std::move(pieces));
}

void TByteEdit::SetPieces(TPieceList pieces) {
    const QString removed = AccessibleEventText(doc_, 0, doc_.Size());
    doc_.SetPieces(std::move(pieces)); // on failure nothing has changed
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = caret_ = 0;
    top_ = 0;
    goalX_.reset();
    highlights_.clear();
    preedit_.clear();
    Report([&] { emit TextWritten(); },
           [&] {
               UpdateScrollBar();
               viewport()->update();
           },
           [&] {
               NotifyAccessibleTextChange(this, 0, removed,
                                          AccessibleEventText(doc_, 0, doc_.Size()));
           },
           [&] { CaretChanged(oldAnchor, oldCaret); });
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
        UndoOrRedo(doc_.NextUndo(), [this] { return doc_.Undo(); });
    }
}

void TByteEdit::Redo() {
    if (doc_.CanRedo()) {
        UndoOrRedo(doc_.NextRedo(), [this] { return doc_.Redo(); });
    }
}

template <class Step> void TByteEdit::UndoOrRedo(TTextDocument::TChangeSpan change, Step step) {
    if (!TakesEdits()) {
        return;
    }
    const QString removed = AccessibleEventText(doc_, change.pos, change.removed);
    const std::pair<std::size_t, std::size_t> range = step(); // throws with nothing changed
    Changed(change.pos, removed, range.second);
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

// ---- Finer access ---------------------------------------------------------------------

void TByteEdit::SetSelection(std::size_t anchor, std::size_t caret) {
    SetCaretAndAnchor(Snap(anchor), Snap(caret), true);
}

bool TByteEdit::ReplaceRange(std::size_t pos, std::size_t length, QStringView text) {
    if (!TakesEdits()) {
        return false;
    }
    pos = Snap(pos);
    const std::size_t end = Snap(pos + std::min(length, doc_.Size() - pos));
    return Edit(pos, end - pos, TTextDocument::FromUser(text));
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

void TByteEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blinkTimer_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == x11Timer_.timerId()) {
        UpdateX11Selection();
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
    } else if (event->type() == QEvent::EnabledChange) {
        NotifyAccessibleEditable(this);
    }
}

// ---- Editing --------------------------------------------------------------------------

bool TByteEdit::Edit(std::size_t pos, std::size_t length, TEditText piece,
                     TTextDocument::TEditKind kind) {
    if (!TakesEdits()) {
        return false;
    }
    const QString removed = AccessibleEventText(doc_, pos, length);
    const std::size_t inserted = piece.bytes.size();
    doc_.Edit(pos, length, std::move(piece), kind); // throws with nothing changed
    Changed(pos, removed, inserted);
    return true;
}

void TByteEdit::Changed(std::size_t pos, const QString& removed, std::size_t inserted) {
    const std::size_t oldAnchor = anchor_;
    const std::size_t oldCaret = caret_;
    anchor_ = caret_ = pos + inserted;
    goalX_.reset();
    Report([&] { emit TextEdited(); },
           [&] {
               InvalidateLayout();
               UpdateScrollBar();
               EnsureVisible(caret_);
           },
           [&] {
               NotifyAccessibleTextChange(this, pos, removed,
                                          AccessibleEventText(doc_, pos, inserted));
           },
           [&] { CaretChanged(oldAnchor, oldCaret); });
}

// Each part of telling a change that has been made runs, even where an earlier part
// ran out of memory, so that the change is told to all who must know of it (the link
// lets go, screen readers hear of it); a failure is passed on at the end, for the
// message.
template <class... Parts> void TByteEdit::Report(Parts&&... parts) {
    bool failed = false;
    auto run = [&](auto& part) {
        try {
            part();
        } catch (const std::bad_alloc&) {
            failed = true;
            InvalidateLayout(); // laid out anew when next painted
        }
    };
    (run(parts), ...);
    viewport()->update();
    if (failed) {
        throw std::bad_alloc();
    }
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

void TByteEdit::keyPressEvent(QKeyEvent* event) {
    if (controller_->KeyPress(event)) {
        event->accept();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

namespace {

// Shown as any other failure of a command, over the window in front.
void ShowFailure(const std::exception_ptr& failure) noexcept {
    RunGuarded(QApplication::activeWindow(), [&] { std::rethrow_exception(failure); });
}

} // namespace

void TByteEdit::TellFailure(std::exception_ptr failure, bool later) noexcept {
    try {
        if (later) {
            QTimer::singleShot(0, qApp, [failure] { ShowFailure(failure); });
        } else {
            ShowFailure(failure);
        }
    } catch (...) {
        // Nothing is left to report to (no memory for the report itself).
    }
}

template <class Handler> bool TByteEdit::Guarded(Handler&& handler, bool later) noexcept {
    try {
        return std::forward<Handler>(handler)();
    } catch (...) {
        // An edit is applied whole or not at all; what was laid out on the way may be
        // stale, so it is laid out again when next asked.
        InvalidateLayout();
        viewport()->update();
        TellFailure(std::current_exception(), later);
        return true;
    }
}

bool TByteEdit::event(QEvent* event) {
    return Guarded([&] { return HandleEvent(event); });
}

bool TByteEdit::viewportEvent(QEvent* event) {
    const bool paint = event->type() == QEvent::Paint;
    return Guarded(
        [&] {
            if (event->type() == QEvent::ContextMenu) {
                const auto* menu = static_cast<QContextMenuEvent*>(event);
                OpenContextMenu(menu, menu->pos());
                return true;
            }
            return QAbstractScrollArea::viewportEvent(event);
        },
        paint);
}

bool TByteEdit::eventFilter(QObject* watched, QEvent* event) {
    return Guarded([&] { return HandleFilter(watched, event); }, event->type() == QEvent::Paint);
}

bool TByteEdit::HandleEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (controller_->IsOwnShortcut(static_cast<QKeyEvent*>(event))) {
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

void TByteEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!TakesEdits()) {
        event->ignore();
        return;
    }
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
        return TakesEdits();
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

// ---- Input, handled by the controller ---------------------------------------------------

bool TByteEdit::MoveSelection(std::size_t pos) {
    return controller_->MoveSelection(pos);
}

void TByteEdit::mousePressEvent(QMouseEvent* event) {
    controller_->MousePress(event);
}

void TByteEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    controller_->MouseDoubleClick(event);
}

void TByteEdit::mouseMoveEvent(QMouseEvent* event) {
    controller_->MouseMove(event);
}

void TByteEdit::mouseReleaseEvent(QMouseEvent* event) {
    controller_->MouseRelease(event);
}

void TByteEdit::dragEnterEvent(QDragEnterEvent* event) {
    controller_->DragEnter(event);
}

void TByteEdit::dragMoveEvent(QDragMoveEvent* event) {
    controller_->DragMove(event);
}

void TByteEdit::dragLeaveEvent(QDragLeaveEvent* event) {
    dropCaret_.reset();
    viewport()->update();
    event->accept();
}

void TByteEdit::dropEvent(QDropEvent* event) {
    controller_->Drop(event);
}

} // namespace quorvel
