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
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The widget behind a text view. It only adds file drops to QPlainTextEdit.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

signals:
    // A file from the desktop was dropped on the view.
    void FileDropped(const QString& path);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

class TTextView {
public:
    explicit TTextView(TMemo* widget);

    TMemo* Widget() const { return widget_; }

    std::string Text() const;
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

    // Conversions between the 8-bit model and widget text, exposed for tests.
    static QString ToWidgetText(std::string_view text);
    static std::string FromWidgetText(const QString& raw);

private:
    // Widget cursor position of a model position; a position inside a CR LF pair or
    // inside a character the widget stores as two units rounds up to its end.
    int CursorPosition(std::size_t modelPosition) const;
    std::size_t ModelPosition(int cursorPosition) const;
    const std::string& Model() const;
    QString RawText() const;

    TMemo* widget_;
    mutable std::string model_;
    mutable bool modelValid_ = true;
};

} // namespace quorvel
