#include "TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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
    UnitWalker(const QString& raw, std::string_view model, const std::vector<int>& softBreaks)
        : raw_(raw), model_(model), soft_(softBreaks) {}

    bool AtEnd() const { return rawPos_ >= raw_.size(); }
    int RawPos() const { return static_cast<int>(rawPos_); }
    std::size_t ModelPos() const { return modelPos_; }

    bool AtSoftBreak() const {
        return softIndex_ < soft_.size() && soft_[softIndex_] == static_cast<int>(rawPos_);
    }

    Unit Current() const {
        const char16_t u = raw_.at(rawPos_).unicode();
        if (u == kBlockBreak) {
            if (AtSoftBreak()) {
                return {1, 0};
            }
            // Written as CR LF, or as a lone CR or LF that the widget made a break of.
            const bool pair = modelPos_ + 1 < model_.size() && model_[modelPos_] == '\r' &&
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
        if (AtSoftBreak()) {
            ++softIndex_;
        }
        rawPos_ += static_cast<qsizetype>(unit.rawLength);
        modelPos_ += unit.modelLength;
    }

private:
    const QString& raw_;
    std::string_view model_;
    const std::vector<int>& soft_;
    qsizetype rawPos_ = 0;
    std::size_t modelPos_ = 0;
    std::size_t softIndex_ = 0;
};

// Appends one model line (no line breaks in it) to the widget text as Latin-1.
void AppendLatin1(QString& out, std::string_view line) {
    out.append(QLatin1String(line.data(), static_cast<qsizetype>(line.size())));
}

// The length of the next piece of a long line: up to and including the last space
// among its first kMaxPieceLength characters (`lastSpace`, or -1), unless that leaves
// the piece shorter than half of that.
std::size_t PieceLength(qsizetype lastSpace) {
    constexpr std::size_t kMax = TTextView::kMaxPieceLength;
    return lastSpace >= static_cast<qsizetype>(kMax / 2) ? static_cast<std::size_t>(lastSpace) + 1
                                                         : kMax;
}

// Text the user pastes or drops, as widget text: line breaks of any kind as block
// breaks, long lines in pieces; `softBreaks` gets the pieces' breaks as offsets.
QString PastedWidgetText(QStringView text, std::vector<int>& softBreaks) {
    softBreaks.clear();
    QString out;
    out.reserve(text.size() + text.size() / static_cast<qsizetype>(TTextView::kMaxPieceLength));
    constexpr auto kMax = static_cast<qsizetype>(TTextView::kMaxPieceLength);
    qsizetype i = 0;
    while (i <= text.size()) {
        qsizetype lineEnd = i;
        while (lineEnd < text.size() && text[lineEnd] != QLatin1Char('\r') &&
               text[lineEnd] != QLatin1Char('\n') && text[lineEnd] != QChar(kBlockBreak)) {
            ++lineEnd;
        }
        QStringView line = text.sliced(i, lineEnd - i);
        while (line.size() > kMax) {
            const auto cut =
                static_cast<qsizetype>(PieceLength(line.first(kMax).lastIndexOf(QLatin1Char(' '))));
            out.append(line.first(cut));
            softBreaks.push_back(static_cast<int>(out.size()));
            out.append(QChar(kBlockBreak));
            line = line.sliced(cut);
        }
        out.append(line);
        if (lineEnd == text.size()) {
            break;
        }
        i = lineEnd + 1;
        if (text[lineEnd] == QLatin1Char('\r') && i < text.size() && text[i] == QLatin1Char('\n')) {
            ++i;
        }
        out.append(QChar(kBlockBreak));
    }
    return out;
}

// The widget text for `text`, with the positions of the soft breaks it puts in.
QString ToWidgetText(std::string_view text, std::vector<int>& softBreaks) {
    softBreaks.clear();
    QString out;
    out.reserve(static_cast<qsizetype>(text.size() + text.size() / TTextView::kMaxPieceLength));
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t lineEnd = std::min(text.find_first_of("\r\n", i), text.size());
        std::string_view line = text.substr(i, lineEnd - i);
        while (line.size() > TTextView::kMaxPieceLength) {
            const std::size_t space = line.rfind(' ', TTextView::kMaxPieceLength - 1);
            const std::size_t cut =
                PieceLength(space == std::string_view::npos ? -1 : static_cast<qsizetype>(space));
            AppendLatin1(out, line.substr(0, cut));
            softBreaks.push_back(static_cast<int>(out.size()));
            out.append(QChar(kBlockBreak));
            line.remove_prefix(cut);
        }
        AppendLatin1(out, line);
        if (lineEnd == text.size()) {
            break;
        }
        // CR LF, a lone CR or a lone LF: one block break.
        i = lineEnd + 1;
        if (text[lineEnd] == '\r' && i < text.size() && text[i] == '\n') {
            ++i;
        }
        out.append(QChar(kBlockBreak));
    }
    return out;
}

