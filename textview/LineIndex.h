// The index of a text's line starts, kept in blocks with counts, so that every question
// of position, line and CR LF count takes logarithmic time however many lines the text
// has.
//
// A line break is CR LF, a lone CR or a lone LF; each is one break, and a line starts
// after it. Positions count bytes, so CR LF takes two.
#pragma once

#include "engine/TextPieces.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvel {

// The bytes around an edit at `pos` that decide its line breaks (-1: none): the two
// before it, and the first one after the bytes it removes.
struct TEditContext {
    int beforePrevious; // pos - 2
    int before;         // pos - 1
    int after;          // pos + removed
};

// Finds line starts in a text handed over run by run. A start is kept as
// start * 2 + 1 when the break before it is CR LF, else start * 2.
class TBreakScanner {
public:
    // Starts scanning at `pos`, after the bytes `beforePrevious` and `before` (-1: none).
    // Only starts from `pos` on are found.
    TBreakScanner(std::size_t pos, int beforePrevious, int before,
                  std::vector<std::size_t>& starts);
    void Feed(std::string_view run);
    // Goes past `length` bytes that hold no line break.
    void Skip(std::size_t length);
    // Goes past the bytes before `at`, which hold no line break, and takes the CR or LF
    // `c` there.
    void BreakAt(std::size_t at, char c);
    // The same for a CR at `at` and the LF after it.
    void CrLfAt(std::size_t at);
    // The position of the next byte.
    std::size_t Position() const { return pos_; }
    // The end of the scanned bytes, before the byte `after` (-1: the end of the text).
    void Finish(int after);

private:
    void Add(std::size_t start, bool crlf) { starts_.push_back(start * 2 + (crlf ? 1U : 0U)); }

    std::vector<std::size_t>& starts_;
    std::size_t pos_;          // of the next byte
    bool previousCr_ = false;  // the byte before pos_ is CR
    bool crUndecided_ = false; // ... and whether a line starts after it is not yet known
};

class TLineIndex {
public:
    // A change of the index worked out in full before it is made, so that making it
    // cannot fail.
    struct TChange;

    // Builds the index of `text`. Throws std::bad_alloc, leaving *this as it was.
    void Build(const TPieceText& text);
    // The change for [pos, pos + removed) becoming `inserted`, which holds
    // `insertedLength` characters.
    // Throws std::bad_alloc with the index as it was (it may have made room).
    TChange Prepare(std::size_t pos, std::size_t removed, const TPieceList& inserted,
                    std::size_t insertedLength, const TEditContext& context);
    void Apply(TChange&& change) noexcept;

    std::size_t LineCount() const { return Starts() + 1; }
    std::size_t LineStart(std::size_t line) const;
    std::size_t LineOf(std::size_t pos) const;
    // How many of the breaks that end lines 0 .. line - 1 are CR LF.
    std::size_t CrLfBefore(std::size_t line) const;
    std::size_t MemoryBytes() const;

    // Test hook: the next Build or Prepare throws std::bad_alloc, as if memory had
    // run out.
    static void FailNextAllocationForTesting(bool fail);

    // Starts a block holds when it is made, and the most it may hold.
    static constexpr std::size_t kBlockStarts = 1024;
    // A text of this many characters has its index built by two threads, one per half;
    // a longer one by up to kMostThreads, one per part of at least half this many.
    static constexpr std::size_t kThreadsFrom = std::size_t{16} << 20;
    static constexpr std::size_t kMostThreads = 4;

private:
    struct TBlock {
        std::vector<std::size_t> starts; // packed, without the block's shift
        std::size_t shift = 0;           // added to every start: twice a move, modulo
        std::size_t crlf = 0;            // starts after a CR LF
        std::size_t Get(std::size_t i) const { return starts[i] + shift; }
    };

    std::size_t Starts() const { return firstOfBlock_.back(); }
    // The block that holds start number `k` (k < Starts()).
    std::size_t BlockOfStart(std::size_t k) const;
    // The number of starts at or before `pos`.
    std::size_t CountUpTo(std::size_t pos) const;
    static std::vector<TBlock> MakeBlocks(std::vector<std::size_t>&& starts);
    // The blocks of the starts in `pieces`, which stand at `pos`, after the byte
    // `before` and before the byte `after` (-1: none).
    static std::vector<TBlock> ScanIntoBlocks(const TPieceList& pieces, std::size_t pos, int before,
                                              int after);
    // Appends the blocks of the first `count` of `starts` (whole blocks, or all of
    // them) to `blocks`, and takes those starts out of `starts`.
    static void MoveIntoBlocks(std::vector<TBlock>& blocks, std::vector<std::size_t>& starts,
                               std::size_t count);
    // Starts found before they are moved into blocks, while the index is built.
    static constexpr std::size_t kHandedOn = 64 * kBlockStarts;
    void UpdateCounts(std::size_t from) noexcept;

    std::vector<TBlock> blocks_;
    // Per block, the starts and the CR LF starts in the blocks before it; one more
    // entry at the end holds the totals.
    std::vector<std::size_t> firstOfBlock_{0};
    std::vector<std::size_t> crlfBefore_{0};
};

struct TLineIndex::TChange {
    std::size_t firstBlock = 0; // blocks [firstBlock, lastBlock) become `blocks`
    std::size_t lastBlock = 0;
    std::vector<TBlock> blocks;
    std::size_t delta = 0; // twice the move of the starts after the edit, modulo
};

} // namespace quorvel
