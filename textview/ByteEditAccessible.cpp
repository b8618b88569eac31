#include "textview/ByteEditAccessible.h"

#include "textview/ByteEdit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPalette>

#include <algorithm>
#include <climits>
#include <utility>

namespace quorvel {

namespace {

// Every answer and every event carries a bounded amount of text, whatever is asked
// and however large the view, so that no reply grows beyond what the accessibility bus
// carries (a reader asks for more piece by piece).
// The most characters a reply carries; a longer range is cut short, its end told.
constexpr std::size_t kMaxReplyText = 1 << 20;
// Longer texts are not given whole as the value.
constexpr std::size_t kMaxValueText = 1 << 20;
// How far a word is looked for in either direction.
constexpr std::size_t kMaxWordLength = 4096;
// A sentence or paragraph is a line, cut into pieces of this many characters where
// the line is longer (a hex dump is one line).
constexpr std::size_t kMaxParagraphLength = 4096;

int ToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

std::size_t FromInt(int value) {
    return static_cast<std::size_t>(std::max(value, 0));
}

class TByteEditAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit TByteEditAccessible(TByteEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Not editable while a long command reads the views: edits are refused then.
        s.editable = Edit()->TakesEdits();
        s.readOnly = !Edit()->TakesEdits();
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // A reader reads a long text through the text interface, piece by piece.
            return Doc().Size() <= kMaxValueText ? Doc().Shown(0, Doc().Size()) : QString();
        }
        if (t == QAccessible::Description && !Edit()->QuietDescription().isEmpty()) {
            return Edit()->QuietDescription();
        }
        return QAccessibleWidget::text(t);
    }

