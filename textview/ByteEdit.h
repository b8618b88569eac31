// TByteEdit: the editable text view of the main window. It holds 8-bit text as
// TTextDocument says (CR LF, lone CR and lone LF each one line break; positions count
// bytes), wraps lines at its width, and lays out and paints only the rows on screen, so
// that a text of hundreds of megabytes on one line shows at once.
//
// It is made of parts, as Qt's text edits are (QPlainTextEdit, QWidgetTextControl,
// QTextDocument, QPlainTextDocumentLayout): TTextDocument holds the text and tells its
// observers of each change; TRowLayout finds the rows (no widget needed); TEditController
// owns the cursor and turns keys, mouse and drag and drop into commands and edits; the
// widget keeps the painting (ByteEditView.cpp) and the scrolling. Of each change the
// document tells, in this order, the layout (it forgets its rows), the controller (the
// cursor goes to the end of the change), the widget (its signals, then the scroll bar and
// the caret scrolled into view) and screen readers (TAccessibleTextTeller); then the
// cursor's move is told (the widget's caret signals and the readers' caret event).
//
// Its context menu is the owner's: a right click, the Menu key and Shift+F10 each emit
// customContextMenuRequested once, in viewport coordinates (at the caret for the keys).
// A file dropped on it is not opened but signalled (FileDropped).
#pragma once

#include "textview/EditController.h"
#include "textview/RowLayout.h"
#include "textview/TextCursor.h"
#include "textview/TextDocument.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;

namespace quorvel {

// A copy, cut or drag refused because the selection is too large for the clipboard.
class TTooLargeToCopy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TAccessibleTextTeller;

class TByteEdit : public QAbstractScrollArea, private IEditSurface, private ITextObserver {
    Q_OBJECT
public:
    // Lines longer than this are wrapped in stretches of their own (cut after a space
    // near the end of each), so that a row can be found without wrapping its whole line.
    static constexpr std::size_t kStretchLength = TRowLayout::kStretchLength;

    explicit TByteEdit(QWidget* parent = nullptr);
    ~TByteEdit() override;

    // ---- What the main window uses ----
    std::string Text() const;
    bool IsEmpty() const;
    bool HasSelection() const;
    // Writes the whole text (moved in, not copied), clears the undo history and puts the
    // caret at the start. Throws std::bad_alloc with the view unchanged and usable.
    void SetText(std::string text);
    // The same with the text as pieces (a conversion's output, an import's dump).
    void SetPieces(TPieceList pieces);
    void Clear();
    void SetFocus();
    std::size_t SelStart() const;
    // Collapses the selection at `position`.
    void SetSelStart(std::size_t position);
    std::size_t SelLength() const;
    // Extends the selection from SelStart and scrolls it into view.
    void SetSelLength(std::size_t length);
    std::string SelText() const;
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    // A selection of more than kMaxClipboardText characters is not copied or cut: it
    // throws TTooLargeToCopy, which says why, with the text and the clipboard as they
    // were (a text that large would hold up the desktop's clipboard).
    void CutToClipboard();
    void CopyToClipboard();
    static constexpr std::size_t kMaxClipboardText = std::size_t{256} << 20;
    // A larger selection is not offered as the X11 selection, nor to input methods.
    static constexpr std::size_t kMaxX11Selection = std::size_t{4} << 20;
    void PasteFromClipboard();
    // Deletes the selection; the clipboard is not touched.
    void ClearSelection();
    void SelectAll();
    // The caret, in viewport coordinates.
    QRect CaretRect() const;
    // What extra highlights leave unmarked inside them: spaces and line breaks.
    static constexpr bool IsSpaceOrBreak(char c) { return c == ' ' || c == '\r' || c == '\n'; }
    // Ranges (start, length) drawn in a soft highlight, apart from the selection; the
    // characters in them are marked, spaces and line breaks are not.
    void SetExtraHighlights(std::vector<std::pair<std::size_t, std::size_t>> ranges);
    const std::vector<std::pair<std::size_t, std::size_t>>& ExtraHighlights() const {
        return highlights_;
    }
    // The colour they are drawn in: the palette's highlight, softened towards the base.
    QColor ExtraHighlightColor() const;
    // The position of the first extra highlight when it lies outside the rows on screen
    // (the scroll bar then marks where it is), or nothing.
    std::optional<std::size_t> OffScreenHighlight() const;

