#include "engine/PieceConversion.h"

#include "engine/BaseInfo.h"
#include "engine/BigBuffer.h"
#include "engine/ConversionWalk.h"
#include "engine/ConvertedText.h"
#include "engine/DumpSource.h"
#include "engine/FileBytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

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

// The whole values of a dump piece of the source's base, when it can be handed on: from
// its start, which must lie between values, to the last place between values in it. A
// piece that ends within a value leaves that value's first digits to be walked.
struct TPassedOn {
    TDumpBoundary begin;
    TDumpBoundary end;
};

std::size_t LengthOf(const TPassedOn& range, TBaseKind base) {
    return PositionOf(range.end, base) - PositionOf(range.begin, base);
}

// Whether `piece` is over bytes read on demand whose file changed: its bytes are walked
// then, so that the conversion stops at the first that cannot be read.
bool OverChangedFile(const TPiece& piece) {
    const TDemandBytes* bytes = piece.block->Demand();
    return bytes != nullptr && bytes->Lost();
}

std::optional<TPassedOn> PassedOn(const TPiece& piece, TBaseKind from) {
    if (!IsDumpIn(piece, from) || OverChangedFile(piece)) {
        return std::nullopt;
    }
    const std::size_t length = DumpLength(piece.block->Size(), from);
    const auto begin = BoundaryOf(piece.start, length, from);
    if (!begin) {
        return std::nullopt;
    }
    const std::size_t stop = piece.start + piece.length;
    // Within a value's digits: back to where the value starts.
    const TDumpBoundary end = BoundaryOf(stop, length, from)
                                  .value_or(TDumpBoundary{stop / (DigitCount(from) + 1), false});
    if (PositionOf(end, from) <= piece.start) {
        return std::nullopt;
    }
    return TPassedOn{*begin, end};
}

TPiece DumpOf(const TPiece& source, const TPassedOn& range, TBaseKind base) {
    const std::size_t begin = PositionOf(range.begin, base);
    return {source.block, begin, PositionOf(range.end, base) - begin, TPieceKind::Dump, base};
}

// The pieces of a text in order, read from one to the next: the rest of the piece that
// holds a position, found from the last one asked for.
class TPieceCursor {
public:
    explicit TPieceCursor(const TPieceText& text) {
        pieces_.reserve(text.PieceCount());
        ends_.reserve(text.PieceCount());
        std::size_t end = 0;
        text.ForEachPiece([&](const TPiece& piece) {
            pieces_.push_back(&piece);
            end += piece.length;
            ends_.push_back(end);
        });
    }

    // The piece that holds `pos` (< the text's size), and where it starts.
    const TPiece& At(std::size_t pos, std::size_t* start) {
        if (ends_[last_] <= pos || (last_ > 0 && ends_[last_ - 1] > pos)) {
            const bool next =
                ends_[last_] <= pos && last_ + 1 < ends_.size() && ends_[last_ + 1] > pos;
            last_ = next ? last_ + 1
                         : static_cast<std::size_t>(
                               std::upper_bound(ends_.begin(), ends_.end(), pos) - ends_.begin());
        }
        *start = ends_[last_] - pieces_[last_]->length;
        return *pieces_[last_];
    }
    // The rest of the piece that holds `pos`, from `pos` on.
    TPiece RestAt(std::size_t pos) {
        std::size_t start = 0;
        TPiece piece = At(pos, &start);
        piece.start += pos - start;
        piece.length -= pos - start;
        return piece;
    }
    // ForEachSpan of the text.
    bool ForEachSpan(std::size_t pos, std::size_t length, TSpanSink sink) {
        while (length > 0) {
            std::size_t start = 0;
            const TPiece& piece = At(pos, &start);
            const std::size_t n = std::min(length, start + piece.length - pos);
            if (!ForEachSpanOf(piece, pos - start, n, sink)) {
                return false;
            }
            pos += n;
            length -= n;
        }
        return true;
    }

private:
    std::vector<const TPiece*> pieces_; // of the text, which does not change meanwhile
    std::vector<std::size_t> ends_;     // of each piece
    std::size_t last_ = 0;
};

// A dump of hex values met while a digit waits is converted by shifting its bytes by a
// nibble, when it holds at least this many values; fewer are walked.
constexpr std::size_t kMinShifted = 64;

