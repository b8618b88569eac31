// Storage of a view's text: 8-bit bytes and the index of their line starts.
//
// A line break is CR LF, a lone CR or a lone LF; each is one break, and a line starts
// after it. Positions count bytes, so CR LF takes two. The painting and the commands
// reach the text only through ITextStore, so that another store (a file mapping, text
// generated on demand) can take the place of the two here: a piece table, which the
// views use, and a gap buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class ITextStore {
public:
    virtual ~ITextStore() = default;

    virtual std::size_t Size() const = 0;
    virtual char At(std::size_t pos) const = 0;
    // Copies [pos, pos + length) to `out`; the range must lie within the text.
    virtual void Copy(std::size_t pos, std::size_t length, char* out) const = 0;
    // The whole text in one piece; may move bytes around, never copies the text.
    virtual std::string_view Bytes() = 0;

    // Replaces [pos, pos + removed) with `inserted`. Throws std::bad_alloc with the text
    // unchanged.
    virtual void Replace(std::size_t pos, std::size_t removed, std::string_view inserted) = 0;
    // Takes `text` as the whole new text. Either succeeds or throws with the old text
    // and index untouched.
    virtual void Assign(std::string&& text) = 0;

    // The bytes the store holds for the text and its index.
    virtual std::size_t MemoryBytes() const = 0;

    // Lines: at least one; line 0 starts at 0.
    virtual std::size_t LineCount() const = 0;
    virtual std::size_t LineStart(std::size_t line) const = 0;
    // The line that holds `pos` (a position at a break belongs to the line it ends).
    virtual std::size_t LineOf(std::size_t pos) const = 0;
    // How many of the breaks that end lines 0 .. line - 1 are CR LF.
    virtual std::size_t CrLfBefore(std::size_t line) const = 0;
    // The line that holds `offset`, counted in the text with each CR LF as one character.
    virtual std::size_t LineOfJoinedOffset(std::size_t offset) const = 0;

    // Convenience on top of the above.
    void Insert(std::size_t pos, std::string_view bytes) { Replace(pos, 0, bytes); }
    void Erase(std::size_t pos, std::size_t length) { Replace(pos, length, {}); }
    std::string Range(std::size_t pos, std::size_t length) const;
    // The end of the line's text, before its break.
    std::size_t LineEnd(std::size_t line) const;
};

// The bytes around an edit at `pos` that decide its line breaks (-1: none): the two
// before it, and the first one after the bytes it removes.
struct TEditContext {
    int beforePrevious; // pos - 2
    int before;         // pos - 1
    int after;          // pos + removed
};

// The starts of lines 1.. of a text, each with whether the break before it is CR LF,
// and a pending shift so that typing in one place does not touch every later start.
class TLineIndex {
public:
    // Builds the index of `text`. Throws std::bad_alloc, leaving *this as it was.
    void Build(std::string_view text);
    // The line starts (packed, see starts_) that `inserted`, put at `pos`, brings.
    static std::vector<std::size_t> StartsOf(std::size_t pos, std::string_view inserted,
                                             const TEditContext& context);
    // Makes room so that Apply with up to `added` new starts cannot allocate.
    void Reserve(std::size_t added);
    // Records that [pos, pos + removed) became `inserted`, bringing `starts` (from
    // StartsOf). Does not allocate after Reserve.
    void Apply(std::size_t pos, std::size_t removed, std::string_view inserted,
               const std::vector<std::size_t>& starts, const TEditContext& context);

    std::size_t LineCount() const { return starts_.size() + 1; }
    std::size_t LineStart(std::size_t line) const;
    std::size_t LineOf(std::size_t pos) const;
    // How many of the breaks that end lines 0 .. line - 1 are CR LF.
    std::size_t CrLfBefore(std::size_t line) const;
    // The line that holds `offset`, counted with each CR LF as one character.
    std::size_t LineOfJoinedOffset(std::size_t offset) const;
    std::size_t MemoryBytes() const { return starts_.capacity() * sizeof(std::size_t); }

