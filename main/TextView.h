// The text-view model on top of a Qt plain-text widget.
//
// Commands see a view's text as an 8-bit string in which a line break is the pair
// CR LF, and positions count CR and LF as one character each. The widget stores
// UTF-16 and splits its text into blocks; this adapter is the only place that knows
// how the two map onto each other:
//   - a block break in the widget reads as CR LF;
//   - a character in 0..255 reads as that byte (a no-break space stays 0xA0, a tab 9);
//   - any other character (a Unicode line separator, an emoji written as a surrogate
//     pair, ...) reads as one '?' byte, which no conversion accepts.
// The text last written is kept as it was written (a lone CR or LF included) until
// the user edits the view.
//
// Laying out one very long line is slow in the widget (a megabyte hex dump is one
// line), so a line longer than kMaxPieceLength is shown in pieces, each in a block of
// its own, cut after a space where there is one. The breaks between pieces are "soft":
// they are not part of the text, never read, copied or converted, and the adapter
// keeps track of them while the user edits.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

class TTextView;

// The widget behind a text view: QPlainTextEdit plus file drops, and copying and
// editing that know about soft breaks.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    // The text view this widget shows.
    TTextView* View() const { return view_; }

signals:
    // A file from the desktop was dropped on the view; `localPath` is its name's bytes.
    void FileDropped(const QByteArray& localPath);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TTextView;
    TTextView* view_ = nullptr;
};

class TTextView {
public:
    // Lines longer than this are shown in pieces.
    static constexpr std::size_t kMaxPieceLength = 4096;

    explicit TTextView(TMemo* widget);
    ~TTextView();
    TTextView(const TTextView&) = delete;
    TTextView& operator=(const TTextView&) = delete;

    TMemo* Widget() const { return widget_; }

    std::string Text() const;
    // Text().empty() and !SelText().empty(), without copying the text.
    bool IsEmpty() const;
    bool HasSelection() const;
    void SetText(std::string_view text);
    void Clear();
    void SetFocus();

    // Zero-based position in Text(); setting it collapses the selection there.
    std::size_t SelStart() const;
    void SetSelStart(std::size_t position);
    std::size_t SelLength() const;
    // Extends the selection from SelStart and scrolls it into view.
    void SetSelLength(std::size_t length);
    std::string SelText() const;

    bool CanUndo() const;
    void Undo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void ClearSelection();
    void SelectAll();

    // True when the block break at widget position `position` is a soft break.
    bool IsSoftBreak(int position) const;
    // The widget text between two widget positions without soft breaks, for the
    // clipboard ("\n" for a line break).
    QString WidgetTextBetween(int from, int to) const;

private:
    friend class TMemo;

    // Widget cursor positions of the model range [start, end): the start skips soft
    // breaks that stand at it, the end stops before them.
    std::pair<int, int> CursorRange(std::size_t start, std::size_t end) const;
    std::size_t ModelPosition(int cursorPosition) const;
    const std::string& Model() const;
    QString RawText() const;
    void OnContentsChange(int position, int charsRemoved, int charsAdded);
    // Runs an undo or redo of the widget, so that soft breaks come back with it.
    template <typename Step> void UndoStep(Step&& step);

    TMemo* widget_;
    mutable std::string model_;
    mutable bool modelValid_ = true;
    std::vector<int> softBreaks_; // widget positions of soft breaks, ascending
    // Soft breaks that user edits removed, by the position and length of the removed
    // text, as offsets into it: an undo that puts that text back restores them.
    std::map<std::pair<int, int>, std::vector<int>> removedSoftBreaks_;
    std::vector<int> pendingSoftBreaks_; // of text being pasted, as offsets into it
    bool undoing_ = false;               // an undo or redo is in progress
    bool writing_ = false;               // our own write is in progress
    QMetaObject::Connection contentsConnection_;
};

} // namespace quorvel
