/*
 * Makes any part of a conversion's target by walking its source again from a nearby checkpoint.
 * Build, or Adopt with checkpoints gathered elsewhere, must come first: it fixes the checkpoints
 * and the totals of values, separators and line breaks. Reads then find the last checkpoint at or
 * before the wanted position, copy its walk state and feed the source from there into an output
 * policy that drops what lies outside the range. Line breaks of sources without short groups are
 * instead computed by counting digits and separators. Checkpoints hold counts rather than
 * positions, so one set serves targets of different widths.
 */
#include "engine/ConvertedText.h"

#include "engine/BaseInfo.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace quorvel {

TConvertedText::TConvertedText(TBaseKind from, TPieceText source, const TConversionWalk& walk,
                               bool last)
    : from_(from), source_(std::move(source)), start_(walk), last_(last) {}

bool TConvertedText::Build(TConversionWalk& walk, const std::function<bool(std::size_t)>& walked) {
    // The caller's `walk` is only an output: the stretch starts from the state given to the
    // constructor.
    walk = start_;
    TCountingOut count;
    TCheckpoints checkpoints;
    auto feed = [&](std::string_view run) { return walk.Feed(run, count); };
    const std::size_t size = source_.Size();
    checkpoints.kept_.reserve(std::min(size / kSpacing + 1, kMostCheckpoints));
    bool going = true;
    for (std::size_t at = 0; at < size && going; at += kSpacing) {
        // Kept before the run is fed, so that state and counts describe exactly the `at`
        // characters already walked.
        checkpoints.Pass(at, count, walk);
        going = source_.ForEachSpan(at, std::min(kSpacing, size - at), feed);
        // Cancelling returns before Adopt, so the members keep their earlier values, while `walk`
        // is left partway.
        if (walked && !walked(std::min(size, at + kSpacing))) {
            return false;
        }
    }
    Adopt(std::move(checkpoints), walk, count);
    return true;
}

// Doubling keeps the spacing a power of two, which the mask in Pass relies on. Going from 16384 to
// 32768, sources 0, 16384, 32768 and 49152 thin to 0 and 32768; the one at 0 stays through every
// thinning.
void TConvertedText::TCheckpoints::Thin() {
    spacing_ *= 2;
    std::erase_if(kept_, [this](const TCheckpoint& c) { return c.source % spacing_ != 0; });
}

void TConvertedText::Adopt(TCheckpoints&& checkpoints, TConversionWalk& walk, TCountingOut count) {
    // A walk that stopped early has no end to finish, and a stretch that is not the last leaves
    // its waiting digits in `walk` for what follows. `count` is a copy, so the caller's own does
    // not change.
    if (walk.Stop() == TConversionStop::Completed && last_) {
        walk.Finish(count);
    }
    checkpoints_ = std::move(checkpoints.kept_);
    if (checkpoints_.capacity() > checkpoints_.size() + checkpoints_.size() / 8) {
        checkpoints_.shrink_to_fit(); // grown by doubling as they were kept
    }
    values_ = count.values;
    separators_ = count.separators;
    breaks_ = walk.ErrorLine() - start_.ErrorLine();
    // ErrorStart counts from the start of the whole source, so the stretch's own start is taken
    // off: a stretch from 1000000 that stops at 1000250 has walked_ 250.
    walked_ = walk.Stop() == TConversionStop::Completed
                  ? source_.Size()
                  : static_cast<std::size_t>(walk.ErrorStart() - start_.Position());
}