    // ---- QAccessibleTextInterface ----
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && Edit()->HasSelection()) {
            *startOffset = Offset(Edit()->SelStart());
            *endOffset = Offset(Edit()->SelStart() + Edit()->SelLength());
        }
    }
    int selectionCount() const override { return Edit()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            Edit()->SetSelection(Edit()->CaretPosition(), Edit()->CaretPosition());
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            Edit()->SetSelection(Position(startOffset), Position(endOffset));
        }
    }
    int cursorPosition() const override { return Offset(Edit()->CaretPosition()); }
    void setCursorPosition(int position) override {
        const std::size_t pos = Position(position);
        Edit()->SetSelection(pos, pos);
    }

    QString text(int startOffset, int endOffset) const override {
        const std::size_t from = Position(startOffset);
        const std::size_t to = Bounded(from, std::max(from, Position(endOffset)));
        return Doc().Shown(from, to - from);
    }
    int characterCount() const override { return Offset(Doc().Size()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        const auto [from, to] = Unit(Position(offset), boundary);
        return Told(from, to, boundary, startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        const std::size_t at = Unit(Position(offset), boundary).first;
        if (at == 0 || boundary == QAccessible::NoBoundary) {
            return Report(0, 0, startOffset, endOffset);
        }
        const auto [from, to] = Unit(Doc().PrevChar(at), boundary);
        return Told(from, to, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        const std::size_t at = Unit(Position(offset), boundary).second;
        if (at >= Doc().Size() || boundary == QAccessible::NoBoundary) {
            return Report(Doc().Size(), Doc().Size(), startOffset, endOffset);
        }
        const auto [from, to] = Unit(at, boundary);
        return Told(from, to, boundary, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        const QRectF r = Edit()->CharacterRect(Position(offset));
        const QPoint topLeft = Edit()->viewport()->mapToGlobal(r.topLeft().toPoint());
        return QRect(topLeft,
                     QSize(std::max(1, static_cast<int>(r.width())), static_cast<int>(r.height())));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Edit()->viewport()->mapFromGlobal(point);
        if (!Edit()->viewport()->rect().contains(local)) {
            return -1;
        }
        return Offset(Edit()->PositionAt(local));
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        Edit()->ScrollTo(Position(startIndex));
    }
    bool IsBlank(std::size_t pos) const {
        const char32_t c = Doc().CharAt(pos);
        return c < 128 && TByteEdit::IsSpaceOrBreak(static_cast<char>(c));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // Runs of text split at the highlights; the characters of a highlight carry its
        // colour, the spaces and line breaks inside it do not.
        const std::size_t pos = Position(offset);
        std::size_t from = 0;
        std::size_t to = Doc().Size();
        QString attributes;
        for (const auto& [start, length] : Edit()->ExtraHighlights()) {
            const std::size_t end = std::min(start + length, Doc().Size());
            if (end <= pos) {
                from = std::max(from, end);
            } else if (start > pos) {
                to = std::min(to, start);
                break;
            } else if (length > 0) {
                // Within the highlight: the run of characters of the same kind as pos,
                // looked for as far as a word is (a longer run is told in parts).
                const bool blank = IsBlank(pos);
                from = pos;
                while (from > start && pos - from < kMaxWordLength && IsBlank(from - 1) == blank) {
                    --from;
                }
                to = pos + 1;
                while (to < end && to - pos < kMaxWordLength && IsBlank(to) == blank) {
                    ++to;
                }
                if (!blank) {
                    const QColor c = Edit()->ExtraHighlightColor();
                    attributes = QStringLiteral("background-color:rgb(%1,%2,%3);")
                                     .arg(c.red())
                                     .arg(c.green())
                                     .arg(c.blue());
                }
                break;
            }
        }
        *startOffset = Offset(from);
        *endOffset = Offset(to);
        return attributes;
    }

    // ---- QAccessibleEditableTextInterface ----
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Refused, with nothing changed, while the view takes no edits (the toolkit's bus
    // bridge answers the call as done all the same: its interface has no way to say no).
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        const std::size_t from = Position(startOffset);
        const std::size_t to = std::max(from, Position(endOffset));
        Edit()->ReplaceRange(from, to - from, text);
    }

private:
    TByteEdit* Edit() const { return static_cast<TByteEdit*>(widget()); }
    const TTextDocument& Doc() const { return Edit()->Document(); }
    int Offset(std::size_t pos) const { return ToInt(AccessibleOffset(Doc(), pos)); }
    std::size_t Position(int offset) const {
        return PositionOfAccessibleOffset(Doc(), FromInt(offset));
    }
    // The end of [from, to) cut to what one reply carries: at most kMaxReplyText
    // characters, never past the last offset an int can address, never inside a CR LF.
    std::size_t Bounded(std::size_t from, std::size_t to) const {
        const TTextDocument& doc = Doc();
        to = std::min(to, from + kMaxReplyText);
        if (AccessibleOffset(doc, to) > static_cast<std::size_t>(INT_MAX)) {
            to = std::max(from, PositionOfAccessibleOffset(doc, INT_MAX));
        }
        if (to > from && to < doc.Size() && doc.BreakLength(to - 1) == 2) {
            --to;
        }
        return to;
    }
    // Report, and for a line the row as shown: its offset before its text and its
    // characters after it, where the view shows them (the range stays the row's text).
    QString Told(std::size_t from, std::size_t to, QAccessible::TextBoundaryType boundary,
                 int* startOffset, int* endOffset) const {
        QString text = Report(from, to, startOffset, endOffset);
        // A row beyond the last offset is told as nothing, without its margins.
        if (boundary != QAccessible::LineBoundary || from >= to || text.isEmpty()) {
            return text;
        }
        const auto [start, end] = Edit()->RowBounds(from);
        const TTextRow row{start, end, end};
        const QString offset = Edit()->OffsetText(row);
        if (!offset.isEmpty()) {
            text.prepend(offset + QLatin1Char(' '));
        }
        const QString characters = Edit()->CharactersText(row);
        if (!characters.isEmpty()) {
            const bool broken = text.endsWith(QLatin1Char('\n'));
            if (broken) {
                text.chop(1);
            }
            text += QLatin1Char(' ') + characters + (broken ? QStringLiteral("\n") : QString());
        }
        return text;
    }
    // Tells the range [from, to) and gives its text: both as far as a reply carries,
    // so that the range told always matches the text.
    QString Report(std::size_t from, std::size_t to, int* startOffset, int* endOffset) const {
        if (AccessibleOffset(Doc(), from) >= static_cast<std::size_t>(INT_MAX)) {
            *startOffset = *endOffset = INT_MAX; // beyond what an offset can address
            return {};
        }
        to = Bounded(from, to);
        *startOffset = Offset(from);
        *endOffset = Offset(to);
        return Doc().Shown(from, to - from);
    }

    // The unit of text around `pos`, in positions.
    std::pair<std::size_t, std::size_t> Unit(std::size_t pos,
                                             QAccessible::TextBoundaryType boundary) const {
        const TTextDocument& doc = Doc();
        const std::size_t size = doc.Size();
        const ITextStore& store = doc.Store();
        switch (boundary) {
        case QAccessible::CharBoundary: {
            return {std::min(pos, size), doc.NextChar(pos)};
        }
        case QAccessible::WordBoundary: {
            if (pos >= size) {
                return {size, size};
            }
            if (doc.BreakLength(pos) > 0) {
                return {pos, pos + doc.BreakLength(pos)};
            }
            const bool word = Edit()->IsWordChar(pos);
            auto same = [&](std::size_t p) {
                return doc.BreakLength(p) == 0 && Edit()->IsWordChar(p) == word;
            };
            std::size_t from = pos;
            std::size_t to = pos + 1;
            while (from > 0 && pos - from < kMaxWordLength && same(from - 1) &&
                   !(from >= 2 && doc.BreakLength(from - 2) == 2)) {
                --from;
            }
            while (to < size && to - pos < kMaxWordLength && same(to)) {
                ++to;
            }
            return {from, to};
        }
        case QAccessible::LineBoundary: {
            const auto [from, to] = Edit()->RowBounds(pos);
            return {from, to + doc.BreakLength(to)};
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary: {
            const std::size_t line = store.LineOf(std::min(pos, size));
            const std::size_t start = store.LineStart(line);
            const std::size_t end = store.LineEnd(line);
            // A long line in pieces of kMaxParagraphLength, the last with the break.
            const std::size_t piece = (std::min(pos, end) - start) / kMaxParagraphLength;
            const std::size_t from = start + piece * kMaxParagraphLength;
            if (end - from > kMaxParagraphLength) {
                return {from, from + kMaxParagraphLength};
            }
            return {from, end + doc.BreakLength(end)};
        }
        case QAccessible::NoBoundary:
            return {0, size};
        }
        return {pos, pos};
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String(TByteEdit::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new TByteEditAccessible(static_cast<TByteEdit*>(object));
    }
    return nullptr;
}

} // namespace

std::size_t AccessibleOffset(const TTextDocument& doc, std::size_t pos) {
    const ITextStore& store = doc.Store();
    pos = std::min(pos, doc.Size());
    // Each CR LF before pos is one "\n"; a position between CR and LF counts as before it.
    std::size_t pairs = store.CrLfUpTo(pos);
    if (pos > 0 && doc.BreakLength(pos - 1) == 2) {
        ++pairs;
    }
    // A character beyond U+FFFF takes two UTF-16 units.
    return pos - pairs + doc.AstralBefore(pos);
}

std::size_t PositionOfAccessibleOffset(const TTextDocument& doc, std::size_t offset) {
    // Offsets grow with positions: the last position whose offset is not beyond
    // `offset` is the character that holds it (the first unit of a character beyond
    // U+FFFF, or the CR of a CR LF, names the character).
    std::size_t lo = 0;
    std::size_t hi = doc.Size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (AccessibleOffset(doc, mid) <= offset) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo > 0 && doc.BreakLength(lo - 1) == 2) {
        --lo; // between a CR and its LF: at the CR
    }
    return lo;
}

void InstallByteEditAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

QString AccessibleEventText(const TTextDocument& doc, std::size_t pos, std::size_t length) {
    if (!QAccessible::isActive()) {
        return {};
    }
    pos = std::min(pos, doc.Size());
    std::size_t end = pos + std::min(length, doc.Size() - pos);
    if (end - pos > kMaxEventText) {
        end = pos + kMaxEventText;
        if (doc.BreakLength(end - 1) == 2) {
            --end; // not into a CR LF
        }
    }
    return doc.Shown(pos, end - pos);
}

void NotifyAccessibleTextChange(TByteEdit* edit, std::size_t pos, const QString& removed,
                                const QString& inserted) {
    if (!QAccessible::isActive() || (removed.isEmpty() && inserted.isEmpty())) {
        return;
    }
    const std::size_t at = AccessibleOffset(edit->Document(), pos);
    if (at > static_cast<std::size_t>(INT_MAX)) {
        return; // where no offset reaches, no change can be told
    }
    const int offset = static_cast<int>(at);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(edit, offset, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(edit, offset, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(edit, offset, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void TAccessibleTextTeller::TextChanging(const TTextChange& change) {
    removed_ = AccessibleEventText(edit_->Document(), change.pos, change.removed);
}

void TAccessibleTextTeller::TextChanged(const TTextChange& change) {
    const QString removed = std::exchange(removed_, QString());
    NotifyAccessibleTextChange(edit_, change.pos, removed,
                               AccessibleEventText(edit_->Document(), change.pos, change.added));
}

void NotifyAccessibleCaret(TByteEdit* edit, bool selectionChanged) {
    if (!QAccessible::isActive()) {
        return;
    }
    const TTextDocument& doc = edit->Document();
    const int caret = ToInt(AccessibleOffset(doc, edit->CaretPosition()));
    if (selectionChanged) {
        const std::size_t start = edit->SelStart();
        const int from = edit->HasSelection() ? ToInt(AccessibleOffset(doc, start)) : -1;
        const int to =
            edit->HasSelection() ? ToInt(AccessibleOffset(doc, start + edit->SelLength())) : -1;
        QAccessibleTextSelectionEvent event(edit, from, to);
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(edit, caret);
        QAccessible::updateAccessibility(&event);
    }
}

void NotifyAccessibleEditable(TByteEdit* edit) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    changed.editable = true;
    changed.readOnly = true;
    QAccessibleStateChangeEvent event(edit, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace quorvel