// The model text of widget text, leaving out the soft breaks.
std::string FromWidgetText(const QString& raw, const std::vector<int>& softBreaks) {
    std::string out;
    out.reserve(static_cast<std::size_t>(raw.size()) + 16);
    const qsizetype n = raw.size();
    std::size_t soft = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = raw.at(i).unicode();
        if (u < 256) {
            out.push_back(static_cast<char>(u));
        } else if (u == kBlockBreak) {
            if (soft < softBreaks.size() && softBreaks[soft] == i) {
                ++soft;
                continue;
            }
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

// The path of the first local file among the URLs, as the bytes of its name: a name
// need not be UTF-8, and going through a QString would replace what is not.
QByteArray FirstLocalFile(const QMimeData* source) {
    if (source == nullptr || !source->hasUrls()) {
        return {};
    }
    for (const QUrl& url : source->urls()) {
        if (url.isLocalFile()) {
            return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        }
    }
    return {};
}

} // namespace

// ---- TMemo ---------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
    return !FirstLocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void TMemo::dropEvent(QDropEvent* event) {
    const QByteArray path = FirstLocalFile(event->mimeData());
    if (path.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Signalled once the drop has ended: the import it starts shows dialogs, and the
    // drag source waits for the drop's answer.
    QTimer::singleShot(0, this, [this, path] { emit FileDropped(path); });
}

void TMemo::insertFromMimeData(const QMimeData* source) {
    if (view_ == nullptr || source == nullptr || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted or dropped text: a long line goes in as pieces, as if it had been written.
    std::vector<int> softBreaks;
    const QString text = PastedWidgetText(source->text(), softBreaks);
    view_->pendingSoftBreaks_ = std::move(softBreaks);
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    view_->pendingSoftBreaks_.clear();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const {
    if (view_ == nullptr) {
        return QPlainTextEdit::createMimeDataFromSelection();
    }
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(view_->WidgetTextBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // Backspace and Delete next to a soft break act on the character beyond it, as
    // they would if the line were shown in one piece.
    QTextCursor cursor = textCursor();
    if (view_ != nullptr && !cursor.hasSelection() && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Backspace && view_->IsSoftBreak(cursor.position() - 1)) {
            cursor.movePosition(QTextCursor::PreviousCharacter);
            setTextCursor(cursor);
        } else if (event->key() == Qt::Key_Delete && view_->IsSoftBreak(cursor.position())) {
            cursor.movePosition(QTextCursor::NextCharacter);
            setTextCursor(cursor);
        }
    }
    if (view_ != nullptr &&
        (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        view_->UndoStep([this, event] { QPlainTextEdit::keyPressEvent(event); });
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- TTextView -----------------------------------------------------------------------

TTextView::TTextView(TMemo* widget) : widget_(widget) {
    widget_->view_ = this;
    contentsConnection_ = QObject::connect(widget_->document(), &QTextDocument::contentsChange,
                                           widget_, [this](int position, int removed, int added) {
                                               OnContentsChange(position, removed, added);
                                           });
}

TTextView::~TTextView() {
    QObject::disconnect(contentsConnection_);
    widget_->view_ = nullptr;
}

void TTextView::OnContentsChange(int position, int charsRemoved, int charsAdded) {
    if (writing_) {
        return;
    }
    // The user changed the text: the widget is the authority again. Soft breaks
    // before the change stay, those after it move, and those removed are gone; a
    // break the user types or pastes is a line break.
    modelValid_ = false;
    const int end = position + charsRemoved;
    const int shift = charsAdded - charsRemoved;
    const QTextDocument* document = widget_->document();
    std::vector<int> kept;
    std::vector<int> removed;
    kept.reserve(softBreaks_.size());
    for (const int p : softBreaks_) {
        if (p < position) {
            kept.push_back(p);
        } else if (p >= end) {
            kept.push_back(p + shift);
        } else if (charsRemoved == charsAdded && document->characterAt(p) == QChar(kBlockBreak)) {
            kept.push_back(p); // a change of format only
        } else {
            removed.push_back(p - position);
        }
    }
    if (!removed.empty()) {
        removedSoftBreaks_[{position, charsRemoved}] = std::move(removed);
    }
    // Pasted text comes with the breaks of its pieces.
    if (!pendingSoftBreaks_.empty() && charsAdded > 0) {
        for (const int offset : pendingSoftBreaks_) {
            const int p = position + offset;
            kept.insert(std::lower_bound(kept.begin(), kept.end(), p), p);
        }
        pendingSoftBreaks_.clear();
    }
    // An undo that puts removed text back brings its soft breaks back with it.
    if (undoing_ && charsAdded > 0) {
        const auto restored = removedSoftBreaks_.find({position, charsAdded});
        if (restored != removedSoftBreaks_.end()) {
            for (const int offset : restored->second) {
                const int p = position + offset;
                if (document->characterAt(p) == QChar(kBlockBreak)) {
                    kept.insert(std::lower_bound(kept.begin(), kept.end(), p), p);
                }
            }
        }
    }
    softBreaks_ = std::move(kept);
}

template <typename Step> void TTextView::UndoStep(Step&& step) {
    undoing_ = true;
    try {
        step();
    } catch (...) {
        undoing_ = false;
        throw;
    }
    undoing_ = false;
}

bool TTextView::IsSoftBreak(int position) const {
    return std::binary_search(softBreaks_.begin(), softBreaks_.end(), position);
}

QString TTextView::WidgetTextBetween(int from, int to) const {
    const QString raw = RawText();
    from = std::clamp(from, 0, static_cast<int>(raw.size()));
    to = std::clamp(to, from, static_cast<int>(raw.size()));
    QString out;
    out.reserve(to - from);
    for (int i = from; i < to; ++i) {
        const QChar c = raw.at(i);
        if (c == QChar(kBlockBreak)) {
            if (!IsSoftBreak(i)) {
                out.append(QLatin1Char('\n'));
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

QString TTextView::RawText() const {
    return widget_->document()->toRawText();
}

const std::string& TTextView::Model() const {
    if (!modelValid_) {
        model_ = FromWidgetText(RawText(), softBreaks_);
        modelValid_ = true;
    }
    return model_;
}

std::string TTextView::Text() const {
    return Model();
}

bool TTextView::IsEmpty() const {
    return Model().empty();
}

bool TTextView::HasSelection() const {
    const QTextCursor cursor = widget_->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Pieces are never empty, so a selection holds text unless it is one soft break.
    return end > start && !(end - start == 1 && IsSoftBreak(start));
}

void TTextView::SetText(std::string_view text) {
    // Build everything before touching the widget; a failure leaves it as it was.
    std::vector<int> softBreaks;
    const QString widgetText = ToWidgetText(text, softBreaks);
    std::string model(text);
    writing_ = true;
    widget_->setPlainText(widgetText);
    writing_ = false;
    model_ = std::move(model);
    modelValid_ = true;
    softBreaks_ = std::move(softBreaks);
    removedSoftBreaks_.clear();
}

void TTextView::Clear() {
    writing_ = true;
    widget_->clear();
    writing_ = false;
    model_.clear();
    modelValid_ = true;
    softBreaks_.clear();
    removedSoftBreaks_.clear();
}

void TTextView::SetFocus() {
    widget_->setFocus(Qt::OtherFocusReason);
}

std::pair<int, int> TTextView::CursorRange(std::size_t start, std::size_t end) const {
    const std::string& model = Model();
    const QString raw = RawText();
    UnitWalker walk(raw, model, softBreaks_);
    while (!walk.AtEnd() && (walk.ModelPos() < start || walk.AtSoftBreak())) {
        walk.Advance(walk.Current());
    }
    const int rawStart = walk.RawPos();
    while (!walk.AtEnd() && walk.ModelPos() < end) {
        walk.Advance(walk.Current());
    }
    return {rawStart, std::max(rawStart, walk.RawPos())};
}

std::size_t TTextView::ModelPosition(int cursorPosition) const {
    const std::string& model = Model();
    const QString raw = RawText();
    UnitWalker walk(raw, model, softBreaks_);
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
    cursor.setPosition(CursorRange(position, position).first);
    widget_->setTextCursor(cursor);
}

std::size_t TTextView::SelLength() const {
    const QTextCursor cursor = widget_->textCursor();
    return ModelPosition(cursor.selectionEnd()) - ModelPosition(cursor.selectionStart());
}

void TTextView::SetSelLength(std::size_t length) {
    const std::size_t start = SelStart();
    const auto [from, to] = CursorRange(start, start + length);
    QTextCursor cursor = widget_->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    widget_->setTextCursor(cursor);
    widget_->ensureCursorVisible();
}

std::string TTextView::SelText() const {
    const std::size_t start = std::min(SelStart(), Model().size());
    return Model().substr(start, SelLength());
}

bool TTextView::CanUndo() const {
    return widget_->document()->isUndoAvailable();
}

void TTextView::Undo() {
    UndoStep([this] { widget_->undo(); });
}

void TTextView::CutToClipboard() {
    widget_->cut();
}

void TTextView::CopyToClipboard() {
    widget_->copy();
}

void TTextView::PasteFromClipboard() {
    widget_->paste();
}

void TTextView::ClearSelection() {
    widget_->textCursor().removeSelectedText();
}

void TTextView::SelectAll() {
    widget_->selectAll();
}

} // namespace quorvel