namespace {

// Output policy: the characters of one base from position `pos` on, those within
// [first, end) handed to a sink through a buffer.
template <class Codec> struct TStreamOut {
    std::size_t pos;
    std::size_t first;
    std::size_t end;
    char* buffer;
    std::size_t used;
    std::size_t room;
    const TSpanSink* sink;
    bool* stopped;

    void Put(const char* s, std::size_t n) {
        // `pos` moves on even for characters that are dropped, since it is what places later ones
        // and tells the walk when the range is past.
        if (pos + n <= first || pos >= end || *stopped) {
            pos += n;
            return;
        }
        // Clips a value that straddles an edge of the range: with pos 10, n 2 and first 11, only
        // its second character is copied. The test above ensures pos < end, so end - pos cannot
        // wrap.
        const std::size_t from = pos < first ? first - pos : 0;
        const std::size_t to = std::min(n, end - pos);
        for (std::size_t i = from; i < to;) {
            const std::size_t take = std::min(to - i, room - used);
            std::memcpy(buffer + used, s + i, take);
            used += take;
            i += take;
            if (used == room) {
                *stopped = !(*sink)(std::string_view(buffer, used));
                used = 0;
                if (*stopped) {
                    break;
                }
            }
        }
        pos += n;
    }
    void Value(unsigned value) { Put(DigitsOf<Codec>(value), Codec::kDigits); }
    void Separator(char c) { Put(&c, 1); }
};

// Line breaks handed on a batch at a time.
class TBreakBatch {
public:
    explicit TBreakBatch(const TConvertedText::TLineBreakSink& sink) : sink_(sink) {}
    void Add(std::size_t position, char c, bool lfAfter = false) {
        batch_[used_++] = {position, c, lfAfter};
        if (used_ == batch_.size()) {
            Flush();
        }
    }
    // Whoever fills a batch must call this at the end, or the last breaks are lost. The span
    // points into the batch's own array, which is reused, so the sink must not keep it.
    void Flush() {
        if (used_ > 0) {
            sink_(std::span<const TConvertedText::TLineBreak>(batch_.data(), used_));
            used_ = 0;
        }
    }

private:
    const TConvertedText::TLineBreakSink& sink_;
    std::array<TConvertedText::TLineBreak, 1024> batch_;
    std::size_t used_ = 0;
};

// Output policy: the line breaks of one base's target from position `pos` on, those
// within [first, end).
struct TBreakOut {
    std::size_t width; // of a value
    std::size_t pos;
    std::size_t first;
    std::size_t end;
    TBreakBatch* batch;

    void Value(unsigned /*value*/) { pos += width; }
    void Separator(char c) {
        if ((c == '\r' || c == '\n') && pos >= first && pos < end) {
            batch->Add(pos, c);
        }
        ++pos;
    }
};

} // namespace

const TConvertedText::TCheckpoint&
TConvertedText::CheckpointAtOrBefore(std::size_t width, std::size_t position) const {
    // Both counts only grow along the source, so target positions are in order for whatever width.
    // A checkpoint with 5461 values and 5461 separators stands at 21844 for width 3 and at 49149
    // for width 8. The step back needs a checkpoint at position 0, which the one kept at source 0
    // provides. Among equal positions the last is taken, which saves walking.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [width](std::size_t p, const TCheckpoint& c) {
                                            return p < c.values * width + c.separators;
                                        });
    return *std::prev(after);
}

void TConvertedText::ForEachLineBreak(TBaseKind base, std::size_t first, std::size_t count,
                                      const TLineBreakSink& sink) const {
    if (count == 0 || breaks_ == 0) {
        return;
    }
    const std::size_t w = DigitCount(base);
    if (!BaseInfo(from_).shortGroups) {
        HexLineBreaks(w, first, first + count, sink);
        return;
    }
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    TBreakBatch batch(sink);
    // The policy must start at the checkpoint's own position, not at `first`, because the walk
    // replays everything from there.
    TBreakOut out{w, from.values * w + from.separators, first, first + count, &batch};
    WalkFrom(from, out, [&] { return out.pos < out.end; });
    batch.Flush();
}

