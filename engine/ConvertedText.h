// What a conversion writes for a stretch of its source, made when it is read instead of
// being held: the stretch's pieces, and every kSpacing characters of it the walk's
// state and how much it had written, so that any part of a target is made by walking
// at most kSpacing characters of the source before it. A target of a long text of
// numbers costs a few bytes per thousand characters instead of four to nine bytes per
// value. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/ConversionWalk.h"
#include "engine/TextPieces.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace quorvel {

class TConvertedText {
    struct TCheckpoint {
        std::size_t source;     // characters of the stretch walked before it
        std::size_t values;     // values written before it
        std::size_t separators; // separators written before it
        TConversionWalk walk;   // the walk's state there
    };

public:
    static constexpr std::size_t kSpacing = 16384;

    // The stretch `source` of a conversion from `from`, walked from the state `walk`;
    // `last`: the stretch ends the source, so that a waiting group is written at its
    // end. Call Build or Adopt before anything else.
    TConvertedText(TBaseKind from, TPieceText source, const TConversionWalk& walk, bool last);

    // A stretch keeps at most this many checkpoints: one of more than kMostCheckpoints *
    // kSpacing characters (a text shown from disk) keeps them twice as far apart, as
    // often as needed.
    static constexpr std::size_t kMostCheckpoints = std::size_t{1} << 17;

    // The checkpoints a walk that counts keeps as it goes over a stretch: fed in runs
    // that do not cross a multiple of kSpacing, it keeps its state at each (at each
    // multiple of its spacing, once there are kMostCheckpoints).
    class TCheckpoints {
    public:
        // Before the run that starts `source` characters into the stretch, after `count`.
        // Throws std::bad_alloc.
        void Pass(std::size_t source, const TCountingOut& count, const TConversionWalk& walk) {
            if ((source & (spacing_ - 1)) == 0) { // a power of two
                if (kept_.size() == kMostCheckpoints) {
                    Thin();
                }
                if ((source & (spacing_ - 1)) == 0) {
                    kept_.push_back({source, count.values, count.separators, walk});
                }
            }
        }

    private:
        friend class TConvertedText;
        // Keeps every other checkpoint, from the first.
        void Thin();
        std::size_t spacing_ = kSpacing;
        std::vector<TCheckpoint> kept_;
    };

    // Walks the stretch once, keeping the checkpoints, and leaves `walk` as the walk
    // stands after it. `walked` is told the characters walked so far and may cancel
    // (returns false): Build then returns false. Throws std::bad_alloc.
    bool Build(TConversionWalk& walk, const std::function<bool(std::size_t)>& walked);
    // Takes the checkpoints of a counting walk over the whole stretch from the state
    // given to the constructor, instead of walking it again: `walk` and `count` as they
    // stand after it, not finished. Leaves `walk` as Build would.
    void Adopt(TCheckpoints&& checkpoints, TConversionWalk& walk, TCountingOut count);

    // The length of the target in `base`, and the values and line breaks it holds.
    std::size_t Length(TBaseKind base) const { return values_ * DigitCount(base) + separators_; }
    std::size_t Values() const { return values_; }
    bool HasLineBreaks() const { return breaks_ > 0; }
    std::uint64_t LineBreaks() const { return breaks_; }

    // Places of the target in `base` where the walk kept a checkpoint: there the target
    // stands between whole values, and how many were written before is known.
    struct TMark {
        std::size_t position;
        std::size_t values; // written before it
    };
    // The last mark at or before `position`; the last one whose values before it are at
    // most `values`; the first mark after `position` (Length(base) when none is).
    TMark MarkAtOrBefore(TBaseKind base, std::size_t position) const;
    TMark MarkBeforeValue(TBaseKind base, std::size_t values) const;
    std::size_t MarkAfter(TBaseKind base, std::size_t position) const;

    // Hands the characters [first, first + count) of the target in `base` to `sink` in
    // runs, in order, until it returns false; returns false when it did.
    bool ForEachSpan(TBaseKind base, std::size_t first, std::size_t count, TSpanSink sink) const;
    void Write(TBaseKind base, std::size_t first, std::size_t count, char* out) const;
    // A CR or LF of a target and where it stands in it; with `lfAfter`, a CR and the LF
    // right after it.
    struct TLineBreak {
        std::size_t position;
        char c;
        bool lfAfter = false;
    };
    using TLineBreakSink = std::function<void(std::span<const TLineBreak>)>;
    // The line breaks of [first, first + count) of the target in `base`, for a reader
    // that looks for nothing else, handed to `sink` in order, a batch at a time. Nothing
    // is written: a target's breaks are its source's, each moved by the values before
    // it, so that for hex text (whose separators never end a value) they are read off
    // the source's characters; of other texts the values are counted by a walk.
    void ForEachLineBreak(TBaseKind base, std::size_t first, std::size_t count,
                          const TLineBreakSink& sink) const;
    std::size_t MemoryBytes() const;
    // The stretch it is made from.
    const TPieceText& Source() const { return source_; }

private:
    template <class Codec> bool Stream(std::size_t first, std::size_t count, TSpanSink sink) const;
    // The last checkpoint that has written no more than `position` characters in a base
    // of `width` digits.
    const TCheckpoint& CheckpointAtOrBefore(std::size_t width, std::size_t position) const;
    // Walks the source from the checkpoint `from` into `out` while `wanted()`, finishing
    // the walk at the stretch's end where it is the last.
    template <class Out, class Wanted>
    void WalkFrom(const TCheckpoint& from, Out& out, const Wanted& wanted) const;
    // ForEachLineBreak of a hex source (whose separators end no value), which needs no
    // walk.
    void HexLineBreaks(std::size_t width, std::size_t first, std::size_t end,
                       const TLineBreakSink& sink) const;

    TBaseKind from_;
    TPieceText source_;
    TConversionWalk start_;
    bool last_;
    std::vector<TCheckpoint> checkpoints_;
    std::size_t values_ = 0;
    std::size_t separators_ = 0;
    std::uint64_t breaks_ = 0;
    std::size_t walked_ = 0; // characters of the stretch before the walk's stop, if any
};

// A piece of the target in `base` of `text`, all of it.
TPiece ConvertedPiece(std::shared_ptr<const TConvertedText> text, TBaseKind base);

} // namespace quorvel
