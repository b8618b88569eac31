// Storage of a view's text: 8-bit bytes held as pieces (engine/TextPieces.h), whose
// tree also answers where its lines start.
//
// The painting and the commands reach the text only through ITextStore. Nothing here
// needs the text in one piece of memory: it is read by position, copied by range, or
// walked run by run.
#pragma once

#include "engine/TextPieces.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

class ITextStore {
public:
    virtual ~ITextStore() = default;

    virtual std::size_t Size() const = 0;
    virtual char At(std::size_t pos) const = 0;
    // Copies [pos, pos + length) to `out`; the range must lie within the text.
    virtual void Copy(std::size_t pos, std::size_t length, char* out) const = 0;
    // Hands [pos, pos + length) to `sink` run by run until it returns false; returns
    // false when it did.
    virtual bool ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) const = 0;
    // The text as its pieces, for the engine's walks over it.
    virtual const TPieceText& Text() const = 0;
    // The pieces of [pos, pos + length): what an undo step keeps of removed text.
    // Throws std::bad_alloc.
    virtual TPieceList Pieces(std::size_t pos, std::size_t length) const = 0;

    // Keeps `bytes` in the store's own blocks and returns the pieces that show them,
    // to be put in the text by ReplacePieces. Throws std::bad_alloc.
    virtual TPieceList Keep(std::string_view bytes) = 0;
    // The same, taking the string itself where it is large, without a copy.
    virtual TPieceList Keep(TBytes&& bytes) = 0;
    // Replaces [pos, pos + removed) with `inserted`. Throws std::bad_alloc with the text
    // unchanged.
    virtual void ReplacePieces(std::size_t pos, std::size_t removed,
                               const TPieceList& inserted) = 0;
    // Takes `pieces` as the whole new text. Either succeeds or throws with the old text
    // and index untouched.
    virtual void Assign(TPieceList pieces) = 0;

    // The bytes the store holds for the text and its index.
    virtual std::size_t MemoryBytes() const = 0;

    // Lines: at least one; line 0 starts at 0.
    virtual std::size_t LineCount() const = 0;
    virtual std::size_t LineStart(std::size_t line) const = 0;
    // The line that holds `pos` (a position at a break belongs to the line it ends).
    virtual std::size_t LineOf(std::size_t pos) const = 0;
    // How many of the breaks that end lines 0 .. line - 1 are CR LF.
    virtual std::size_t CrLfBefore(std::size_t line) const = 0;
    // How many CR LF pairs lie wholly before `pos`: CrLfBefore(LineOf(pos)).
    virtual std::size_t CrLfUpTo(std::size_t pos) const = 0;

    // Convenience on top of the above.
    void Replace(std::size_t pos, std::size_t removed, std::string_view inserted) {
        ReplacePieces(pos, removed, Keep(inserted));
    }
    void Insert(std::size_t pos, std::string_view bytes) { Replace(pos, 0, bytes); }
    void Erase(std::size_t pos, std::size_t length) { Replace(pos, length, {}); }
    // Takes `text` as the whole new text, without a copy.
    void Assign(std::string&& text);
    std::string Range(std::size_t pos, std::size_t length) const;
    // The end of the line's text, before its break.
    std::size_t LineEnd(std::size_t line) const;
};

// The store of the views: a piece table whose typed text goes to blocks that never
// move, and whose sums count its lines.
class TPieceTextStore final : public ITextStore {
public:
    using ITextStore::Assign;

    TPieceTextStore() { text_.KeepLines(); }

    std::size_t Size() const override { return text_.Size(); }
    char At(std::size_t pos) const override { return text_.At(pos); }
    void Copy(std::size_t pos, std::size_t length, char* out) const override {
        text_.Copy(pos, length, out);
    }
    bool ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) const override {
        return text_.ForEachSpan(pos, length, sink);
    }
    const TPieceText& Text() const override { return text_; }
    TPieceList Pieces(std::size_t pos, std::size_t length) const override {
        return text_.Pieces(pos, length);
    }
    TPieceList Keep(std::string_view bytes) override { return added_.Add(bytes); }
    TPieceList Keep(TBytes&& bytes) override { return added_.Add(std::move(bytes)); }
    void ReplacePieces(std::size_t pos, std::size_t removed, const TPieceList& inserted) override;
    void Assign(TPieceList pieces) override;
    std::size_t MemoryBytes() const override { return text_.MemoryBytes(); }

    std::size_t LineCount() const override { return text_.LineCount(); }
    std::size_t LineStart(std::size_t line) const override { return text_.LineStart(line); }
    std::size_t LineOf(std::size_t pos) const override { return text_.LineOf(pos); }
    std::size_t CrLfBefore(std::size_t line) const override { return text_.CrLfBefore(line); }
    std::size_t CrLfUpTo(std::size_t pos) const override { return text_.CrLfUpTo(pos); }

    std::size_t PieceCount() const { return text_.PieceCount(); }

private:
    TPieceText text_;
    TAddedText added_;
};

std::unique_ptr<ITextStore> MakePieceTextStore();

} // namespace quorvel
