// Screen-reader support of TByteEdit. The accessible text is the text as shown: each
// line break (CR LF, lone CR, lone LF) is one "\n", a character beyond U+FFFF takes two
// UTF-16 units; offsets count in that text.
#pragma once

#include <QString>

#include <cstddef>

namespace quorvel {

class TByteEdit;
class TTextDocument;

// Offsets of the accessible text and positions of the document, both ways.
std::size_t AccessibleOffset(const TTextDocument& doc, std::size_t pos);
std::size_t PositionOfAccessibleOffset(const TTextDocument& doc, std::size_t offset);

// Registers the accessible interface of TByteEdit with Qt (once).
void InstallByteEditAccessibility();

// Events for screen readers; each does nothing while no screen reader listens.
void NotifyAccessibleTextChange(TByteEdit* edit, std::size_t pos, const QString& removed,
                                const QString& inserted);
void NotifyAccessibleTextWritten(TByteEdit* edit);
void NotifyAccessibleCaret(TByteEdit* edit, bool selectionChanged);

} // namespace quorvel