    // ---- Rows of values (ByteEditRows.cpp) ----
    // Rows of N values of the view's base instead of lines wrapped at the width (a row
    // ends after N values or at a line break); the text does not change.
    void SetValueRows(TValueRows rows);
    const TValueRows& ValueRows() const { return layout_.ValueRows(); }
    // What is shown beside rows of values: at the left the offset of each row's first
    // value (in hexadecimal as 0x00000010, or in decimal), at the right its values'
    // bytes as characters.
    struct TRowMargins {
        bool offsets = false;
        bool hexOffsets = true;
        bool characters = false;
        friend bool operator==(const TRowMargins&, const TRowMargins&) = default;
    };
    void SetRowMargins(TRowMargins margins);
    const TRowMargins& RowMargins() const { return margins_; }
    // The most whole values of `digits` digits and a space each that a row can show at
    // the viewport's width, with the margins shown (at least 1).
    std::size_t ValuesThatFit(std::size_t digits) const;
    // With rows of values: the first value of the top row or of the first row below it
    // that holds one, nothing when no row does.
    std::optional<std::size_t> TopValue() const;
    // With rows of values: scrolls so that the row of value `value` is the top row
    // (as far as the text goes).
    void ScrollToValue(std::size_t value);
    // The text of a row's margins: its offset ("" without a value or without offsets)
    // and its characters ("" without the column), as painted.
    QString OffsetText(const TTextRow& row) const;
    QString CharactersText(const TTextRow& row) const;
    // The x of the left edge of the text and of the characters column (viewport
    // coordinates; the column's is meaningful only while it is shown).
    qreal TextLeft() const;
    qreal CharactersLeft() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // ---- Finer access, for screen readers and tests ----
    const TTextDocument& Document() const { return doc_; }
    // The caret and the selection (its controller's).
    const TTextCursor& Cursor() const { return controller_->Cursor(); }
    std::size_t CaretPosition() const { return Cursor().Position(); }
    std::size_t AnchorPosition() const { return Cursor().Anchor(); }
    // Selects from `anchor` to `caret` (clamped, and moved off the middle of a CR LF) and
    // scrolls the caret into view.
    void SetSelection(std::size_t anchor, std::size_t caret);
    // Replaces [pos, pos + length) with text typed by the user (an undo step); false,
    // with nothing changed, when the view takes no edits now.
    bool ReplaceRange(std::size_t pos, std::size_t length, QStringView text);
    // Whether the view takes edits: not while it is disabled, as it is while a long
    // command reads the views. Every edit, undo and redo from any source (keys, mouse,
    // drops, input methods, the clipboard, a screen reader) is refused meanwhile.
    bool TakesEdits() const { return isEnabled(); }
    // The rectangle of the character at `pos`, in viewport coordinates.
    QRectF CharacterRect(std::size_t pos) const;
    // The position nearest to a point of the viewport.
    std::size_t PositionAt(QPointF point) const;
    // The row on screen that holds `pos`: [start, end) of its text.
    std::pair<std::size_t, std::size_t> RowBounds(std::size_t pos) const;
    // Moves the selected text to `pos` (a drop of it within the view); false when `pos`
    // is within the selection or nothing is selected.
    bool MoveSelection(std::size_t pos);
    // Scrolls so that `pos` is on screen.
    void ScrollTo(std::size_t pos) { EnsureVisible(std::min(pos, doc_.Size())); }
    // Whether `pos` holds a character of a word (a letter, a digit, '_', or a character
    // beyond 0..255).
    bool IsWordChar(std::size_t pos) const;
    // The first position of the top row.
    std::size_t TopPosition() const { return top_; }
    // The description screen readers read when they ask for one (Orca's Where Am I),
    // set by the owner; empty: accessibleDescription(). It changes without an event,
    // since a reader speaks a changed description of the focused object at once: the
    // owner tells a new text its own way.
    void SetQuietDescription(QString text) { quietDescription_ = std::move(text); }
    const QString& QuietDescription() const { return quietDescription_; }

signals:
    // A file from the desktop was dropped on the view: its path as the URL carries it.
    void FileDropped(const QByteArray& localPath);
    // The user changed the text.
    void TextEdited();
    // The whole text was written.
    void TextWritten();
    void selectionChanged();
    void caretMoved(std::size_t position);
    // The top row changed (a scroll, an edit, a resize); not emitted by ScrollToValue.
    void topMoved();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using TRow = TTextRow;

