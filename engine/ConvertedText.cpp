/*
 * Makes any range of a converted text on demand instead of storing it. Build walks the source once
 * with a counting output and keeps a checkpoint every kSpacing characters. A read finds the
 * nearest checkpoint by binary search, copies its walk and replays the source into an output
 * policy that drops what lies outside the range. Lookups and lengths rest on what Build stored, so
 * Build comes first.
 */
#include "engine/ConvertedText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quorvel {

TConvertedText::TConvertedText(TBaseKind from, TPieceText source, const TConversionWalk& walk,
                               bool last)
    : from_(from), source_(std::move(source)), start_(walk), last_(last) {}

bool TConvertedText::Build(TConversionWalk& walk, const std::function<bool(std::size_t)>& walked) {
    // The caller's value is overwritten here; the walk begins from the state given to the
    // constructor.
    walk = start_;
    const std::uint64_t breaksBefore = walk.ErrorLine();
    TCountingOut count;
    auto feed = [&](std::string_view run) { return walk.Feed(run, count); };
    const std::size_t size = source_.Size();
    // Enough for every checkpoint, so the vector doesn't move them while growing: 40000 characters
    // give 2 + 1 = 3, at 0, 16384 and 32768.
    checkpoints_.reserve(size / kSpacing + 1);
    bool going = true;
    for (std::size_t at = 0; at < size && going; at += kSpacing) {
        // Taken before its characters are fed, so the first checkpoint stands at 0 with nothing
        // written, and the searches find an entry for any position.
        checkpoints_.push_back({at, count.values, count.separators, walk});
        going = source_.ForEachSpan(at, std::min(kSpacing, size - at), feed);
        // A cancelled build leaves before the totals are set, so Length stays 0.
        if (walked && !walked(std::min(size, at + kSpacing))) {
            return false;
        }
    }
    if (going && last_) {
        walk.Finish(count);
    }
    values_ = count.values;
    separators_ = count.separators;
    // The walk may arrive with lines already counted, so only the difference belongs to this
    // stretch: 5 before and 8 after means 3 breaks.
    breaks_ = walk.ErrorLine() - breaksBefore;
    return true;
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
        // Characters outside the range still move pos, which must follow the whole target for the
        // clipping to hold.
        if (pos + n <= first || pos >= end || *stopped) {
            pos += n;
            return;
        }
        // With first = 10, pos = 8 and n = 3, from is 2 and only the third character is copied.
        // The test above ensures pos < end, so end - pos can't wrap.
        const std::size_t from = pos < first ? first - pos : 0;
        const std::size_t to = std::min(n, end - pos);
        for (std::size_t i = from; i < to;) {
            const std::size_t take = std::min(to - i, room - used);
            std::memcpy(buffer + used, s + i, take);
            used += take;
            i += take;
            // Only full buffers are handed over here; Stream passes on the remainder after the
            // walk.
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

// Output policy: the line breaks of one base's target from position `pos` on, those
// within [first, end), with the lengths of the runs between them.
struct TBreakOut {
    std::size_t width; // of a value
    std::size_t pos;
    std::size_t first;
    std::size_t end;
    std::size_t pending = 0; // characters within [first, end) since the last break
    const std::function<void(std::size_t)>* skip;
    const std::function<void(char)>* lineBreak;

    void Advance(std::size_t n) {
        const std::size_t from = std::max(pos, first);
        const std::size_t to = std::min(pos + n, end);
        // The comparison keeps the unsigned subtraction from wrapping when the run lies wholly
        // outside. For first = 10, end = 20, pos = 8 and n = 4, it adds 12 - 10 = 2.
        pending += to > from ? to - from : 0;
        pos += n;
    }
    void Flush() {
        if (pending > 0) {
            (*skip)(pending);
            pending = 0;
        }
    }
    void Value(unsigned /*value*/) { Advance(width); }
    void Separator(char c) {
        if ((c == '\r' || c == '\n') && pos >= first && pos < end) {
            // The run before the break goes out first, so the reader gets everything in target
            // order.
            Flush();
            (*lineBreak)(c);
            ++pos;
        } else {
            Advance(1);
        }
    }
};

} // namespace

const TConvertedText::TCheckpoint&
TConvertedText::CheckpointAtOrBefore(std::size_t width, std::size_t position) const {
    // Values and separators only grow, so positions are sorted. In width 2, a checkpoint with 100
    // values and 99 separators stands at 299. Among equal positions the last is taken, which
    // shortens the walk.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                                        [width](std::size_t p, const TCheckpoint& c) {
                                            return p < c.values * width + c.separators;
                                        });
    return *std::prev(after);
}

