// A view's text as the user sees and edits it: the bytes of a text store, the
// characters beyond 0..255 that were typed or pasted (each held as the byte '?', with
// its code point kept aside), and the undo history of the user's edits.
#pragma once

#include "textview/TextStore.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// A character outside 0..255 at a position of the text.
struct TWideChar {
    std::size_t pos;
    char32_t code;
    friend bool operator==(const TWideChar&, const TWideChar&) = default;
};

// A stretch of text as it is edited: bytes and the wide characters among them
// (positions relative to the stretch).
struct TEditText {
    TBytes bytes;
    std::vector<TWideChar> wides;

    // Appends `more` after this text, its wide characters moved along.
    void Append(const TEditText& more) {
        for (TWideChar w : more.wides) {
            w.pos += bytes.size();
            wides.push_back(w);
        }
        bytes.append(more.bytes);
    }
};

class TTextDocument {
public:
    static constexpr char kWideByte = '?';

    explicit TTextDocument(std::unique_ptr<ITextStore> store = MakePieceTextStore());

    const ITextStore& Store() const { return *store_; }
    std::size_t Size() const { return store_->Size(); }
    // The whole text in one string: for small texts and tests.
    std::string Text() const { return store_->Range(0, Size()); }

    // Takes `text` (or `pieces`) as the whole text; forgets the undo history and the wide
    // characters. On failure (std::bad_alloc) the document is as it was.
    void SetText(std::string&& text);
    void SetPieces(TPieceList pieces);

    // The character shown at `pos`: its byte, or the wide character kept for it.
    char32_t CharAt(std::size_t pos) const;
    // The wide characters in [from, to), ascending.
    std::vector<TWideChar> WidesIn(std::size_t from, std::size_t to) const;
    bool HasWides() const { return !wides_.empty(); }
    // How many characters beyond U+FFFF stand before `pos`.
    std::size_t AstralBefore(std::size_t pos) const;

    // Text the user typed or pasted: "\r\n", "\r" and "\n" become CR LF, characters
    // beyond 0..255 (a surrogate pair is one) become wide characters.
    static TEditText FromUser(QStringView text);
    // [pos, pos + length) as shown: each line break is one "\n".
    QString Shown(std::size_t pos, std::size_t length) const;
    // The characters [pos, pos + length): bytes and wide characters.
    TEditText Chars(std::size_t pos, std::size_t length) const;

    enum class TEditKind { Other, Typing };
    // A user edit: [pos, pos + length) becomes `piece`. Typing right after typing
    // joins the same undo step.
    void Edit(std::size_t pos, std::size_t length, TEditText piece,
              TEditKind kind = TEditKind::Other);

    // The bytes the text, its index and its undo history hold, each block counted once.
    std::size_t MemoryBytes() const;

    // Where a change stands and what it does: at `pos`, `removed` characters become
    // `inserted` ones.
    struct TChangeSpan {
        std::size_t pos;
        std::size_t removed;
        std::size_t inserted;
    };
    // The change that the next Undo or Redo makes (CanUndo, CanRedo must hold).
    TChangeSpan NextUndo() const;
    TChangeSpan NextRedo() const;

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Undoes or redoes one step; returns the range of text it put back.
    std::pair<std::size_t, std::size_t> Undo();
    std::pair<std::size_t, std::size_t> Redo();
    void ClearHistory();

    // Line breaks: the number of bytes of the break that starts at `pos` (2 for CR LF,
    // 1 for a lone CR or LF, 0 for no break).
    std::size_t BreakLength(std::size_t pos) const;
    // The position after the character at `pos`, and the one before the character that
    // ends at `pos`: a CR LF is one character, and the ends of the text stay as they are.
    std::size_t NextChar(std::size_t pos) const;
    std::size_t PrevChar(std::size_t pos) const;

private:
    // A stretch of text as an undo step keeps it: the store's pieces, which share their
    // bytes with the text instead of copying them, and its wide characters.
    struct TKept {
        TPieceList pieces;
        std::size_t length = 0;
        std::vector<TWideChar> wides; // positions relative to the stretch
    };
    struct TStep {
        std::size_t pos = 0;
        TKept removed;
        TKept inserted;
        TEditKind kind = TEditKind::Other;
    };
    TKept Keep(std::size_t pos, std::size_t length) const;
    // Makes room so that ReplaceWides with `added` more cannot fail.
    void ReserveWides(std::size_t added);
    // The wide characters of [pos, pos + length) become `wides` (relative to pos), those
    // after it move by added - length. Does not fail after ReserveWides.
    void ReplaceWides(std::size_t pos, std::size_t length, std::size_t added,
                      const std::vector<TWideChar>& wides) noexcept;
    std::pair<std::size_t, std::size_t> Apply(std::vector<TStep>& from, std::vector<TStep>& to,
                                              bool undo);

    std::unique_ptr<ITextStore> store_;
    std::vector<TWideChar> wides_;        // ascending by position
    std::vector<std::size_t> astralUpTo_; // per wide character, those beyond U+FFFF before it
    std::vector<TStep> undo_;
    std::vector<TStep> redo_;
};

} // namespace quorvel
