// Text held as a sequence of pieces, so that no text of any size has to be in one
// piece of memory, copied to be edited, or copied to be kept for undo.
//
// A piece is a run of characters taken from a block of bytes that never changes once
// a piece refers to it: either the block's bytes themselves (text as it was written,
// typed or pasted), or the block's bytes shown as number text, each byte one value of
// its base's width with single spaces between values (the dump of the block), whose
// characters are made when they are read. Pieces share their blocks, and a block lives
// as long as a piece (of a view or of an undo step) refers to it. A block may also
// stand for bytes read when they are asked for (DemandBytes.h): a file shown from disk,
// or bytes made from another block's as they are read; a byte lost to a change of the
// file behind them reads as '?' (FileBytes.h). Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"
#include "engine/DemandBytes.h"
#include "engine/LineBreaks.h"
#include "engine/ValueSteps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

class TConvertedText;
class TFileBytes;

// Bytes that pieces refer to. Bytes once appended never change or move: a block made
// with room takes more bytes at its end while pieces refer to the bytes before them.
class TByteBlock {
public:
    TByteBlock() = default;
    TByteBlock(const TByteBlock&) = delete;
    TByteBlock& operator=(const TByteBlock&) = delete;
    // Large lists of line breaks are let go of on the thread that gives memory back.
    ~TByteBlock();

    // Takes `bytes` as they are, without a copy.
    static std::shared_ptr<TByteBlock> Adopt(std::string&& bytes);
    static std::shared_ptr<TByteBlock> AdoptBytes(TBytes&& bytes);
    // An empty block with room for `capacity` bytes. Throws std::bad_alloc.
    static std::shared_ptr<TByteBlock> WithRoom(std::size_t capacity);
    // A block without bytes of its own that stands for what a conversion writes.
    static std::shared_ptr<TByteBlock> Converting(std::shared_ptr<const TConvertedText> text);
    const TConvertedText* Converted() const { return converted_.get(); }
    // A block whose bytes are a file's, read through `file` when they are asked for
    // (FileBytes.h). Data() is null; Capacity() is what the file's cache holds.
    static std::shared_ptr<TByteBlock> OverFile(std::shared_ptr<const TFileBytes> file);
    const TFileBytes* File() const { return file_.get(); }
    // A block whose bytes are read from `bytes` when they are asked for (a file's, or
    // made from another block's). Data() is null; Capacity() is what `bytes` hold in
    // memory. Throws std::bad_alloc.
    static std::shared_ptr<TByteBlock> OnDemand(std::shared_ptr<const TDemandBytes> bytes);
    // What the bytes of a block over a file, or made when read, are read through; null
    // for a block that holds its bytes.
    const TDemandBytes* Demand() const { return demand_.get(); }

    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Room() const { return capacity_ - size_; }
    std::size_t Capacity() const { return demand_ ? demand_->MemoryBytes() : capacity_; }
    // Appends `more`, which must fit in Room(); nothing before it moves.
    void Append(std::string_view more);

    // The line breaks of what the block shows: its bytes, or its conversion's target in
    // `base` (a dump of its bytes holds none). Each is listed once, as far as it is
    // asked for, and kept: ListLines lists [0, to) if not yet listed and throws
    // std::bad_alloc; LinesIn and BreakAt (TBreakList) then answer for [from, to). Those
    // of a block over a file, and of a conversion of a text that reads one, are kept as
    // counts per chunk instead (TChunkBreaks), and a question reads the chunks it ends in.
    void ListLines(TBaseKind base, std::size_t to) const;
    // Of a block over a file: lists the line breaks of all of its bytes, streaming the
    // file, told the bytes listed so far and its size (returns false to stop: what is
    // listed stays, and a later listing goes on from there). False when stopped.
    // Throws std::bad_alloc.
    bool ListFileLines(
        const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress) const;
    TLineSum LinesIn(TBaseKind base, std::size_t from, std::size_t to) const;
    TBreakPlace BreakAt(TBaseKind base, std::size_t from, std::size_t to, std::size_t k) const;
    std::size_t LinesMemory() const;

