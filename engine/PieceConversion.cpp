#include "engine/PieceConversion.h"

#include "engine/BaseInfo.h"
#include "engine/BigBuffer.h"
#include "engine/ConversionWalk.h"

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

// A walked stretch is handed to the walk in runs of at most this many characters, so
// that progress is told and a cancel is seen while a long stored piece is walked.
constexpr std::size_t kWalkRun = 1 << 20;

// Where a position of a dump of `base` stands, if it lies between values: the number
// of the value it starts (or the space it is at) and whether it is at that value's
// space after the value's digits.
struct TDumpBoundary {
    std::size_t value; // the values whose digits end at or before the position
    bool atSpace;      // right after a value's digits
};

std::optional<TDumpBoundary> BoundaryOf(std::size_t position, std::size_t dumpLength,
                                        TBaseKind base) {
    const std::size_t stride = DigitCount(base) + 1;
    const std::size_t within = position % stride;
    if (within == 0) {
        return TDumpBoundary{position / stride, false};
    }
    if (within == stride - 1 || position == dumpLength) {
        return TDumpBoundary{position / stride + 1, true};
    }
    return std::nullopt;
}

std::size_t PositionOf(const TDumpBoundary& b, TBaseKind base) {
    const std::size_t stride = DigitCount(base) + 1;
    return b.atSpace ? b.value * stride - 1 : b.value * stride;
}

// The whole values of a dump piece of the source's base, when it can be handed on.
struct TPassedOn {
    TDumpBoundary begin;
    TDumpBoundary end;
};

std::optional<TPassedOn> PassedOn(const TPiece& piece, TBaseKind from) {
    if (piece.kind != TPieceKind::Dump || piece.base != from) {
        return std::nullopt;
    }
    const std::size_t length = DumpLength(piece.block->Size(), from);
    const auto begin = BoundaryOf(piece.start, length, from);
    const auto end = BoundaryOf(piece.start + piece.length, length, from);
    if (!begin || !end) {
        return std::nullopt;
    }
    return TPassedOn{*begin, *end};
}

TPiece DumpOf(const TPiece& source, const TPassedOn& range, TBaseKind base) {
    const std::size_t begin = PositionOf(range.begin, base);
    return {source.block, begin, PositionOf(range.end, base) - begin, TPieceKind::Dump, base};
}

class TPieceConverter {
public:
    TPieceConverter(TBaseKind from, const TPieceText& source, const TConversionProgress& progress)
        : from_(from), source_(source), progress_(progress), walk_(from),
          total_(2 * static_cast<std::uint64_t>(source.Size())) {}

    TPieceConversion Run() {
        const TPieceList& pieces = source_.AllPieces();
        std::size_t i = 0;
        while (i < pieces.size() && !result_.cancelled) {
            if (const auto range = walk_.Clean() ? PassedOn(pieces[i], from_) : std::nullopt) {
                result_.first.push_back(DumpOf(pieces[i], *range, first_));
                result_.second.push_back(DumpOf(pieces[i], *range, second_));
                result_.values += range->end.value - range->begin.value;
                walk_.Skip(pieces[i].length);
                done_ += 2 * static_cast<std::uint64_t>(pieces[i].length);
                ++i;
                if (!Tell()) {
                    return result_;
                }
                continue;
            }
            i = WalkStretch(i);
            if (walk_.Stop() != TConversionStop::Completed) {
                break;
            }
        }
        result_.stop = walk_.Stop();
        result_.errorStart = static_cast<std::size_t>(walk_.ErrorStart());
        result_.errorLength = static_cast<std::size_t>(walk_.ErrorLength());
        return result_;
    }

private:
    bool Tell() {
        if (progress_ && !progress_(done_, total_)) {
            result_.cancelled = true;
        }
        return !result_.cancelled;
    }

    // Feeds the characters of piece `index` to `walk`, in runs; false when the walk
    // stopped or the work was cancelled.
    template <class Out> bool Feed(TConversionWalk& walk, std::size_t index, Out& out) {
        std::size_t pos = source_.StartOf(index);
        std::size_t left = source_.AllPieces()[index].length;
        auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
        while (left > 0) {
            const std::size_t n = std::min(left, kWalkRun);
            if (!source_.ForEachSpan(pos, n, feed)) {
                return false;
            }
            pos += n;
            left -= n;
            done_ += n;
            if (!Tell()) {
                return false;
            }
        }
        return true;
    }

    // Walks the pieces from `first` on up to the next one that can be handed on (or the
    // end, or a stop), once counting and once writing; returns the piece after them.
    std::size_t WalkStretch(std::size_t first) {
        const TPieceList& pieces = source_.AllPieces();
        TConversionWalk counting = walk_;
        TCountingOut count;
        std::size_t last = first;
        while (last < pieces.size()) {
            if (last > first && counting.Clean() && PassedOn(pieces[last], from_)) {
                break;
            }
            const bool going = Feed(counting, last, count);
            ++last;
            if (!going) {
                break;
            }
        }
        if (result_.cancelled) {
            return last;
        }
        if (last == pieces.size() && counting.Stop() == TConversionStop::Completed) {
            counting.Finish(count);
        }
        TBytes firstText;
        TBytes secondText;
        firstText.resize(count.values * DigitCount(first_) + count.separators);
        secondText.resize(count.values * DigitCount(second_) + count.separators);
        Write(first, last, firstText.data(), secondText.data());
        if (result_.cancelled) {
            return last;
        }
        result_.values += count.values;
        Append(result_.first, std::move(firstText));
        Append(result_.second, std::move(secondText));
        return last;
    }

    void Write(std::size_t first, std::size_t last, char* firstText, char* secondText) {
        switch (from_) {
        case TBaseKind::bkHex:
            WriteIn<TBaseKind::bkDec, TBaseKind::bkBin>(first, last, firstText, secondText);
            break;
        case TBaseKind::bkDec:
            WriteIn<TBaseKind::bkHex, TBaseKind::bkBin>(first, last, firstText, secondText);
            break;
        case TBaseKind::bkBin:
            WriteIn<TBaseKind::bkHex, TBaseKind::bkDec>(first, last, firstText, secondText);
            break;
        }
    }

    template <TBaseKind kFirst, TBaseKind kSecond>
    void WriteIn(std::size_t first, std::size_t last, char* firstText, char* secondText) {
        TTwoTextOut<kFirst, kSecond> out{firstText, secondText};
        for (std::size_t i = first; i < last; ++i) {
            if (!Feed(walk_, i, out)) {
                return;
            }
        }
        if (last == source_.AllPieces().size()) {
            walk_.Finish(out);
        }
    }

    static void Append(TPieceList& pieces, TBytes&& text) {
        if (!text.empty()) {
            pieces.push_back(StoredPiece(TByteBlock::AdoptBytes(std::move(text))));
        }
    }

    TBaseKind from_;
    TBaseKind first_ = BaseInfo(from_).firstTarget;
    TBaseKind second_ = BaseInfo(from_).secondTarget;
    const TPieceText& source_;
    const TConversionProgress& progress_;
    TConversionWalk walk_;
    std::uint64_t done_ = 0;
    std::uint64_t total_;
    TPieceConversion result_;
};

} // namespace

TPieceConversion ConvertToPieces(TBaseKind from, const TPieceText& source,
                                 const TConversionProgress& progress) {
    return TPieceConverter(from, source, progress).Run();
}

} // namespace quorvel
