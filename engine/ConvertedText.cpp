#include "engine/ConvertedText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

TConvertedText::TConvertedText(TBaseKind from, TPieceText source, const TConversionWalk& walk,
                               bool last)
    : from_(from), source_(std::move(source)), start_(walk), last_(last) {}

bool TConvertedText::Build(TConversionWalk& walk, const std::function<bool(std::size_t)>& walked) {
    walk = start_;
    TCountingOut count;
    TCheckpoints checkpoints;
    auto feed = [&](std::string_view run) { return walk.Feed(run, count); };
    const std::size_t size = source_.Size();
    checkpoints.kept_.reserve(size / kSpacing + 1);
    bool going = true;
    for (std::size_t at = 0; at < size && going; at += kSpacing) {
        checkpoints.Pass(at, count, walk);
        going = source_.ForEachSpan(at, std::min(kSpacing, size - at), feed);
        if (walked && !walked(std::min(size, at + kSpacing))) {
            return false;
        }
    }
    Adopt(std::move(checkpoints), walk, count);
    return true;
}

void TConvertedText::Adopt(TCheckpoints&& checkpoints, TConversionWalk& walk, TCountingOut count) {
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
    walked_ = walk.Stop() == TConversionStop::Completed
                  ? source_.Size()
                  : static_cast<std::size_t>(walk.ErrorStart() - start_.Position());
}

namespace {

// Output policy: the characters of one base from position `pos` on, those within
// [first, end) handed to a sink through a buffer.
template <TBaseKind kBase> struct TStreamOut {
    std::size_t pos;
    std::size_t first;
    std::size_t end;
    char* buffer;
    std::size_t used;
    std::size_t room;
    const TSpanSink* sink;
    bool* stopped;

    void Put(const char* s, std::size_t n) {
        if (pos + n <= first || pos >= end || *stopped) {
            pos += n;
            return;
        }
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
    void Value(unsigned value) {
        char digits[8];
        WriteDigits<kBase>(digits, value);
        Put(digits, DigitCount(kBase));
    }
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
    if (from_ == TBaseKind::bkHex) {
        HexLineBreaks(w, first, first + count, sink);
        return;
    }
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    TBreakBatch batch(sink);
    TBreakOut out{w, from.values * w + from.separators, first, first + count, &batch};
    WalkFrom(from, out, [&] { return out.pos < out.end; });
    batch.Flush();
}

// In hex text every character that is no separator is a digit, and a value is written
// with its second digit: a separator of the source stands in the target after the
// separators before it and the values of the digits before it, (digits + a digit that
// waited at the start) / 2. The walk that built the checkpoints found no other
// characters up to walked_.
void TConvertedText::HexLineBreaks(std::size_t width, std::size_t first, std::size_t end,
                                   const TLineBreakSink& sink) const {
    const TCheckpoint& from = CheckpointAtOrBefore(width, first);
    TBreakBatch batch(sink);
    const std::size_t values = from.values;
    std::size_t digits = from.walk.WaitingHexDigit() >= 0 ? 1 : 0; // since `from`
    std::size_t separators = from.separators;                      // in all
    bool past = false;
    const auto single = [&](std::size_t pos, char c) {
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
        const std::size_t pos = (values + digitsBefore / 2) * width + separatorsBefore;
        if (lfAfter && pos >= first && pos + 1 < end) {
            batch.Add(pos, c, true);
            return;
        }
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
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (; p + 64 <= n && !past; p += 64) {
            std::uint64_t seps = 0;
            std::uint64_t crs = 0;
            std::uint64_t lfs = 0;
            for (unsigned k = 0; k < 4; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + 16 * k));
                const __m128i isCr = _mm_cmpeq_epi8(x, cr);
                const __m128i isLf = _mm_cmpeq_epi8(x, lf);
                const auto mask = [k](__m128i m) {
                    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                           << (16 * k);
                };
                crs |= mask(isCr);
                lfs |= mask(isLf);
                seps |= mask(_mm_or_si128(_mm_or_si128(isCr, isLf), _mm_cmpeq_epi8(x, space)));
            }
            // The CRs with an LF right after them in the run, and those LFs.
            const std::uint64_t pairedLfs = lfs & crs << 1;
            const std::uint64_t pairedCrs = pairedLfs >> 1;
            for (std::uint64_t left = (crs | lfs) & ~pairedLfs; left != 0 && !past;
                 left &= left - 1) {
                const auto bit = static_cast<unsigned>(std::countr_zero(left));
                const std::size_t sepsBefore = BitCount(seps & ((std::uint64_t{1} << bit) - 1));
                note(digits + bit - sepsBefore, separators + sepsBefore, s[p + bit],
                     (pairedCrs >> bit & 1U) != 0);
            }
            const std::size_t sepCount = BitCount(seps);
            digits += 64 - sepCount;
            separators += sepCount;
        }
#endif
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
    for (std::size_t at = from.source; at < walked_ && !past; at += kSpacing) {
        source_.ForEachSpan(at, std::min(kSpacing, walked_ - at), scan);
    }
    batch.Flush();
}

template <class Out, class Wanted>
void TConvertedText::WalkFrom(const TCheckpoint& from, Out& out, const Wanted& wanted) const {
    TConversionWalk walk = from.walk;
    auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
    constexpr std::size_t kRun = 4096;
    const std::size_t size = source_.Size();
    std::size_t at = from.source;
    bool going = true;
    while (at < size && going && wanted()) {
        const std::size_t n = std::min(kRun, size - at);
        going = source_.ForEachSpan(at, n, feed);
        at += n;
    }
    if (going && at == size && last_ && wanted()) {
        walk.Finish(out);
    }
}

template <TBaseKind kBase>
bool TConvertedText::Stream(std::size_t first, std::size_t count, TSpanSink sink) const {
    constexpr std::size_t w = DigitCount(kBase);
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    std::array<char, TPieceText::kDumpSpan> buffer;
    bool stopped = false;
    TStreamOut<kBase> out{from.values * w + from.separators,
                          first,
                          first + count,
                          buffer.data(),
                          0,
                          buffer.size(),
                          &sink,
                          &stopped};
    WalkFrom(from, out, [&] { return out.pos < out.end && !stopped; });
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
    switch (base) {
    case TBaseKind::bkHex:
        return Stream<TBaseKind::bkHex>(first, count, sink);
    case TBaseKind::bkDec:
        return Stream<TBaseKind::bkDec>(first, count, sink);
    case TBaseKind::bkBin:
        break;
    }
    return Stream<TBaseKind::bkBin>(first, count, sink);
}

void TConvertedText::Write(TBaseKind base, std::size_t first, std::size_t count, char* out) const {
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
    return after == checkpoints_.end() ? Length(base) : after->values * w + after->separators;
}

std::size_t TConvertedText::MemoryBytes() const {
    return sizeof(*this) + checkpoints_.capacity() * sizeof(TCheckpoint) +
           source_.PieceCount() * (sizeof(TPiece) + sizeof(std::size_t));
}

TPiece ConvertedPiece(std::shared_ptr<const TConvertedText> text, TBaseKind base) {
    const std::size_t length = text->Length(base);
    return {TByteBlock::Converting(std::move(text)), 0, length, TPieceKind::Converted, base};
}

} // namespace quorvel