void TConvertedText::ForEachLineBreak(TBaseKind base, std::size_t first, std::size_t count,
                                      const std::function<void(std::size_t)>& skip,
                                      const std::function<void(char)>& lineBreak) const {
    if (count == 0) {
        return;
    }
    const std::size_t w = DigitCount(base);
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    TBreakOut out{w, from.values * w + from.separators, first, first + count, 0, &skip, &lineBreak};
    WalkFrom(from, out, [&] { return out.pos < out.end; });
    // Reports the characters after the last break, which no later break would flush.
    out.Flush();
}

template <class Out, class Wanted>
void TConvertedText::WalkFrom(const TCheckpoint& from, Out& out, const Wanted& wanted) const {
    // A copy, so the checkpoint can serve later reads unchanged.
    TConversionWalk walk = from.walk;
    auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
    constexpr std::size_t kRun = 4096;
    const std::size_t size = source_.Size();
    std::size_t at = from.source;
    bool going = true;
    // wanted() is asked only between runs, so up to a run's worth of output may come after the
    // range ends; the output policies must ignore it.
    while (at < size && going && wanted()) {
        const std::size_t n = std::min(kRun, size - at);
        going = source_.ForEachSpan(at, n, feed);
        at += n;
    }
    // Finish may write a last waiting group, so it runs only once the whole source was fed and the
    // range still lacks characters.
    if (going && at == size && last_ && wanted()) {
        walk.Finish(out);
    }
}

template <TBaseKind kBase>
bool TConvertedText::Stream(std::size_t first, std::size_t count, TSpanSink sink) const {
    constexpr std::size_t w = DigitCount(kBase);
    const TCheckpoint& from = CheckpointAtOrBefore(w, first);
    // The sink's views point into this stack buffer and are valid only during the call.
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

// `out` needs room for `count` characters. The copying sink never stops, so the result carries no
// news.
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
    // Where several checkpoints share a value count, the last is chosen: with counts 0, 500, 500,
    // 900, asking for 500 gives the third.
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), values,
                         [](std::size_t v, const TCheckpoint& c) { return v < c.values; });
    const TCheckpoint& c = *std::prev(after);
    return {c.values * w + c.separators, c.values};
}

std::size_t TConvertedText::MarkAfter(TBaseKind base, std::size_t position) const {
    const std::size_t w = DigitCount(base);
    // The search is strict, so a mark exactly at `position` is passed over and a caller stepping
    // from mark to mark always advances.
    const auto after = std::upper_bound(
        checkpoints_.begin(), checkpoints_.end(), position,
        [w](std::size_t p, const TCheckpoint& c) { return p < c.values * w + c.separators; });
    return after == checkpoints_.end() ? Length(base) : after->values * w + after->separators;
}

std::size_t TConvertedText::MemoryBytes() const {
    // Counts the checkpoints' reserved capacity and the piece records, not the text the pieces
    // refer to.
    return sizeof(*this) + checkpoints_.capacity() * sizeof(TCheckpoint) +
           source_.PieceCount() * (sizeof(TPiece) + sizeof(std::size_t));
}

TPiece ConvertedPiece(std::shared_ptr<const TConvertedText> text, TBaseKind base) {
    // Taken before `text` is moved from on the next line.
    const std::size_t length = text->Length(base);
    return {TByteBlock::Converting(std::move(text)), 0, length, TPieceKind::Converted, base};
}

} // namespace quorvel
