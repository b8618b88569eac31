// The input of a TByteEdit: its keys (one table, matched as Qt's standard keys where Qt
// has one), the mouse (click, double and triple click, selecting by dragging, scrolling
// past the edges) and drag and drop. The view keeps the text, the caret and the
// painting; the controller turns events into its commands, as QWidgetTextControl does
// for Qt's text edits.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QKeyCombination>
#include <QKeySequence>
#include <QObject>
#include <QPoint>

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <utility>

class QDrag;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

namespace quorvel {

class TByteEdit;

// What a key of the view does.
enum class TEditCommand {
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    RowUp,
    RowDown,
    PageUp,
    PageDown,
    RowStart,
    RowEnd,
    TextStart,
    TextEnd,
    DeleteBack,
    DeleteForward,
    DeleteWordBack,
    DeleteWordForward,
    InsertBreak,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    ContextMenu,
    Nothing, // taken by the view, doing nothing (Insert: no overwrite mode)
};

// One entry of the key table: a standard key of the platform, and keys that do the same
// on every platform (the ones the platform's standard key may lack; Qt::Key_unknown
// where there is none).
struct TKeyBinding {
    QKeySequence::StandardKey standard;
    std::array<QKeyCombination, 2> keys;
    TEditCommand command;
    bool select; // extends the selection (the Shift variants of the moves)
};

class TEditController : public QObject {
public:
    explicit TEditController(TByteEdit& view);

    // The view's keys, each once.
    static std::span<const TKeyBinding> KeyTable();
    // The entry of the table that `event` matches, or nullptr.
    static const TKeyBinding* Match(const QKeyEvent* event);

    // Whether the view takes `event` before the window's shortcuts: a key of its table
    // or a printable character.
    bool IsOwnShortcut(const QKeyEvent* event) const;
    // How many rows a second a selection scrolls by with the mouse `distance` pixels
    // past the edge of the view.
    static double AutoScrollRowsPerSecond(int distance);

    // Acts on a key; false when the view does not take it.
    bool KeyPress(QKeyEvent* event);

    void MousePress(QMouseEvent* event);
    void MouseDoubleClick(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseRelease(QMouseEvent* event);

    void DragEnter(QDragEnterEvent* event);
    void DragMove(QDragMoveEvent* event);
    void Drop(QDropEvent* event);
    bool MoveSelection(std::size_t pos);

    // The word a double click at `pos` selects (empty on an empty row), and the line
    // without its break.
    std::pair<std::size_t, std::size_t> WordAt(std::size_t pos) const;
    std::pair<std::size_t, std::size_t> LineAt(std::size_t pos) const;

    // The first local file the data carries, its path's bytes as the URL has them.
    static QByteArray FirstLocalFile(const QMimeData* data);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Run(TEditCommand command, bool select);
    void MoveVertically(TEditCommand command, bool select);
    void StartDrag();
    void AutoScroll();

    TByteEdit& view_;
    static constexpr int kAutoScrollTick = 16; // ms
    static constexpr double kMaxAutoScrollRowsPerSecond = 1000;
    QBasicTimer scrollTimer_;
    QElapsedTimer scrollClock_;
    double rowsDue_ = 0; // rows to scroll, the fraction left from the last tick
    QPoint lastMousePos_;
    enum class TSelectUnit { Char, Word, Line } selectUnit_ = TSelectUnit::Char;
    std::pair<std::size_t, std::size_t> selectOrigin_{0, 0}; // word or line first clicked
    bool mouseSelecting_ = false;
    bool dragCandidate_ = false;
    const QMimeData* dragged_ = nullptr; // what a drag from this view carries, while it runs
    bool droppedHere_ = false;           // the drag this view started was dropped on it
    QPoint pressPos_;
    qint64 lastDoubleClick_ = -1;
    QPoint doubleClickPos_;
};

} // namespace quorvel
