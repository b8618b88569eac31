// The mouse and drag and drop side of TEditController.
#include "common/Desktop.h"
#include "textview/ByteEdit.h"
#include "textview/EditController.h"
#include "textview/WordMotion.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace quorvel {

void TEditController::MousePress(QMouseEvent* event) {
    TByteEdit& v = view_;
    const QPoint point = event->position().toPoint();
    const std::size_t pos = v.PositionAt(point);
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            if (!text.isEmpty()) {
                SetCursor(pos, pos, false);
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
        SetCursor(selectOrigin_.first, selectOrigin_.second, true);
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (cursor_.HasSelection() && pos >= cursor_.SelStart() && pos < cursor_.SelEnd() && !shift) {
        dragCandidate_ = true; // a drag of the selection may start
        return;
    }
    selectUnit_ = TSelectUnit::Char;
    mouseSelecting_ = true;
    cursor_.ForgetGoalX();
    SetCursor(shift ? cursor_.Anchor() : pos, pos, true);
}

void TEditController::MouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    lastDoubleClick_ = QDateTime::currentMSecsSinceEpoch();
    doubleClickPos_ = point;
    dragCandidate_ = false;
    selectOrigin_ = WordAt(view_.PositionAt(point));
    selectUnit_ = TSelectUnit::Word;
    mouseSelecting_ = true;
    SetCursor(selectOrigin_.first, selectOrigin_.second, true);
}

void TEditController::MouseMove(QMouseEvent* event) {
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
    const QRect area = view_.viewport()->rect();
    if (point.y() < area.top() || point.y() > area.bottom()) {
        if (!scrollTimer_.isActive()) {
            scrollTimer_.start(kAutoScrollTick, this);
            scrollClock_.start();
            rowsDue_ = 0;
        }
    } else {
        scrollTimer_.stop();
    }
    AutoScroll();
}

// As fast as Qt's text edits scroll: a row every 4900 / d² ms at d pixels past the edge
// (d at least 7), so from 10 rows a second just past it to hundreds farther out.
double TEditController::AutoScrollRowsPerSecond(int distance) {
    const double d = std::max(7, distance);
    return std::min(kMaxAutoScrollRowsPerSecond, d * d / 4.9);
}

void TEditController::timerEvent(QTimerEvent* event) {
    if (event->timerId() == scrollTimer_.timerId()) {
        AutoScroll();
    } else {
        QObject::timerEvent(event);
    }
}

// Extends the selection to the mouse, scrolling the rows due since the last time when
// it is past the edge.
void TEditController::AutoScroll() {
    TByteEdit& v = view_;
    const QRect area = v.viewport()->rect();
    if (scrollTimer_.isActive()) {
        const int distance = lastMousePos_.y() < area.top() ? area.top() - lastMousePos_.y()
                                                            : lastMousePos_.y() - area.bottom();
        const qint64 elapsed = scrollClock_.restart();
        rowsDue_ += AutoScrollRowsPerSecond(distance) * static_cast<double>(elapsed) / 1000.0;
        const int rows = static_cast<int>(rowsDue_);
        rowsDue_ -= rows;
        if (rows > 0) {
            surface_.ScrollRows(lastMousePos_.y() < area.top() ? -rows : rows);
        }
    }
    QPoint point = lastMousePos_;
    point.setY(std::clamp(point.y(), area.top(), area.bottom()));
    std::size_t pos = v.PositionAt(point);
    if (lastMousePos_.y() > area.bottom() &&
        v.verticalScrollBar()->value() == v.verticalScrollBar()->maximum()) {
        pos = doc_.Size();
    }
    std::size_t anchor = cursor_.Anchor();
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
    SetCursor(anchor, pos, false);
}

void TEditController::MouseRelease(QMouseEvent* event) {
    scrollTimer_.stop();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (dragCandidate_) {
        // A click in the selection without a drag: put the caret there.
        dragCandidate_ = false;
        const std::size_t pos = view_.PositionAt(event->position());
        SetCursor(pos, pos, false);
    }
    if (mouseSelecting_) {
        mouseSelecting_ = false;
        surface_.OfferSelection();
    }
}

std::pair<std::size_t, std::size_t> TEditController::WordAt(std::size_t pos) const {
    pos = doc_.Snap(pos);
    const TTextRow row = surface_.RowAt(pos);
    if (row.start == row.end) {
        return {pos, pos}; // nothing to select on an empty row, not even its break
    }
    return WordUnderCursor(doc_, pos);
}

