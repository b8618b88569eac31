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
      controller_(new TEditController(*this, *this, doc_, layout_)),
      accessibility_(std::make_unique<TAccessibleTextTeller>(this)) {
    // In the order they are told of a change (see the header).
    doc_.AddObserver(layout_);
    doc_.AddObserver(*controller_);
    doc_.AddObserver(static_cast<ITextObserver&>(*this));
    doc_.AddObserver(*accessibility_);
    // A change made whole whose telling ran out of memory stands: the rows and the scroll
    // bar are made again, and the failure is reported, not handed to the caller as a
    // change that failed.
    doc_.SetLateFailureReport([this](std::exception_ptr failure) {
        InvalidateLayout(); // the rows are laid out anew when next painted
        barStale_ = true;   // and the scroll bar set then, if not before
        try {
            viewport()->update();
        } catch (const std::bad_alloc&) {
            // Painted at the next change, scroll or resize.
        }
        ReportUnhandledFailure(this, failure);
    });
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
    return Cursor().HasSelection();
}

void TByteEdit::SetText(std::string text) {
    TPieceList pieces;
    if (!text.empty()) {
        pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(text))));
    }
    SetPieces(std::move(pieces));
}

void TByteEdit::SetPieces(TPieceList pieces) {
    doc_.SetPieces(std::move(pieces)); // told to the view, the cursor and the readers
}

void TByteEdit::Clear() {
    SetText({});
}

void TByteEdit::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

std::size_t TByteEdit::SelStart() const {
    return Cursor().SelStart();
}

void TByteEdit::SetSelStart(std::size_t position) {
    // As given, even between a CR and its LF: positions count both.
    const std::size_t pos = std::min(position, doc_.Size());
    controller_->SetCursor(pos, pos, false);
}

std::size_t TByteEdit::SelLength() const {
    return Cursor().SelLength();
}

void TByteEdit::SetSelLength(std::size_t length) {
    const std::size_t start = SelStart();
    controller_->SetCursor(start, start + std::min(length, doc_.Size() - start), true);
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
    if (TakesEdits() && doc_.CanUndo()) {
        doc_.Undo();
    }
}

void TByteEdit::Redo() {
    if (TakesEdits() && doc_.CanRedo()) {
        doc_.Redo();
    }
}

void TByteEdit::ClearSelection() {
    controller_->ClearSelection();
}

void TByteEdit::SelectAll() {
    controller_->SetCursor(0, doc_.Size(), false);
    UpdateX11Selection();
}

QRect TByteEdit::CaretRect() const {
    const QRectF r = CharacterRect(CaretPosition());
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
    controller_->SetCursor(doc_.Snap(anchor), doc_.Snap(caret), true);
}

bool TByteEdit::ReplaceRange(std::size_t pos, std::size_t length, QStringView text) {
    if (!TakesEdits()) {
        return false;
    }
    pos = doc_.Snap(pos);
    const std::size_t end = doc_.Snap(pos + std::min(length, doc_.Size() - pos));
    return controller_->Edit(pos, end - pos, TTextDocument::FromUser(text));
}

// ---- Caret and selection --------------------------------------------------------------

bool TByteEdit::IsWordChar(std::size_t pos) const {
    if (pos >= doc_.Size()) {
        return false;
    }
    const char32_t c = doc_.CharAt(pos);
    return c > 255 || c == '_' || QChar(static_cast<char16_t>(c)).isLetterOrNumber();
}

void TByteEdit::CursorMoved(const TTextCursor& before, bool scroll) {
    if (scroll) {
        EnsureVisible(CaretPosition());
    }
    CaretChanged(before);
}

void TByteEdit::CaretChanged(const TTextCursor& before) {
    RestartBlink();
    viewport()->update();
    const TTextCursor& now = Cursor(); // as it stands when each is told
    const bool selectionMoved = now.SelectionDiffers(before);
    if (before.Position() != now.Position() || selectionMoved) {
        NotifyAccessibleCaret(this, selectionMoved);
    }
    if (selectionMoved) {
        emit selectionChanged();
    }
    if (before.Position() != now.Position()) {
        emit caretMoved(now.Position());
    }
}

void TByteEdit::ShowDropCaret(std::optional<std::size_t> pos) {
    dropCaret_ = pos;
    viewport()->update();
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

void TByteEdit::TextChanged(const TTextChange& change) {
    if (change.written) {
        top_ = 0;
        highlights_.clear();
        preedit_.clear();
    }
    // A part that runs out of memory reaches the document's late failure report, which
    // has the view laid out anew.
    RunEach(
        [&] {
            if (change.written) {
                emit TextWritten();
            } else {
                emit TextEdited();
            }
        },
        [&] {
            UpdateScrollBar();
            if (!change.written) {
                EnsureVisible(CaretPosition());
            }
        });
    viewport()->update();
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
        const auto from = static_cast<qsizetype>(CaretPosition()) + event->replacementStart();
        const std::size_t start = static_cast<std::size_t>(
            std::clamp<qsizetype>(from, 0, static_cast<qsizetype>(doc_.Size())));
        const std::size_t end =
            std::min(doc_.Size(), start + static_cast<std::size_t>(event->replacementLength()));
        controller_->SetCursor(start, end, false);
    }
    if (!event->commitString().isEmpty()) {
        controller_->InsertFromUser(event->commitString(), TTextDocument::TEditKind::Typing);
    } else if (event->replacementLength() > 0) {
        ClearSelection();
    }
    preedit_ = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TByteEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    const std::size_t caret = CaretPosition();
    const TRow row = RowAt(caret);
    switch (query) {
    case Qt::ImEnabled:
        return TakesEdits();
    case Qt::ImCursorRectangle:
        return QRect(CaretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret - row.start);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(AnchorPosition(), row.start, row.end) - row.start);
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
