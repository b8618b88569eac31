// Word movement over a document as Qt's text edits move (QTextCursor's NextWord,
// PreviousWord, StartOfWord and EndOfWord): within a line a word is a run of characters
// that are neither white space nor separators, or a run of separators (ASCII
// punctuation but '_'); the moves skip white space after a word forwards and before it
// backwards. A line break stops every move: at a line's end the next stop is past the
// break, at a line's start the previous one is before it, so a break is deleted or
// crossed on its own. A move looks at most 16384 characters either way: a longer word
// (or run of white space) is crossed in parts, so that a key costs the same in a line
// of gigabytes.
#pragma once

#include "textview/TextDocument.h"

#include <cstddef>
#include <utility>

namespace quorvel {

// White space within a line: the characters QChar::isSpace takes (tab, vertical tab,
// form feed, space, NEL, no-break space...), line breaks apart.
bool IsWordSpace(char32_t c);
// Characters that make words of their own: ASCII punctuation but '_'.
bool IsWordSeparator(char32_t c);

// Where Ctrl+Right and Ctrl+Delete stop from `pos`.
std::size_t NextWordStop(const TTextDocument& doc, std::size_t pos);
// Where Ctrl+Left and Ctrl+Backspace stop from `pos`.
std::size_t PrevWordStop(const TTextDocument& doc, std::size_t pos);
// The word a double click at `pos` selects: from the start of the word at or before
// `pos` to its end, both in the line of `pos` (empty when there is none).
std::pair<std::size_t, std::size_t> WordUnderCursor(const TTextDocument& doc, std::size_t pos);

} // namespace quorvel