// The bytes of values [first, first + count) of a hex dump of `source` met while the
// digit `waiting` waits, shifted by a nibble, made when they are read: byte 0 is the
// waiting digit and value first's high digit, byte i value first + i - 1's low digit and
// value first + i's high one. The source's bytes are read as its own readers read them,
// so that a shift of shifted bytes reads through both, and a byte whose source cannot
// be read (the file behind it changed) cannot be read either.
class TShiftedBytes final : public TDemandBytes {
public:
    TShiftedBytes(std::shared_ptr<const TByteBlock> source, std::size_t first, std::size_t count,
                  unsigned waiting)
        : source_(std::move(source)), first_(first), count_(count),
          waiting_(static_cast<unsigned char>(waiting)) {}

    std::uint64_t Size() const override { return count_; }
    bool Read(std::uint64_t offset, std::size_t count, unsigned char* out) const override {
        return ReadTelling(offset, count, out, nullptr);
    }
    void ReadAgain(std::uint64_t offset, std::size_t count, unsigned char* out,
                   const TUnread& unread) const override {
        ReadTelling(offset, count, out, &unread);
    }
    bool Stream(std::uint64_t offset, std::uint64_t count, const TStreamSink& sink) const override {
        if (count == 0) {
            return true;
        }
        if (offset > count_ || count > count_ - offset) {
            return false;
        }
        std::vector<unsigned char> run(static_cast<std::size_t>(std::min(count, kRun)));
        const TDemandBytes* bytes = source_->Demand();
        if (bytes == nullptr) {
            const auto* in = reinterpret_cast<const unsigned char*>(source_->Data()) + first_;
            unsigned char before = offset > 0 ? in[offset - 1] : waiting_;
            for (std::uint64_t done = 0; done < count;) {
                const auto n = static_cast<std::size_t>(std::min(count - done, kRun));
                const unsigned char* from = in + offset + done;
                ShiftInto(before, from, n, run.data());
                before = from[n - 1];
                if (!sink(run.data(), n)) {
                    return false;
                }
                done += n;
            }
            return true;
        }
        // From the byte before the first, whose low digit the first takes.
        bool primed = offset == 0;
        unsigned char last = waiting_;
        return bytes->Stream(first_ + offset - (primed ? 0 : 1), count + (primed ? 0 : 1),
                             [&](const unsigned char* in, std::size_t n) {
                                 if (!primed) {
                                     last = in[0];
                                     primed = true;
                                     ++in;
                                     if (--n == 0) {
                                         return true;
                                     }
                                 }
                                 if (n > run.size()) {
                                     run.resize(n);
                                 }
                                 ShiftInto(last, in, n, run.data());
                                 last = in[n - 1];
                                 return sink(run.data(), n);
                             });
    }
    bool Lost() const override {
        const TDemandBytes* bytes = source_->Demand();
        return bytes != nullptr && bytes->Lost();
    }
    std::size_t MemoryBytes() const override {
        const TDemandBytes* bytes = source_->Demand();
        return bytes != nullptr ? bytes->MemoryBytes() : 0;
    }
    const TFileBytes* FileBehind() const override {
        const TDemandBytes* bytes = source_->Demand();
        return bytes != nullptr ? bytes->FileBehind() : nullptr;
    }

private:
    static constexpr std::uint64_t kRun = std::uint64_t{1} << 20; // of a stream, at most
    static constexpr std::size_t kChunk = 4096;                   // read at a time

    // out[i] from in[i - 1] (`before` for the first) and in[i].
    static void ShiftInto(unsigned before, const unsigned char* in, std::size_t n,
                          unsigned char* out) {
        out[0] = static_cast<unsigned char>((before << 4U) | (in[0] >> 4U));
        for (std::size_t i = 1; i < n; ++i) {
            out[i] = static_cast<unsigned char>((in[i - 1] << 4U) | (in[i] >> 4U));
        }
    }

