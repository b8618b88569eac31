#include "TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace quorvel {

namespace {

constexpr char16_t kBlockBreak = 0x2029; // how QTextDocument stores a line break
constexpr char kUnmappable = '?';        // stands for a character outside 0..255

// One character of the widget text and what it is in the model.
struct Unit {
    int rawLength;           // UTF-16 units in the widget
    std::size_t modelLength; // bytes in the model
};

// Walks widget text and model text side by side, one character at a time.
class UnitWalker {
public:
    UnitWalker(const QString& raw, std::string_view model) : raw_(raw), model_(model) {}

    bool AtEnd() const { return rawPos_ >= raw_.size() || modelPos_ >= model_.size(); }
    int RawPos() const { return static_cast<int>(rawPos_); }
    std::size_t ModelPos() const { return modelPos_; }

    Unit Current() const {
        const char16_t u = raw_.at(rawPos_).unicode();
        if (u == kBlockBreak) {
            // Written as CR LF, or as a lone CR or LF that the widget made a break of.
            const bool pair = model_[modelPos_] == '\r' && modelPos_ + 1 < model_.size() &&
                              model_[modelPos_ + 1] == '\n';
            return {1, pair ? 2U : 1U};
        }
        if (QChar::isHighSurrogate(u) && rawPos_ + 1 < raw_.size() &&
            QChar::isLowSurrogate(raw_.at(rawPos_ + 1).unicode())) {
            return {2, 1};
        }
        return {1, 1};
    }

    void Advance(const Unit& unit) {
        rawPos_ += static_cast<qsizetype>(unit.rawLength);
        modelPos_ += unit.modelLength;
    }

private:
    const QString& raw_;
    std::string_view model_;
    qsizetype rawPos_ = 0;
    std::size_t modelPos_ = 0;
};

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

namespace {
QString FirstLocalFile(const QMimeData* source) {
    if (source == nullptr || !source->hasUrls()) {
        return {};
    }
    for (const QUrl& url : source->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}
} // namespace

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
    return !FirstLocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    const QString path = FirstLocalFile(source);
    if (!path.isEmpty()) {
        // Signalled once the drop has ended: the import it starts shows dialogs, and
        // the drag source waits for the drop's answer.
        QTimer::singleShot(0, this, [this, path] { emit FileDropped(path); });
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

TTextView::TTextView(TMemo* widget) : widget_(widget) {
    // Any change to the document (the user's typing, paste, undo) makes the widget
    // the authority again; our own writes re-validate the model right after.
    QObject::connect(widget_->document(), &QTextDocument::contentsChange, widget_,
                     [this](int, int, int) { modelValid_ = false; });
}

QString TTextView::ToWidgetText(std::string_view text) {
    QString out;
    out.resize(static_cast<qsizetype>(text.size()));
    QChar* dst = out.data();
    qsizetype used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            dst[used++] = QChar(kBlockBreak);
        } else {
            dst[used++] = QChar(static_cast<char16_t>(c));
        }
    }
    out.truncate(used);
    return out;
}

std::string TTextView::FromWidgetText(const QString& raw) {
    std::string out;
    out.reserve(static_cast<std::size_t>(raw.size()) + 16);
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = raw.at(i).unicode();
        if (u < 256) {
            out.push_back(static_cast<char>(u));
        } else if (u == kBlockBreak) {
            out.append("\r\n");
        } else {
            if (QChar::isHighSurrogate(u) && i + 1 < n &&
                QChar::isLowSurrogate(raw.at(i + 1).unicode())) {
                ++i;
            }
            out.push_back(kUnmappable);
        }
    }
    return out;
}

QString TTextView::RawText() const {
    return widget_->document()->toRawText();
}

const std::string& TTextView::Model() const {
    if (!modelValid_) {
        model_ = FromWidgetText(RawText());
        modelValid_ = true;
    }
    return model_;
}

std::string TTextView::Text() const {
    return Model();
}

void TTextView::SetText(std::string_view text) {
    // Build the widget text before touching the widget; a failure leaves it as it was.
    const QString widgetText = ToWidgetText(text);
    std::string model(text);
    widget_->setPlainText(widgetText);
    model_ = std::move(model);
    modelValid_ = true;
}

void TTextView::Clear() {
    widget_->clear();
    model_.clear();
    modelValid_ = true;
}

void TTextView::SetFocus() {
    widget_->setFocus(Qt::OtherFocusReason);
}

int TTextView::CursorPosition(std::size_t modelPosition) const {
    const std::string& model = Model();
    const QString raw = RawText();
    UnitWalker walk(raw, model);
    while (!walk.AtEnd() && walk.ModelPos() < modelPosition) {
        walk.Advance(walk.Current());
    }
    return walk.RawPos();
}

std::size_t TTextView::ModelPosition(int cursorPosition) const {
    const std::string& model = Model();
    const QString raw = RawText();
    UnitWalker walk(raw, model);
    while (!walk.AtEnd() && walk.RawPos() < cursorPosition) {
        walk.Advance(walk.Current());
    }
    return walk.ModelPos();
}

std::size_t TTextView::SelStart() const {
    return ModelPosition(widget_->textCursor().selectionStart());
}

void TTextView::SetSelStart(std::size_t position) {
    QTextCursor cursor = widget_->textCursor();
    cursor.setPosition(CursorPosition(position));
    widget_->setTextCursor(cursor);
}

std::size_t TTextView::SelLength() const {
    const QTextCursor cursor = widget_->textCursor();
    return ModelPosition(cursor.selectionEnd()) - ModelPosition(cursor.selectionStart());
}

void TTextView::SetSelLength(std::size_t length) {
    const std::size_t start = SelStart();
    QTextCursor cursor = widget_->textCursor();
    cursor.setPosition(CursorPosition(start));
    cursor.setPosition(CursorPosition(start + length), QTextCursor::KeepAnchor);
    widget_->setTextCursor(cursor);
    widget_->ensureCursorVisible();
}

std::string TTextView::SelText() const {
    const std::size_t start = SelStart();
    return Model().substr(std::min(start, Model().size()), SelLength());
}

bool TTextView::CanUndo() const {
    return widget_->document()->isUndoAvailable();
}

void TTextView::Undo() {
    widget_->undo();
}

void TTextView::CutToClipboard() {
    widget_->cut();
}

void TTextView::CopyToClipboard() {
    widget_->copy();
}

void TTextView::PasteFromClipboard() {
    // The clipboard's text only. QPlainTextEdit::paste() would hand the clipboard to
    // TMemo::insertFromMimeData, which takes a file URL for a dropped file and imports
    // it; a file named on the clipboard is pasted as its name instead.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr || !data->hasText()) {
        return;
    }
    QTextCursor cursor = widget_->textCursor();
    cursor.insertText(data->text());
    widget_->setTextCursor(cursor);
    widget_->ensureCursorVisible();
}

void TTextView::ClearSelection() {
    widget_->textCursor().removeSelectedText();
}

void TTextView::SelectAll() {
    widget_->selectAll();
}

} // namespace quorvel
