#include "textview/WordMotion.h"

#include <QChar>

#include <algorithm>

namespace quorvel {

namespace {

// The most characters a move looks at on either side of where it starts: a word or a run
// of white space longer than this (a line of digits of gigabytes shown from disk) is
// crossed in parts of this length, so that a key costs the same at any size.
constexpr std::size_t kMaxWordRun = 16384;

struct TLine {
    std::size_t start;
    std::size_t end; // before its break
};

// The line that holds `pos`, cut to kMaxWordRun characters on either side of it.
TLine LineAround(const TTextDocument& doc, std::size_t pos) {
    const ITextStore& store = doc.Store();
    const std::size_t line = store.LineOf(pos);
    const std::size_t start = store.LineStart(line);
    const std::size_t end = store.LineEnd(line);
    return {pos - start > kMaxWordRun ? pos - kMaxWordRun : start,
            end > pos && end - pos > kMaxWordRun ? pos + kMaxWordRun : end};
}

bool Space(const TTextDocument& doc, std::size_t pos) {
    return IsWordSpace(doc.CharAt(pos));
}

bool Separator(const TTextDocument& doc, std::size_t pos) {
    return IsWordSeparator(doc.CharAt(pos));
}

// The end of the word that starts at `pos`, not past `end`: a run of separators, or of
// characters that are neither separators nor white space.
std::size_t WordEnd(const TTextDocument& doc, std::size_t pos, std::size_t end) {
    if (pos < end && Separator(doc, pos)) {
        while (pos < end && Separator(doc, pos)) {
            ++pos;
        }
    } else {
        while (pos < end && !Space(doc, pos) && !Separator(doc, pos)) {
            ++pos;
        }
    }
    return pos;
}

// The start of the word that ends at `pos` after the white space before `pos`, not
// before `start`.
std::size_t WordStart(const TTextDocument& doc, std::size_t pos, std::size_t start) {
    while (pos > start && Space(doc, pos - 1)) {
        --pos;
    }
    if (pos > start && Separator(doc, pos - 1)) {
        while (pos > start && Separator(doc, pos - 1)) {
            --pos;
        }
    } else {
        while (pos > start && !Space(doc, pos - 1) && !Separator(doc, pos - 1)) {
            --pos;
        }
    }
    return pos;
}

} // namespace

bool IsWordSpace(char32_t c) {
    return c != '\r' && c != '\n' && c <= 0xFFFF && QChar(static_cast<char16_t>(c)).isSpace();
}

bool IsWordSeparator(char32_t c) {
    return c != '_' && ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                        (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E));
}

std::size_t NextWordStop(const TTextDocument& doc, std::size_t pos) {
    pos = std::min(pos, doc.Size());
    const TLine line = LineAround(doc, pos);
    if (pos >= line.end) {
        return doc.NextChar(pos); // over the line break alone
    }
    pos = WordEnd(doc, pos, line.end);
    while (pos < line.end && Space(doc, pos)) {
        ++pos;
    }
    return pos;
}

std::size_t PrevWordStop(const TTextDocument& doc, std::size_t pos) {
    pos = std::min(pos, doc.Size());
    const TLine line = LineAround(doc, pos);
    if (pos <= line.start) {
        return doc.PrevChar(pos); // over the line break alone
    }
    return WordStart(doc, std::min(pos, line.end), line.start);
}

std::pair<std::size_t, std::size_t> WordUnderCursor(const TTextDocument& doc, std::size_t pos) {
    pos = std::min(pos, doc.Size());
    const TLine line = LineAround(doc, pos);
    pos = std::min(pos, line.end);
    std::size_t start = pos;
    // At the line's end after white space or a separator there is no word to go back to;
    // elsewhere the word is the one that holds the character at `pos` or ends before it.
    if (pos > line.start &&
        !(pos == line.end && (Space(doc, pos - 1) || Separator(doc, pos - 1)))) {
        start = WordStart(doc, pos < line.end ? pos + 1 : pos, line.start);
    }
    return {start, start < line.end ? WordEnd(doc, start, line.end) : start};
}

} // namespace quorvel