    // Read, and with `unread` ReadAgain: a byte made from a source byte that cannot be
    // read is left as it was.
    bool ReadTelling(std::uint64_t offset, std::size_t count, unsigned char* out,
                     const TUnread* unread) const {
        if (offset > count_ || count > count_ - offset) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        const TDemandBytes* bytes = source_->Demand();
        if (bytes == nullptr) {
            const auto* in = reinterpret_cast<const unsigned char*>(source_->Data()) + first_;
            ShiftInto(offset > 0 ? in[offset - 1] : waiting_, in + offset, count, out);
            return true;
        }
        // in[0] the byte before the chunk's first, in[1 + j] that of its byte j.
        std::array<unsigned char, kChunk + 1> in;
        std::array<unsigned char, kChunk> made;
        std::array<bool, kChunk + 1> lost;
        bool whole = true;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kChunk, count - done);
            const std::uint64_t at = offset + done;
            const std::size_t skip = at == 0 ? 1 : 0; // the waiting digit is not read
            in[0] = waiting_;
            unsigned char* const to = in.data() + skip;
            const std::uint64_t from = first_ + at - (1 - skip);
            const std::size_t m = n + 1 - skip;
            if (bytes->Read(from, m, to)) {
                ShiftInto(in[0], in.data() + 1, n, out + done);
                done += n;
                continue;
            }
            whole = false;
            std::fill(lost.begin(), lost.begin() + static_cast<std::ptrdiff_t>(n + 1), false);
            bytes->ReadAgain(from, m, to, [&](std::size_t a, std::size_t k) {
                std::fill_n(lost.begin() + static_cast<std::ptrdiff_t>(skip + a), k, true);
            });
            ShiftInto(in[0], in.data() + 1, n, made.data());
            for (std::size_t j = 0; j < n;) {
                std::size_t k = j;
                const bool good = !lost[j] && !lost[j + 1];
                while (k < n && (!lost[k] && !lost[k + 1]) == good) {
                    ++k;
                }
                if (good) {
                    std::memcpy(out + done + j, made.data() + j, k - j);
                } else if (unread != nullptr) {
                    (*unread)(done + j, k - j);
                }
                j = k;
            }
            done += n;
        }
        return whole;
    }

    std::shared_ptr<const TByteBlock> source_;
    std::size_t first_;
    std::size_t count_;
    unsigned char waiting_;
};

class TPieceConverter {
public:
    TPieceConverter(TBaseKind from, const TPieceText& source, const TConversionProgress& progress,
                    std::size_t lazyStretch)
        : from_(from), source_(source), pieces_(source), progress_(progress),
          lazyStretch_(lazyStretch), walk_(from),
          total_(2 * static_cast<std::uint64_t>(source.Size())) {}

    TPieceConversion Run() {
        const std::size_t size = source_.Size();
        std::size_t pos = 0;
        while (pos < size && !result_.cancelled) {
            const TPiece rest = pieces_.RestAt(pos);
            if (const auto range = walk_.Clean() ? PassedOn(rest, from_) : std::nullopt) {
                const std::size_t length = LengthOf(*range, from_);
                HandOn(rest, *range);
                pos += length;
                done_ += 2 * static_cast<std::uint64_t>(length);
                Tell();
            } else if (const auto shifted = Shiftable(rest, walk_);
                       shifted && Shift(rest, *shifted)) {
                pos += LengthOf(*shifted, from_);
            } else {
                pos = WalkStretch(pos);
                if (walk_.Stop() != TConversionStop::Completed) {
                    break;
                }
            }
        }
        result_.stop = walk_.Stop();
        result_.errorStart = static_cast<std::size_t>(walk_.ErrorStart());
        result_.errorLength = static_cast<std::size_t>(walk_.ErrorLength());
        return result_;
    }

private:
    bool Tell() {
        if (!result_.cancelled && progress_ && !progress_(done_, total_)) {
            result_.cancelled = true;
        }
        return !result_.cancelled;
    }

    // The whole values of a hex dump met while a digit waits.
    std::optional<TPassedOn> Shiftable(const TPiece& rest, const TConversionWalk& walk) const {
        if (walk.WaitingHexDigit() < 0) {
            return std::nullopt;
        }
        const auto range = PassedOn(rest, from_);
        if (!range || range->end.value - range->begin.value < kMinShifted) {
            return std::nullopt;
        }
        return range;
    }

    bool HandedOnAt(const TPiece& rest, const TConversionWalk& walk) const {
        return (walk.Clean() && PassedOn(rest, from_)) || Shiftable(rest, walk);
    }

    void HandOn(const TPiece& rest, const TPassedOn& range) {
        result_.first.push_back(DumpOf(rest, range, first_));
        result_.second.push_back(DumpOf(rest, range, second_));
        result_.values += range.end.value - range.begin.value;
        walk_.Skip(LengthOf(range, from_));
    }