// ---- Drag and drop --------------------------------------------------------------------

// As in Qt's text edits: a drag moves the text, Ctrl+drag copies it, within a view and
// between views. A move within the view is done by the drop (one edit); a move to
// another view deletes the text here once the other view has taken it.
void TEditController::StartDrag() {
    TByteEdit& v = view_;
    const std::size_t from = cursor_.SelStart();
    const std::size_t to = cursor_.SelEnd();
    if (to - from > TByteEdit::kMaxClipboardText) {
        QApplication::beep(); // too large to hand to another program
        return;
    }
    auto* mime = new QMimeData;
    mime->setText(doc_.Shown(from, to - from));
    auto* drag = new QDrag(&v);
    drag->setMimeData(mime);
    dragged_ = mime;
    droppedHere_ = false;
    const std::size_t size = doc_.Size();
    const QPointer<QDrag> running = drag;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction action = Desktop().ExecuteDrag(*drag, actions, Qt::MoveAction);
    dragged_ = nullptr;
    if (running) {
        running->deleteLater();
    }
    if (action == Qt::MoveAction && !droppedHere_ && doc_.Size() == size) {
        DeleteRange(from, to);
    }
}

bool TEditController::MoveSelection(std::size_t pos) {
    const std::size_t from = cursor_.SelStart();
    const std::size_t to = cursor_.SelEnd();
    pos = doc_.Snap(pos);
    if (from == to || (pos >= from && pos <= to)) {
        return false;
    }
    // One edit, one undo step: the stretch from the selection to the drop becomes the
    // text between them followed (or preceded) by the selection, each as it was (a lone
    // CR or a wide character included).
    const bool forward = pos > to;
    const std::size_t low = forward ? from : pos;
    const std::size_t high = forward ? pos : to;
    TEditText moved = doc_.Chars(from, to - from);
    TEditText between = forward ? doc_.Chars(to, pos - to) : doc_.Chars(pos, from - pos);
    TEditText& first = forward ? between : moved;
    const TEditText& second = forward ? moved : between;
    first.Append(second);
    const std::size_t movedAt = forward ? low + (pos - to) : low;
    if (!Edit(low, high - low, std::move(first))) {
        return false;
    }
    SetCursor(movedAt, movedAt + (to - from), true);
    return true;
}

QByteArray TEditController::FirstLocalFile(const QMimeData* source) {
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

void TEditController::DragEnter(QDragEnterEvent* event) {
    if (!view_.TakesEdits()) {
        event->ignore();
    } else if (!FirstLocalFile(event->mimeData()).isEmpty() || event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TEditController::DragMove(QDragMoveEvent* event) {
    if (!view_.TakesEdits()) {
        event->ignore();
        return;
    }
    if (!FirstLocalFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    surface_.ShowDropCaret(view_.PositionAt(event->position()));
    event->accept(); // with the action the drag proposes: a move, or a copy with Ctrl
}

void TEditController::Drop(QDropEvent* event) {
    TByteEdit& v = view_;
    surface_.ShowDropCaret(std::nullopt);
    if (!v.TakesEdits()) {
        event->ignore();
        return;
    }
    const QByteArray path = FirstLocalFile(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        // Signalled once the drop has ended: the import it starts shows dialogs, and the
        // drag source waits for the drop's answer.
        QTimer::singleShot(0, &v, [&v, path] { emit v.FileDropped(path); });
        return;
    }
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const std::size_t pos = doc_.Snap(v.PositionAt(event->position()));
    // The drop action is the drag's: a move, or a copy with Ctrl.
    const Qt::DropAction action = event->dropAction();
    const bool fromHere = dragged_ != nullptr && event->mimeData() == dragged_;
    if (fromHere) {
        droppedHere_ = true; // the source has nothing left to do
    }
    if (fromHere && action == Qt::MoveAction && cursor_.HasSelection()) {
        if (!MoveSelection(pos)) {
            event->ignore(); // dropped on itself
            return;
        }
    } else {
        SetCursor(pos, pos, false);
        InsertFromUser(event->mimeData()->text());
    }
    event->setDropAction(action);
    event->accept();
    v.setFocus(Qt::MouseFocusReason);
}

} // namespace quorvel