// In hex text (whose separators end no value) every character that is no separator is a
// digit, and a value is written with its last digit: a separator of the source stands in
// the target after the separators before it and the values of the digits before it,
// (digits + the digits that waited at the start) / the digits of a value. The walk that built the
// checkpoints found no other characters up to walked_.
void TConvertedText::HexLineBreaks(std::size_t width, std::size_t first, std::size_t end,
                                   const TLineBreakSink& sink) const {
    const TCheckpoint& from = CheckpointAtOrBefore(width, first);
    TBreakBatch batch(sink);
    const std::size_t values = from.values;
    const std::size_t sourceDigits = DigitCount(from_);
    // Digits read before the checkpoint whose value was not yet written belong to the next value.
    // With 5461 values, 5461 separators, one waiting digit, two digits per source value and width
    // 3, a following "2\n" puts the break at (5461 + 2 / 2) * 3 + 5461 = 21847.
    std::size_t digits = from.walk.WaitingDigits(); // since `from`
    std::size_t separators = from.separators;       // in all
    bool past = false;
    const auto single = [&](std::size_t pos, char c) {
        // Positions only grow, so the first break at or beyond `end` settles that no later one is
        // wanted.
        if (pos >= end) {
            past = true;
        } else if (pos >= first) {
            batch.Add(pos, c);
        }
    };
    // A break, or with `lfAfter` a CR and the LF right after it, handed on as one where
    // both are wanted.
    const auto note = [&](std::size_t digitsBefore, std::size_t separatorsBefore, char c,
                          bool lfAfter) {
        const std::size_t pos = (values + digitsBefore / sourceDigits) * width + separatorsBefore;
        if (lfAfter && pos >= first && pos + 1 < end) {
            batch.Add(pos, c, true);
            return;
        }
        // A pair cut by an edge of the range is split, so that only the half inside is handed on.
        single(pos, c);
        if (lfAfter) {
            single(pos + 1, '\n');
        }
    };
    auto scan = [&](std::string_view run) {
        const char* const s = run.data();
        const std::size_t n = run.size();
        std::size_t p = 0;
#if defined(__SSE2__)
        for (; p + 64 <= n && !past; p += 64) {
            const TRunMasks masks = RunMasks<false>(s + p);
            const std::uint64_t seps = masks.separators;
            const std::uint64_t crs = masks.crs;
            const std::uint64_t lfs = masks.lfs;
            // The CRs with an LF right after them in the run, and those LFs.
            const std::uint64_t pairedLfs = lfs & crs << 1;
            const std::uint64_t pairedCrs = pairedLfs >> 1;
            // Paired LFs are left out because they go with their CR. Each round takes the lowest
            // set bit and clears it, which keeps the breaks in order.
            for (std::uint64_t left = (crs | lfs) & ~pairedLfs; left != 0 && !past;
                 left &= left - 1) {
                const auto bit = static_cast<unsigned>(std::countr_zero(left));
                // Separators below the bit are counted, and the other characters below it are
                // digits: bit 5 with 1 separator before it adds 4 digits and 1 separator to the
                // running totals.
                const std::size_t sepsBefore = BitCount(seps & ((std::uint64_t{1} << bit) - 1));
                note(digits + bit - sepsBefore, separators + sepsBefore, s[p + bit],
                     (pairedCrs >> bit & 1U) != 0);
            }
            const std::size_t sepCount = BitCount(seps);
            digits += 64 - sepCount;
            separators += sepCount;
        }
#endif
        // Takes the tail shorter than 64 characters, or the whole run without SSE2. A CR and LF
        // met here are noted as two breaks. Each is noted before it is counted, as its position
        // excludes itself.
        for (; p < n && !past; ++p) {
            const char c = s[p];
            if (c == '\r' || c == '\n') {
                note(digits, separators, c, false);
            }
            if (c == ' ' || c == '\r' || c == '\n') {
                ++separators;
            } else {
                ++digits;
            }
        }
        return !past;
    };
    // Ends at walked_, since beyond the walk's stop nothing was written and other characters would
    // be miscounted as digits.
    for (std::size_t at = from.source; at < walked_ && !past; at += kSpacing) {
        source_.ForEachSpan(at, std::min(kSpacing, walked_ - at), scan);
    }
    batch.Flush();
}