    // Layout, at the width of the viewport.
    qreal WrapWidth() const;
    TRow RowAt(std::size_t pos) const override { return layout_.RowAt(pos, WrapWidth()); }
    std::optional<TRow> NextRow(const TRow& row) const { return layout_.NextRow(row, WrapWidth()); }
    std::optional<TRow> PrevRow(const TRow& row) const { return layout_.PrevRow(row, WrapWidth()); }
    int MoveRows(TRow& row, int rows) const override {
        return layout_.MoveRows(row, rows, WrapWidth());
    }
    int RowHeight() const { return rowHeight_; }
    int FullRows() const override;
    void InvalidateLayout() { layout_.Invalidate(); }
    bool barStale_ = false; // the scroll bar is set anew when next painted
    // Runs an event handler; a failure (memory that ran out in an edit, a layout or a
    // paint) leaves the view consistent and goes to the program's report of failures
    // (common/Failures.h), never through the toolkit's event dispatch; queued when
    // `later`, for handlers that may not show a dialog, such as a paint.
    template <class Handler> bool Guarded(Handler&& handler, bool later = false) noexcept;
    static void TellFailure(std::exception_ptr failure, bool later) noexcept;
    bool HandleEvent(QEvent* event);
    bool HandleFilter(QObject* watched, QEvent* event);
    void FontChanged();

    // Scrolling.
    void UpdateScrollBar();
    void ClampTop();
    void SetTop(std::size_t position);
    void ScrollRows(int rows) override;
    void EnsureVisible(std::size_t pos);
    void EnsureVisibleVertically(std::size_t pos);
    // The sideways scroll bar of rows wider than the view.
    void UpdateSideBar();
    // The width of a row of values with the characters column, from the text's left.
    qreal RowsWidth() const;
    void OnScrollAction(int action);

    // Caret and selection: the controller's cursor, shown and told.
    void CursorMoved(const TTextCursor& before, bool scroll) override;
    void CaretChanged(const TTextCursor& before);
    void RestartBlink();
    void UpdateX11Selection();
    void UpdateX11SelectionSoon();
    void OfferSelection() override { UpdateX11Selection(); }
    void OfferSelectionSoon() override { UpdateX11SelectionSoon(); }
    void ShowDropCaret(std::optional<std::size_t> pos) override;

    // A change of the document, as it tells it: the view's signals, then the scroll bar
    // and the caret scrolled into view. Each runs even where the other ran out of
    // memory; a failure is passed on to the document, which passes it on afterwards
    // (every edit, undo and redo throws std::bad_alloc with the text as it was when
    // memory runs out before the change, and a change once made is told in full).
    void TextChanged(const TTextChange& change) override;

    void RequestContextMenu(QPoint pos);
    void RequestContextMenuFromKeyboard();
    void RequestKeyboardMenu() override { RequestContextMenuFromKeyboard(); }
    void OpenContextMenu(const QContextMenuEvent* event, QPoint viewportPos);

    static constexpr int kMargin = 4; // between the frame and the text
    // With characters shown: the value that a point in the column stands on (nothing
    // left of it), as a position at the start (or, on the right half, the end) of it.
    std::optional<std::size_t> PositionInCharacters(const TRow& row, QPointF point) const;
    // Paints the offset and the characters of `row`, whose top is at `rowTop`; the
    // characters of selected values (when the selection is shown) and of highlighted
    // ones are marked as their digits are.
    void PaintRowMargins(QPainter& painter, const TRow& row, int rowTop, bool showSelection) const;
    // The digits of a value of the view's base.
    std::size_t ValueDigits() const;
    // The width of one character of the margins.
    qreal MarginAdvance() const;

    TTextDocument doc_;
    TRowLayout layout_;
    TEditController* controller_;                          // a child of the view
    std::unique_ptr<TAccessibleTextTeller> accessibility_; // observes doc_
    std::size_t top_ = 0;
    std::size_t shownEnd_ = 0; // the position after the last row fully on screen
    static constexpr int kMarkerHeight = 3;
    std::vector<std::pair<std::size_t, std::size_t>> highlights_;

    int rowHeight_ = 1;
    qreal ascent_ = 0;

    static constexpr int kSelectionSettleMs = 150;
    QBasicTimer x11Timer_; // offers a selection made with the keys once it settles
    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    std::optional<std::size_t> dropCaret_;
    bool keyboardMenuRequested_ = false; // until the events of this key press are done
    QString preedit_;
    QString quietDescription_;
    std::size_t scrollUnit_ = 1; // positions per step of the scroll bar
    int wheelRemainder_ = 0;
    TRowMargins margins_;
    qreal scrollX_ = 0;             // how far rows of values are scrolled sideways
    bool scrollingToValue_ = false; // ScrollToValue moves the top row
    bool syncingBar_ = false;       // the bar is being set to match top_
};

} // namespace quorvel