    // With digit d waiting, the hex values v0 v1 ... pair as (d, v0 high), (v0 low, v1
    // high), ...: whole values again, with single spaces between them, so the targets
    // are the dumps of those bytes; v's low digit waits after them. Those of a long dump
    // are made when they are read; a short one's are made here.
    // False when the bytes of a block read on demand could not be read (the file behind
    // them changed): nothing is shifted then, and the stretch is to be walked.
    bool Shift(const TPiece& rest, const TPassedOn& range) {
        const std::size_t first = range.begin.value;
        const std::size_t count = range.end.value - first;
        auto waiting = static_cast<unsigned>(walk_.WaitingHexDigit());
        std::shared_ptr<TByteBlock> block;
        if (count >= kLazyShift) {
            // The digit that waits after them: the last value's low one.
            unsigned char last = 0;
            if (const TDemandBytes* bytes = rest.block->Demand()) {
                if (!bytes->Read(first + count - 1, 1, &last)) {
                    return false;
                }
            } else {
                last = static_cast<unsigned char>(rest.block->Data()[first + count - 1]);
            }
            block = TByteBlock::OnDemand(
                std::make_shared<TShiftedBytes>(rest.block, first, count, waiting));
            waiting = last & 15U;
            done_ += 2 * count * 3;
            if (!Tell()) {
                return true;
            }
        } else {
            block = ShiftedHere(rest, first, count, waiting);
            if (block == nullptr || result_.cancelled) {
                return block != nullptr || result_.cancelled;
            }
        }
        // A space before the first value or after the last comes as it stands.
        const auto space = range.begin.atSpace || !range.end.atSpace
                               ? TByteBlock::Adopt(std::string(" "))
                               : std::shared_ptr<TByteBlock>();
        for (TPieceList* out : {&result_.first, &result_.second}) {
            const TBaseKind base = out == &result_.first ? first_ : second_;
            if (range.begin.atSpace) {
                out->push_back(StoredPiece(space));
            }
            out->push_back(DumpPiece(block, base));
            if (!range.end.atSpace) {
                out->push_back(StoredPiece(space));
            }
        }
        result_.values += count;
        walk_.SkipWaiting(LengthOf(range, from_), waiting);
        return true;
    }

    // The values [first, first + count) of the dump `rest` shifted past the digit
    // `waiting` into a block of their own; `waiting` becomes the digit that waits after
    // them. Null when they could not all be read; a block that may be empty once
    // cancelled.
    std::shared_ptr<TByteBlock> ShiftedHere(const TPiece& rest, std::size_t first,
                                            std::size_t count, unsigned& waiting) {
        TBytes shifted;
        shifted.ResizeForOverwrite(count);
        auto* to = reinterpret_cast<unsigned char*>(shifted.data());
        std::size_t done = 0;
        // Shifts the next `n` bytes, at `in`; false when cancelled.
        const auto shift = [&](const unsigned char* in, std::size_t n) {
            shifted.Prefault(done, n);
            unsigned char* const out = to + done; // a local, so that the loop below is wide
            out[0] = static_cast<unsigned char>((waiting << 4) | (in[0] >> 4U));
            // Each byte from two neighbours, none waiting on the one before: wide steps.
            for (std::size_t i = 1; i < n; ++i) {
                out[i] = static_cast<unsigned char>((in[i - 1] << 4U) | (in[i] >> 4U));
            }
            waiting = in[n - 1] & 15U;
            done += n;
            done_ += 2 * n * 3;
            return Tell();
        };
        if (const TDemandBytes* bytes = rest.block->Demand()) {
            // Streamed in runs of at most kWalkRun.
            const std::uint64_t doneBefore = done_;
            if (!bytes->Stream(first, count, shift) && !result_.cancelled) {
                done_ = doneBefore;
                return nullptr;
            }
        } else {
            const auto* in = reinterpret_cast<const unsigned char*>(rest.block->Data()) + first;
            while (done < count && shift(in + done, std::min(count - done, kWalkRun))) {
            }
        }
        return TByteBlock::AdoptBytes(std::move(shifted));
    }

    // Feeds [pos, pos + length) to `walk` in runs; false when the walk stopped or the
    // work was cancelled.
    template <class Out>
    bool Feed(TConversionWalk& walk, std::size_t pos, std::size_t length, Out& out) {
        auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
        while (length > 0) {
            const std::size_t n = std::min(length, kWalkRun);
            if (!pieces_.ForEachSpan(pos, n, feed)) {
                return false;
            }
            pos += n;
            length -= n;
            done_ += n;
            if (!Tell()) {
                return false;
            }
        }
        return true;
    }

    // How much of `rest` to walk next. A dump of the source's base that starts within a
    // value is walked to the end of that value's digits, and one met where a decimal or
    // binary group waits is walked from one place between values to the next, since a
    // space ends the group: from there on the rest can be handed on (or shifted).
    std::size_t NextStep(const TPiece& rest, const TConversionWalk& walk, int& steps) const {
        if (!IsDumpIn(rest, from_) || ++steps > 4) {
            return rest.length;
        }
        const std::size_t w = DigitCount(from_);
        const std::size_t within = rest.start % (w + 1);
        const bool between =
            BoundaryOf(rest.start, DumpLength(rest.block->Size(), from_), from_).has_value();
        if (between && (from_ == TBaseKind::bkHex || walk.Clean())) {
            return rest.length;
        }
        const std::size_t step = within == w ? 1 : w - within;
        return std::min(rest.length, step);
    }

