// The input of a TByteEdit: its keys (one table, matched as Qt's standard keys where Qt
// has one), the mouse (click, double and triple click, selecting by dragging, scrolling
// past the edges) and drag and drop. As QWidgetTextControl does for Qt's text edits, the
// controller owns the cursor (caret, selection, goal x) and makes the user's edits in
// the document; the document tells every observer of them, the controller among them
// (the cursor goes to the end of each change). The view keeps the painting and the
// scrolling, and serves the controller through IEditSurface.
#pragma once

#include "textview/RowLayout.h"
#include "textview/TextCursor.h"
#include "textview/TextDocument.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QKeyCombination>
#include <QKeySequence>
#include <QObject>
#include <QPoint>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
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

// What the controller asks of the widget it serves, beyond the widget's public face:
// rows at the widget's width, scrolling, and the showing of what the controller keeps.
class IEditSurface {
public:
    // The row that holds `pos`, at the width the widget lays out.
    virtual TTextRow RowAt(std::size_t pos) const = 0;
    // Moves `row` by up to `rows` rows; returns how many it moved.
    virtual int MoveRows(TTextRow& row, int rows) const = 0;
    // The rows a page shows in full.
    virtual int FullRows() const = 0;
    virtual void ScrollRows(int rows) = 0;
    // The cursor moved from `before` (or changed in no way that shows): the widget shows
    // it, scrolled into view when `scroll`, and tells its listeners.
    virtual void CursorMoved(const TTextCursor& before, bool scroll) = 0;
    // Where a drag over the widget would drop its text (nothing: no drop caret).
    virtual void ShowDropCaret(std::optional<std::size_t> pos) = 0;
    // Offers the selection as the X11 selection: now, or once it settles.
    virtual void OfferSelection() = 0;
    virtual void OfferSelectionSoon() = 0;
    // The Menu key: the context menu at the caret.
    virtual void RequestKeyboardMenu() = 0;

protected:
    ~IEditSurface() = default;
};

class TEditController final : public QObject, public ITextObserver {
public:
    // `view` is served through its public face and through `surface`; `doc` is its
    // document and `layout` its rows.
    TEditController(TByteEdit& view, IEditSurface& surface, TTextDocument& doc,
                    const TRowLayout& layout);

    // ---- The cursor ----
    const TTextCursor& Cursor() const { return cursor_; }
    // Selects from `anchor` to `caret` (each clamped to the text), scrolled into view
    // when `scroll`; the goal x stays.
    void SetCursor(std::size_t anchor, std::size_t caret, bool scroll);
    // Moves the caret to `pos`, extending the selection from the anchor when `extend`,
    // and scrolls it into view; the goal x goes unless `keepGoalX`.
    void MoveCursor(std::size_t pos, bool extend, bool keepGoalX = false);

    // ---- Edits, each refused (false) with nothing changed while the view takes none ----
    // [pos, pos + length) becomes `piece`: one undo step, or typing joined to the last.
    bool Edit(std::size_t pos, std::size_t length, TEditText piece,
              TTextDocument::TEditKind kind = TTextDocument::TEditKind::Other);
    // Text the user typed, pasted or dropped, in place of the selection.
    void InsertFromUser(QStringView text,
                        TTextDocument::TEditKind kind = TTextDocument::TEditKind::Other);
    void DeleteRange(std::size_t from, std::size_t to);
    // Deletes the selection, if any.
    void ClearSelection();

    // ---- What the document tells ----
    // A change puts the caret at its end (at the start for a written text); the move is
    // told once every observer knows of the change.
    void TextChanged(const TTextChange& change) override;
    void ChangeDone(const TTextChange& change) override;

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
    IEditSurface& surface_;
    TTextDocument& doc_;
    const TRowLayout& layout_;
    TTextCursor cursor_;
    TTextCursor beforeChange_;                 // the cursor before the change being told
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