    // The steps of the value walk of a grouping over the whole chunks of StepChunk()
    // characters of what the block shows in `base` (its bytes, or its conversion's
    // target), kept once made. Throws std::bad_alloc.
    static constexpr std::size_t kStepChunk = 64 * 1024;
    // A block over a file keeps at most this many: its chunks grow with its size.
    static constexpr std::size_t kMostStepChunks = std::size_t{1} << 18;
    std::size_t StepChunk() const { return file_ ? FileStepChunk() : kStepChunk; }
    std::optional<TGroupStep> KnownChunkStep(const TValueGrouping& grouping, TBaseKind base,
                                             std::size_t chunk) const;
    void KeepChunkStep(const TValueGrouping& grouping, TBaseKind base, std::size_t chunk,
                       const TGroupStep& step) const;

private:
    std::size_t FileStepChunk() const;
    // Lists the breaks of the file's bytes [Listed(), size_), with linesLock_ held.
    bool ListFile(TChunkBreaks& lines,
                  const std::function<bool(std::uint64_t, std::uint64_t)>& progress) const;

    void Point(char* data, std::size_t size, std::size_t capacity) {
        data_ = data;
        size_ = size;
        capacity_ = capacity;
    }

    // Reads the characters of what the block shows in `base`, for its chunked breaks.
    bool ReadShown(TBaseKind base, std::size_t from, std::size_t count, char* out) const;
    // Lists the chunked breaks of what the block shows in `base`, with linesLock_ held.
    void ListChunked(TBaseKind base, std::size_t to) const;
    TChunkBreaks::TReader ReaderOf(TBaseKind base) const {
        return [this, base](std::size_t from, std::size_t count, char* out) {
            return ReadShown(base, from, count, out);
        };
    }
    std::size_t LinesIndex(TBaseKind base) const {
        return converted_ ? static_cast<std::size_t>(base) : 0;
    }

    const TBreakList& Lines(TBaseKind base) const { return *lines_[LinesIndex(base)]; }

    struct TChunkSteps {
        TValueGrouping grouping;
        TBaseKind base;
        std::vector<std::optional<TGroupStep>> chunks;
    };

    mutable std::mutex linesLock_; // texts on other threads share the block
    mutable std::array<std::unique_ptr<TBreakList>, 3> lines_; // per base if converted
    // Instead, of a block over a file, or of a conversion of a text over one (made with
    // the block: its breaks are kept by chunks when this is there).
    struct TChunkLines {
        std::array<std::unique_ptr<TChunkBreaks>, 3> bases; // per base if converted
    };
    mutable std::unique_ptr<TChunkLines> chunkLines_;
    mutable std::vector<TChunkSteps> steps_;
    std::shared_ptr<const TConvertedText> converted_; // or it stands for this
    std::shared_ptr<const TFileBytes> file_;          // or its bytes are this file's
    std::shared_ptr<const TDemandBytes> demand_;      // the file, or what makes its bytes
    std::string adopted_;                             // one of the two holds the bytes
    TBytes bytes_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

enum class TPieceKind : unsigned char {
    Stored,    // the block's bytes
    Dump,      // the block's bytes as number text of `base`
    Converted, // what the block's conversion writes in `base` (ConvertedText.h)
};

struct TPiece {
    std::shared_ptr<const TByteBlock> block;
    std::size_t start = 0;  // Stored: the first byte; Dump: the first character of the dump
    std::size_t length = 0; // in characters
    TPieceKind kind = TPieceKind::Stored;
    TBaseKind base = TBaseKind::bkHex; // of a Dump