    // Walks from `pos` up to the next place that can be handed on (or the end, or a
    // stop), once counting and once writing; returns where it ended.
    std::size_t WalkStretch(std::size_t pos) {
        const std::size_t size = source_.Size();
        TConversionWalk counting = walk_;
        TCountingOut count;
        // Kept as the count goes, should the stretch be long enough to be made lazily.
        TConvertedText::TCheckpoints checkpoints;
        std::size_t end = pos;
        int steps = 0;
        bool going = true;
        while (end < size && going) {
            const TPiece rest = pieces_.RestAt(end);
            if (end != pos && HandedOnAt(rest, counting)) {
                break;
            }
            const std::size_t n = NextStep(rest, counting, steps);
            if (n == rest.length) {
                steps = 0;
            }
            for (std::size_t at = end; at < end + n && going;) {
                const std::size_t into = at - pos;
                const std::size_t run = std::min(end + n - at, TConvertedText::kSpacing -
                                                                   into % TConvertedText::kSpacing);
                checkpoints.Pass(into, count, counting);
                going = Feed(counting, at, run, count);
                at += run;
            }
            end += n;
        }
        if (result_.cancelled) {
            return end;
        }
        if (end - pos >= lazyStretch_) {
            return Lazily(pos, end, std::move(checkpoints), counting, count);
        }
        if (end == size) {
            counting.Finish(count);
        }
        TBytes firstText;
        TBytes secondText;
        firstText.ResizeForOverwrite(count.values * DigitCount(first_) + count.separators);
        secondText.ResizeForOverwrite(count.values * DigitCount(second_) + count.separators);
        Write(pos, end, firstText.data(), secondText.data());
        if (result_.cancelled) {
            return end;
        }
        result_.values += count.values;
        Append(result_.first, std::move(firstText));
        Append(result_.second, std::move(secondText));
        return end;
    }

    // A long walked stretch: its targets are made when they are read, from the
    // stretch's pieces and the checkpoints its count kept, instead of being written out.
    std::size_t Lazily(std::size_t pos, std::size_t end, TConvertedText::TCheckpoints&& checkpoints,
                       TConversionWalk& counted, const TCountingOut& count) {
        auto text = std::make_shared<TConvertedText>(from_, Of(source_.Pieces(pos, end - pos)),
                                                     walk_, end == source_.Size());
        text->Adopt(std::move(checkpoints), counted, count);
        walk_ = counted;
        done_ += end - pos;
        if (!Tell()) {
            return end;
        }
        result_.values += text->Values();
        std::shared_ptr<const TConvertedText> shared = std::move(text);
        if (shared->Length(first_) > 0) {
            result_.first.push_back(ConvertedPiece(shared, first_));
            result_.second.push_back(ConvertedPiece(shared, second_));
        }
        return end;
    }

    static TPieceText Of(TPieceList pieces) {
        TPieceText text;
        text.Assign(std::move(pieces));
        return text;
    }

    void Write(std::size_t pos, std::size_t end, char* firstText, char* secondText) {
        WithCodec(from_, [&](auto codec) {
            constexpr TBaseKind kFrom = decltype(codec)::kKind;
            WriteIn<TCodecOf<FirstTarget(kFrom)>, TCodecOf<SecondTarget(kFrom)>>(
                pos, end, firstText, secondText);
        });
    }

    template <class First, class Second>
    void WriteIn(std::size_t pos, std::size_t end, char* firstText, char* secondText) {
        TTwoTextOut<First, Second> out{firstText, secondText};
        if (Feed(walk_, pos, end - pos, out) && end == source_.Size()) {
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
    TPieceCursor pieces_;
    const TConversionProgress& progress_;
    std::size_t lazyStretch_;
    TConversionWalk walk_;
    std::uint64_t done_ = 0;
    std::uint64_t total_;
    TPieceConversion result_;
};

} // namespace

TPieceConversion ConvertToPieces(TBaseKind from, const TPieceText& source,
                                 const TConversionProgress& progress, std::size_t lazyStretch) {
    return TPieceConverter(from, source, progress, lazyStretch).Run();
}

} // namespace quorvel