    // Test hook: the next Build or Reserve (every write and edit of a store makes one)
    // throws std::bad_alloc, as if memory had run out.
    static void FailNextAllocationForTesting(bool fail);

private:
    std::size_t Packed(std::size_t i) const { return starts_[i] + (i >= shiftFrom_ ? shift_ : 0); }
    std::size_t Get(std::size_t i) const { return Packed(i) >> 1; }
    void Flush();
    // The first index whose start is >= pos.
    std::size_t LowerBound(std::size_t pos) const;

    // Starts of lines 1.., ascending, as start * 2 + 1 when the break before is CR LF.
    std::vector<std::size_t> starts_;
    std::size_t shiftFrom_ = 0; // entries from here on are to be moved by shift_
    std::size_t shift_ = 0;     // twice the move, modulo: also a move backwards
};

// A store whose lines come from a TLineIndex that it keeps up to date with its text.
class TIndexedTextStore : public ITextStore {
public:
    std::size_t LineCount() const override { return lines_.LineCount(); }
    std::size_t LineStart(std::size_t line) const override { return lines_.LineStart(line); }
    std::size_t LineOf(std::size_t pos) const override { return lines_.LineOf(pos); }
    std::size_t CrLfBefore(std::size_t line) const override { return lines_.CrLfBefore(line); }
    std::size_t LineOfJoinedOffset(std::size_t offset) const override {
        return lines_.LineOfJoinedOffset(offset);
    }

protected:
    TLineIndex lines_;
};

// A gap buffer of bytes. It adopts the string it is given; the gap is made at the first
// edit.
class TGapTextStore final : public TIndexedTextStore {
public:
    std::size_t Size() const override { return buffer_.size() - GapLength(); }
    char At(std::size_t pos) const override {
        return buffer_[pos < gapStart_ ? pos : pos + GapLength()];
    }
    void Copy(std::size_t pos, std::size_t length, char* out) const override;
    std::string_view Bytes() override;
    void Replace(std::size_t pos, std::size_t removed, std::string_view inserted) override;
    void Assign(std::string&& text) override;

    std::size_t MemoryBytes() const override { return buffer_.capacity() + lines_.MemoryBytes(); }

private:
    std::size_t GapLength() const { return gapEnd_ - gapStart_; }
    void MoveGap(std::size_t pos);
    void EnsureGap(std::size_t length);

    std::string buffer_; // text before the gap, the gap, text after it
    std::size_t gapStart_ = 0;
    std::size_t gapEnd_ = 0;
};

// A piece table: the written string stays as it is, never copied or moved, and edits
// go to an append-only buffer, with a list of pieces saying which bytes come from
// where. The first edit of a huge text costs no more than any other; reading the whole
// text in one piece joins the pieces once.
class TPieceTextStore final : public TIndexedTextStore {
public:
    std::size_t Size() const override { return size_; }
    char At(std::size_t pos) const override;
    void Copy(std::size_t pos, std::size_t length, char* out) const override;
    std::string_view Bytes() override;
    void Replace(std::size_t pos, std::size_t removed, std::string_view inserted) override;
    void Assign(std::string&& text) override;

    std::size_t MemoryBytes() const override {
        return original_.capacity() + added_.capacity() + lines_.MemoryBytes() +
               pieces_.capacity() * sizeof(TPiece) + ends_.capacity() * sizeof(std::size_t);
    }

    std::size_t PieceCount() const { return pieces_.size(); }

private:
    struct TPiece {
        bool added;        // from added_, else from original_
        std::size_t start; // in its buffer
        std::size_t length;
    };
    // The piece that holds `pos` (pieces_.size() at the end).
    std::size_t Find(std::size_t pos) const;
    const char* Data(const TPiece& piece) const {
        return (piece.added ? added_.data() : original_.data()) + piece.start;
    }
    void UpdateEnds(std::size_t from);

    std::string original_;          // the text last written, as written
    std::string added_;             // every byte inserted since, in order
    std::vector<TPiece> pieces_;    // the text, in order; none empty
    std::vector<std::size_t> ends_; // the end position of each piece
    std::size_t size_ = 0;
};

std::unique_ptr<ITextStore> MakeGapTextStore();
std::unique_ptr<ITextStore> MakePieceTextStore();

} // namespace quorvel