    // Whether `next` continues this piece in the same block, so that the two are one.
    bool Continues(const TPiece& next) const {
        return block == next.block && kind == next.kind && base == next.base &&
               start + length == next.start;
    }
};

using TPieceList = std::vector<TPiece>;

// The characters of the dump of `block` in `base` (values of DigitCount(base) digits,
// single spaces between them, none after the last).
std::size_t DumpLength(std::size_t bytes, TBaseKind base);
// Writes the dump's characters [first, first + count) at `out`.
void WriteDump(const TByteBlock& block, TBaseKind base, std::size_t first, std::size_t count,
               char* out);

// The first CR or LF in [from, end), or `end`.
const char* FindLineBreak(const char* from, const char* end);

// A piece for all of `block` shown as it is, or as its dump in `base`.
TPiece StoredPiece(std::shared_ptr<const TByteBlock> block);
TPiece DumpPiece(std::shared_ptr<const TByteBlock> block, TBaseKind base);

// A call back for runs of text: gets each run in order and returns whether it wants
// more. Refers to the callable it is made from, which must outlive it.
class TSpanSink {
public:
    template <class F>
    TSpanSink(F& f) // NOLINT: made implicitly from any callable
        : object_(&f), call_([](void* o, std::string_view s) { return (*static_cast<F*>(o))(s); }) {
    }
    bool operator()(std::string_view span) const { return call_(object_, span); }

private:
    void* object_;
    bool (*call_)(void*, std::string_view);
};

// Hands the characters [from, from + count) of `piece` to `sink` in runs, as
// TPieceText::ForEachSpan does.
bool ForEachSpanOf(const TPiece& piece, std::size_t from, std::size_t count, TSpanSink sink);

// The step of the value walk of `grouping` over the characters [from, to) of `piece`:
// computed for a dump, made of the block's kept chunk steps and walked otherwise.
TGroupStep StepOfPiece(const TValueGrouping& grouping, const TPiece& piece, std::size_t from,
                       std::size_t to);

// A text as a sequence of pieces, kept in a balanced tree of wide nodes (a B-tree) whose
// entries carry the sums of the pieces below them (characters, pieces, line breaks), so
// that finding a position, a piece or a line start is one descent, O(log pieces), that
// reads a few lines of memory per level, and an edit changes O(log pieces) nodes.
class TPieceText {
public:
    // How many characters of a dump are made at a time for a span.
    static constexpr std::size_t kDumpSpan = 16384;

    TPieceText() = default;
    // A copy holds nodes of its own (it shares the blocks). Throws std::bad_alloc.
    TPieceText(const TPieceText& other);
    TPieceText(TPieceText&& other) noexcept;
    TPieceText& operator=(const TPieceText& other);
    TPieceText& operator=(TPieceText&& other) noexcept;
    ~TPieceText();

    std::size_t Size() const;
    char At(std::size_t pos) const;
    // Copies [pos, pos + length), which must lie within the text, to `out`.
    void Copy(std::size_t pos, std::size_t length, char* out) const;
    std::string Range(std::size_t pos, std::size_t length) const;
    // Hands the characters of [pos, pos + length) to `sink` in runs, in order, until it
    // returns false; returns false when it did. Runs of a dump are made in a buffer of
    // kDumpSpan characters, and are valid during the call only.
    bool ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) const;

    // The pieces of [pos, pos + length), cut to it. Throws std::bad_alloc.
    TPieceList Pieces(std::size_t pos, std::size_t length) const;
    // All the pieces, in order. Throws std::bad_alloc.
    TPieceList AllPieces() const { return Pieces(0, Size()); }
    // Calls `f` with each piece, in order, without a copy.
    void ForEachPiece(const std::function<void(const TPiece&)>& f) const;
    // Replaces [pos, pos + removed) with `inserted`. Throws std::bad_alloc with the
    // text as it was.
    void Replace(std::size_t pos, std::size_t removed, const TPieceList& inserted);
    // Takes `pieces` as the whole text. Throws std::bad_alloc with the text as it was.
    void Assign(TPieceList pieces);

    // The piece that holds `pos` (PieceCount() at the end), and where it starts.
    std::size_t Find(std::size_t pos) const;
    std::size_t StartOf(std::size_t index) const;
    // Piece `index` (< PieceCount()).
    const TPiece& Piece(std::size_t index) const;
    // The piece that holds `pos` (< Size()), and where it starts: one descent.
    const TPiece& PieceAt(std::size_t pos, std::size_t* start) const;
    std::size_t PieceCount() const;
    // Bytes of memory held: the nodes, and every block they refer to, once.
    std::size_t MemoryBytes() const;