template <class Out, class Wanted>
void TConvertedText::WalkFrom(const TCheckpoint& from, Out& out, const Wanted& wanted) const {
    // A copy, so the checkpoint stays as it was and can be walked from again.
    TConversionWalk walk = from.walk;
    auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
    constexpr std::size_t kRun = 4096;
    const std::size_t size = source_.Size();
    std::size_t at = from.source;
    bool going = true;
    // `wanted` is asked only between runs, so up to 4096 source characters may be fed after the
    // range is complete; the output policy has to ignore what they write.
    while (at < size && going && wanted()) {
        const std::size_t n = std::min(kRun, size - at);
        going = source_.ForEachSpan(at, n, feed);
        at += n;
    }
    // Only a walk that reached the stretch's end without stopping is finished, and only if the
    // range still lacks characters.
    if (going && at == size && last_ && wanted()) {
        walk.Finish(out);
    }
}

template <class Codec>
bool TConvertedText::Stream(std::size_t first, std::size_t count, TSpanSink sink) const {
    constexpr std::size_t w = Codec::kDigits;
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    std::array<char, TPieceText::kDumpSpan> buffer;
    bool stopped = false;
    // `stopped` is shared by pointer, so that a sink's refusal inside Put also ends the walk and
    // decides the result.
    TStreamOut<Codec> out{from.values * w + from.separators,
                          first,
                          first + count,
                          buffer.data(),
                          0,
                          buffer.size(),
                          &sink,
                          &stopped};
    WalkFrom(from, out, [&] { return out.pos < out.end && !stopped; });
    // Put hands over full buffers only, so the remainder goes out here, unless the sink has
    // already refused.
    if (!stopped && out.used > 0) {
        stopped = !sink(std::string_view(buffer.data(), out.used));
    }
    return !stopped;
}

bool TConvertedText::ForEachSpan(TBaseKind base, std::size_t first, std::size_t count,
                                 TSpanSink sink) const {
    if (count == 0) {
        return true;
    }
    return WithCodec(base, [&](auto codec) { return Stream<decltype(codec)>(first, count, sink); });
}

void TConvertedText::Write(TBaseKind base, std::size_t first, std::size_t count, char* out) const {
    // `out` needs room for `count` characters. Fewer are copied when the target ends before the
    // range does.
    auto copy = [&out](std::string_view run) {
        std::memcpy(out, run.data(), run.size());
        out += run.size();
        return true;
    };
    ForEachSpan(base, first, count, copy);
}

TConvertedText::TMark TConvertedText::MarkAtOrBefore(TBaseKind base, std::size_t position) const {
    const std::size_t w = DigitCount(base);
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), position,
        [w](std::size_t p, const TCheckpoint& c) { return p < c.values * w + c.separators; });
    const TCheckpoint& c = *std::prev(after);
    return {c.values * w + c.separators, c.values};
}

// Searches by values alone, which needs no width. Checkpoints with equal values, as over a long
// run of separators, yield the last of them.
TConvertedText::TMark TConvertedText::MarkBeforeValue(TBaseKind base, std::size_t values) const {
    const std::size_t w = DigitCount(base);
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), values,
                         [](std::size_t v, const TCheckpoint& c) { return v < c.values; });
    const TCheckpoint& c = *std::prev(after);
    return {c.values * w + c.separators, c.values};
}

std::size_t TConvertedText::MarkAfter(TBaseKind base, std::size_t position) const {
    const std::size_t w = DigitCount(base);
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), position,
        [w](std::size_t p, const TCheckpoint& c) { return p < c.values * w + c.separators; });
    // Length(base) stands for "none" here and need not be a mark itself.
    return after == checkpoints_.end() ? Length(base) : after->values * w + after->separators;
}

std::size_t TConvertedText::MemoryBytes() const {
    // Counts the capacity reserved for checkpoints rather than those in use, and the source's
    // piece records but not the blocks they refer to.
    return sizeof(*this) + checkpoints_.capacity() * sizeof(TCheckpoint) +
           source_.PieceCount() * (sizeof(TPiece) + sizeof(std::size_t));
}

TPiece ConvertedPiece(std::shared_ptr<const TConvertedText> text, TBaseKind base) {
    // The length is read first because `text` is moved from in the next statement.
    const std::size_t length = text->Length(base);
    return {TByteBlock::Converting(std::move(text)), 0, length, TPieceKind::Converted, base};
}

} // namespace quorvel
