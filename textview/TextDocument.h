// A view's text as the user sees and edits it: the bytes of a text store, the
// characters beyond 0..255 that were typed or pasted (each held as the byte '?', with
// its code point kept aside), and the undo history of the user's edits.
//
// As QTextDocument tells its layout and its listeners, the document tells its observers
// of every change it makes (an edit, an undo or redo, a write of the whole text) as
// (position, removed, added): nobody else pushes a change to the layout, the scroll bar,
// the screen readers or the view's signals.
#pragma once

#include "textview/TextStore.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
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

// A change of a document: at `pos`, `removed` characters became `added` ones.
struct TTextChange {
    std::size_t pos = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    // The whole text was written anew (SetText, SetPieces): the undo history and the
    // wide characters went with the old text. Else a user's edit, undo or redo.
    bool written = false;
};

// What a document tells of each change, in this order, each observer in the order it
// was added: TextChanging while the text still holds what goes (an observer that runs
// out of memory there stops the change, with nothing changed), TextChanged once the
// change is made, and ChangeDone once every observer has been told (as QTextDocument
// tells its cursors' moves last).
class ITextObserver {
public:
    virtual void TextChanging(const TTextChange& /*change*/) {}
    virtual void TextChanged(const TTextChange& change) = 0;
    virtual void ChangeDone(const TTextChange& /*change*/) {}

protected:
    ~ITextObserver() = default;
};

// Runs every part, even where an earlier one ran out of memory, so that a change once
// made is told to all who must know of it; then throws std::bad_alloc if any part did.
template <class... Parts> void RunEach(Parts&&... parts) {
    bool failed = false;
    auto run = [&](auto& part) {
        try {
            part();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    (run(parts), ...);
    if (failed) {
        throw std::bad_alloc();
    }
}

class TTextDocument {
public:
    static constexpr char kWideByte = '?';

    explicit TTextDocument(std::unique_ptr<ITextStore> store = MakePieceTextStore());

    TTextDocument(const TTextDocument&) = delete;
    TTextDocument& operator=(const TTextDocument&) = delete;

    // Observers are told of every change from now on (see ITextObserver); they outlive
    // the document or are removed first. Observing changes nothing, so a document seen
    // as const can be observed (an index kept beside the view's text). Throws
    // std::bad_alloc.
    void AddObserver(ITextObserver& observer) const;
    void RemoveObserver(ITextObserver& observer) const;

    const ITextStore& Store() const { return *store_; }
    std::size_t Size() const { return store_->Size(); }
    // The whole text in one string: for small texts and tests.
    std::string Text() const { return store_->Range(0, Size()); }

    // Where a change that was made whole, but whose telling ran out of memory, is
    // reported: with a report set, such a change does not throw, so that a caller hears
    // of a failure only when nothing changed. Without one it throws std::bad_alloc.
    void SetLateFailureReport(std::function<void(std::exception_ptr)> report) {
        lateFailure_ = std::move(report);
    }

    // Takes `text` (or `pieces`) as the whole text; forgets the undo history and the wide
    // characters. On failure (std::bad_alloc) the document is as it was, or, when only
    // the telling ran out of memory and no late failure report is set, it has changed
    // and every observer was told.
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
    // joins the same undo step. It is told even when it changes nothing (the view's
    // caret goes to it). Fails as SetPieces does.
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
    // Undoes or redoes one step; returns the range of text it put back. Fails as
    // SetPieces does.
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
    // `pos` clamped to the text and moved off the middle of a CR LF, to before it.
    std::size_t Snap(std::size_t pos) const;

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
    void EditText(std::size_t pos, std::size_t length, TEditText piece, TEditKind kind);
    TKept Keep(std::size_t pos, std::size_t length) const;
    // Makes room so that ReplaceWides with `added` more cannot fail.
    void ReserveWides(std::size_t added);
    // The wide characters of [pos, pos + length) become `wides` (relative to pos), those
    // after it move by added - length. Does not fail after ReserveWides.
    void ReplaceWides(std::size_t pos, std::size_t length, std::size_t added,
                      const std::vector<TWideChar>& wides) noexcept;
    std::pair<std::size_t, std::size_t> Apply(std::vector<TStep>& from, std::vector<TStep>& to,
                                              bool undo);
    // Makes the change by `make` (which throws with nothing changed, or changes the text
    // whole) and tells the observers of it.
    template <class Make> void Change(const TTextChange& change, Make&& make);

    std::unique_ptr<ITextStore> store_;
    std::vector<TWideChar> wides_;        // ascending by position
    std::vector<std::size_t> astralUpTo_; // per wide character, those beyond U+FFFF before it
    std::vector<TStep> undo_;
    std::vector<TStep> redo_;
    mutable std::vector<ITextObserver*> observers_;
    std::function<void(std::exception_ptr)> lateFailure_;
};

} // namespace quorvel