    // Whether the sums carry the line breaks: they do once KeepLines() is called on
    // an empty text, from then on (a text that is only read through needs none).
    void KeepLines() { keepsLines_ = true; }
    // With KeepLines(): a line break is CR LF, a lone CR or a lone LF, and a line
    // starts after each. At least one line; line 0 starts at 0.
    std::size_t LineCount() const;
    std::size_t LineStart(std::size_t line) const;
    // The line that holds `pos` (a position at a break belongs to the line it ends).
    std::size_t LineOf(std::size_t pos) const;
    // How many of the breaks that end lines 0 .. line - 1 are CR LF.
    std::size_t CrLfBefore(std::size_t line) const;
    // How many CR LF pairs lie wholly before `pos`: CrLfBefore(LineOf(pos)), in one
    // descent.
    std::size_t CrLfUpTo(std::size_t pos) const;

    // The walk over the values of the text as `grouping` groups them (the steps of the
    // pieces are made when first asked for, and kept while the pieces stay: a text is
    // asked of one grouping). Each may throw std::bad_alloc.
    // The state before `pos`.
    TValueState ValueStateBefore(const TValueGrouping& grouping, std::size_t pos) const;
    // The position of the first digit of value `value`; Size() when fewer have started.
    std::size_t ValueStart(const TValueGrouping& grouping, std::size_t value) const;
    // Makes the steps of about `length` more characters, so that a program can sum a
    // large text while it is idle; true once every step is made.
    bool MakeValueSteps(const TValueGrouping& grouping, std::size_t length) const;

    struct TNode; // of the tree, in PieceTreeNodes.h
    // The most levels of the tree, more than any text can fill.
    static constexpr std::size_t kPathMost = 40;

private:
    // The line breaks of the characters [from, to) of `piece`.
    static TLineSum LinesOf(const TPiece& piece, std::size_t from, std::size_t to);
    // The sum of the characters [0, pos), and whether the character at `pos` is an LF.
    TLineSum LinesBefore(std::size_t pos, bool* lfAt = nullptr) const;
    // Where line `line` (0 < line < LineCount()) starts, and the CR LF pairs before it.
    std::pair<std::size_t, std::size_t> StartAndCrLf(std::size_t line) const;
    // The leaf that holds piece `index` (< PieceCount()), the piece's entry in it and
    // where it starts.
    const TNode* LeafOf(std::size_t index, std::size_t* entry, std::size_t* start) const;
    // Replaces the pieces [first, last) with `pieces` where they lie in one leaf that
    // keeps a fill it may have: true when done (then nothing was allocated).
    bool ReplaceInLeaf(std::size_t first, std::size_t last, const TPieceList& pieces);
    // Does the edit of ReplaceInLeaf in a leaf that it would fill beyond its entries:
    // the leaf, at the end of `path` (the nodes above it, and the entry of each that
    // leads to it), is cut in two. Takes its nodes from spare_.
    void SplitLeaf(std::array<TNode*, kPathMost>& path,
                   std::array<std::uint32_t, kPathMost>& entries, std::uint32_t depth, TNode* leaf,
                   std::uint32_t at, std::uint32_t removed, const TPieceList& pieces);
    // Readies `count` nodes for an edit, so that the edit, once begun, needs no memory
    // that it could fail to get. Throws std::bad_alloc.
    void KeepSpare(std::size_t count);

    // Readies the steps of `grouping`: made anew for another one.
    void StepsOf(const TValueGrouping& grouping) const;

    TNode* root_ = nullptr;
    std::vector<TNode*> spare_; // nodes at hand for the next edit
    bool keepsLines_ = false;
    mutable std::optional<TValueGrouping> stepsOf_; // the grouping the steps are of
};

// Where text typed or pasted is kept: blocks that are filled once and never move, so
// that an edit of N bytes costs O(N) once, whatever was added before.
class TAddedText {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    // Keeps `bytes` and returns the piece that shows them (none for no bytes). Throws
    // std::bad_alloc.
    TPieceList Add(std::string_view bytes);
    // The same, taking a large string as a block of its own without a copy.
    TPieceList Add(TBytes&& bytes);
    // Lets go of the block being filled (the pieces that use it keep it).
    void Release() { current_.reset(); }

private:
    std::shared_ptr<TByteBlock> current_; // the block small additions go to
};

} // namespace quorvel
