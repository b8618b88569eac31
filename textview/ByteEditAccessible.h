// Screen-reader support of TByteEdit. The accessible text is the text as shown: each
// line break (CR LF, lone CR, lone LF) is one "\n", a character beyond U+FFFF takes two
// UTF-16 units; offsets count in that text.
#pragma once

#include "textview/TextDocument.h"

#include <QString>

#include <cstddef>
#include <memory>

namespace quorvel {

class TByteEdit;

// Offsets of the accessible text and positions of the document, both ways.
std::size_t AccessibleOffset(const TTextDocument& doc, std::size_t pos);
std::size_t PositionOfAccessibleOffset(const TTextDocument& doc, std::size_t offset);

// Registers the accessible interface of TByteEdit with Qt (once).
void InstallByteEditAccessibility();

// The most characters an event tells of a change: a longer change is told by its start
// (a reader asks for the rest), so that no event grows with the text.
inline constexpr std::size_t kMaxEventText = 4096;

// The text of [pos, pos + length) as an event tells it: its first kMaxEventText
// characters; empty while no screen reader listens.
QString AccessibleEventText(const TTextDocument& doc, std::size_t pos, std::size_t length);

// Events for screen readers; each does nothing while no screen reader listens. A
// change at `pos` removed the text `removed` and put `inserted` in its place, each as
// AccessibleEventText gives it; a write of the whole text is a change at 0.
void NotifyAccessibleTextChange(TByteEdit* edit, std::size_t pos, const QString& removed,
                                const QString& inserted);
void NotifyAccessibleCaret(TByteEdit* edit, bool selectionChanged);

// An observer of the view's document that tells screen readers each change as
// NotifyAccessibleTextChange does: the text that goes, taken before the change, and
// the text that came.
class TAccessibleTextTeller final : public ITextObserver {
public:
    explicit TAccessibleTextTeller(TByteEdit* edit) : edit_(edit) {}
    void TextChanging(const TTextChange& change) override;
    void TextChanged(const TTextChange& change) override;

private:
    TByteEdit* edit_;
    QString removed_; // of the change being made
};
// The view began or stopped taking edits (TByteEdit::TakesEdits).
void NotifyAccessibleEditable(TByteEdit* edit);

} // namespace quorvel
