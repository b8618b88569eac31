#include "engine/ValueBytes.h"

#include "engine/ConversionWalk.h"
#include "engine/DumpSource.h"
#include "engine/FileBytes.h"
#include "engine/ValueMap.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string.h> // memmem, memrchr
#include <string>
#include <vector>

namespace quorvel {

namespace {

// Characters fed to the walk at a time; each makes at most one byte.
constexpr std::size_t kFeed = 64 * 1024;

// Whether `piece` is over bytes read on demand that can no longer all be read (the
// file behind them changed): its values are walked then, so that the first that cannot
// be read stops the reading.
bool OverChangedFile(const TPiece& piece) {
    const TDemandBytes* bytes = piece.block->Demand();
    return bytes != nullptr && bytes->Lost();
}

// Whether the bad input at [start, start + length) is bytes of a file that could not be
// read: '?' in a piece over a file that changed.
bool UnreadableAt(const TPieceText& text, std::size_t start, std::size_t length) {
    std::size_t pieceStart = 0;
    const TPiece& piece = text.PieceAt(start, &pieceStart);
    if (!OverChangedFile(piece)) {
        return false;
    }
    const std::string bad =
        text.Range(start, std::min(std::max<std::size_t>(length, 1), text.Size() - start));
    return bad.find('?') != std::string::npos;
}

} // namespace

TByteReading ReadValueBytes(const TPieceText& text, TBaseKind base, std::size_t from,
                            std::size_t count, TSpanSink sink) {
    TByteReading reading;
    const std::size_t size = text.Size();
    const std::size_t width = DigitCount(base);
    const std::size_t stride = width + 1;
    std::vector<char> bytes(kFeed);
    std::size_t pos = std::min(from, size);
    TConversionWalk walk(base);
    const std::size_t walkStart = pos; // where the walk's positions count from

    // Hands on bytes up to the count asked for; false when no more are wanted.
    const auto hand = [&](const char* data, std::size_t n) {
        n = std::min(n, count - reading.values);
        if (n > 0) {
            reading.values += n;
            if (!sink(std::string_view(data, n))) {
                reading.stoppedBySink = true;
                return false;
            }
        }
        return reading.values < count;
    };
    // Walks [pos, to); false when the reading ends.
    const auto feed = [&](std::size_t to) {
        bool going = true;
        auto run = [&](std::string_view span) {
            while (!span.empty()) {
                const std::string_view part = span.substr(0, kFeed);
                TByteOut out{bytes.data()};
                const bool fed = walk.Feed(part, out);
                going = hand(bytes.data(), static_cast<std::size_t>(out.at - bytes.data()));
                if (going && !fed) {
                    reading.stop = walk.Stop();
                    reading.errorStart = walkStart + static_cast<std::size_t>(walk.ErrorStart());
                    reading.errorLength = static_cast<std::size_t>(walk.ErrorLength());
                    going = false;
                }
                if (!going) {
                    return false;
                }
                span.remove_prefix(part.size());
            }
            return true;
        };
        text.ForEachSpan(pos, to - pos, run);
        pos = to;
        return going;
    };

    bool going = count > 0;
    while (going && pos < size) {
        std::size_t pieceStart = 0;
        const TPiece& piece = text.PieceAt(pos, &pieceStart);
        const std::size_t pieceEnd = pieceStart + piece.length;
        if (!IsDumpIn(piece, base) || !walk.Clean() || OverChangedFile(piece)) {
            going = feed(pieceEnd);
            continue;
        }
        const std::size_t at = piece.start + (pos - pieceStart); // in the dump
        if (at % stride != 0) {
            // Walked to the next value's start.
            const std::size_t next = (at / stride + 1) * stride;
            going = feed(std::min(pieceEnd, pieceStart + (next - piece.start)));
            continue;
        }
        // The values whose digits lie whole in the piece are its block's bytes.
        const std::size_t dumpEnd = piece.start + piece.length;
        const std::size_t firstValue = at / stride;
        const std::size_t endValue = dumpEnd >= width ? (dumpEnd - width) / stride + 1 : 0;
        if (endValue <= firstValue) {
            going = feed(pieceEnd);
            continue;
        }
        std::size_t n = std::min(endValue - firstValue, count - reading.values);
        if (const TDemandBytes* file = piece.block->Demand()) {
            // Streamed from the file (or made from what it is read from); once it cannot
            // be read, its values are walked, so that the first that cannot be read stops
            // the reading where it stands.
            std::size_t handed = 0;
            const bool read =
                file->Stream(firstValue, n, [&](const unsigned char* run, std::size_t m) {
                    handed += m;
                    going = hand(reinterpret_cast<const char*>(run), m);
                    return going;
                });
            if (!read && going) {
                // The file changed: the rest is walked.
                n = handed;
                if (n == 0) {
                    going = feed(pieceEnd);
                    continue;
                }
            }
        } else {
            const char* data = piece.block->Data() + firstValue;
            for (std::size_t done = 0; going && done < n; done += kByteRun) {
                going = hand(data + done, std::min(kByteRun, n - done));
            }
        }
        const std::size_t end = pieceStart + ((firstValue + n - 1) * stride + width - piece.start);
        walk.Skip(end - pos);
        pos = end;
    }
    if (going && pos == size) {
        // The end of the text ends a waiting decimal or binary group.
        TByteOut out{bytes.data()};
        walk.Finish(out);
        hand(bytes.data(), static_cast<std::size_t>(out.at - bytes.data()));
    }
    if (reading.stop != TConversionStop::Completed && reading.errorStart < size) {
        reading.unreadable = UnreadableAt(text, reading.errorStart, reading.errorLength);
    }
    return reading;
}

// ---- The search -----------------------------------------------------------------------------

namespace {

// Finds the matches of a pattern in bytes that come run by run, the runs' own and those
// that straddle two runs; only matches that start before `limit` count. Keeps the first
// match, or the last.
class TMatcher {
public:
    TMatcher(std::string_view pattern, std::size_t first, std::size_t limit, bool last)
        : pattern_(pattern), next_(first), limit_(limit), last_(last) {}

    // Takes the next run; false once nothing more can change the answer.
    bool Take(std::string_view run) {
        const std::size_t m = pattern_.size();
        if (next_ - carry_.size() >= limit_) {
            return false;
        }
        // Matches that start in the bytes kept from before and end in this run.
        if (!carry_.empty()) {
            std::string joined = carry_;
            joined.append(run.substr(0, m - 1));
            for (std::size_t j = 0; j < carry_.size() && j + m <= joined.size(); ++j) {
                const std::size_t value = next_ - carry_.size() + j;
                if (value < limit_ && std::memcmp(joined.data() + j, pattern_.data(), m) == 0) {
                    match_ = value;
                    if (!last_) {
                        return false;
                    }
                }
            }
        }
        // Matches within the run, starting before the limit.
        if (run.size() >= m && next_ < limit_) {
            const std::size_t starts = std::min(run.size() - m + 1, limit_ - next_);
            if (const std::optional<std::size_t> found = Search(run.substr(0, starts + m - 1))) {
                match_ = next_ + *found;
                if (!last_) {
                    return false;
                }
            }
        }
        // The last m - 1 bytes wait for the next run.
        if (run.size() >= m - 1) {
            carry_.assign(run.substr(run.size() - (m - 1)));
        } else {
            carry_.append(run);
            carry_.erase(0, carry_.size() - std::min(carry_.size(), m - 1));
        }
        next_ += run.size();
        return next_ - carry_.size() < limit_;
    }

    std::optional<std::size_t> Match() const { return match_; }

private:
    // The first (or last) match in `bytes`, where it starts.
    std::optional<std::size_t> Search(std::string_view bytes) const {
        const std::size_t m = pattern_.size();
        if (!last_) {
            const void* found = memmem(bytes.data(), bytes.size(), pattern_.data(), m);
            if (found == nullptr) {
                return std::nullopt;
            }
            return static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        }
        // From the end: each place holding the pattern's first byte, tried in turn.
        std::size_t end = bytes.size() - m + 1;
        while (end > 0) {
            const void* found = memrchr(bytes.data(), pattern_[0], end);
            if (found == nullptr) {
                return std::nullopt;
            }
            const auto at =
                static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            if (std::memcmp(bytes.data() + at, pattern_.data(), m) == 0) {
                return at;
            }
            end = at;
        }
        return std::nullopt;
    }

    std::string_view pattern_;
    std::size_t next_;  // the value of the run's first byte
    std::size_t limit_; // matches start before it
    bool last_;
    std::string carry_; // the bytes before the run that a match may start in
    std::optional<std::size_t> match_;
};

// Values read per search window when searching backwards.
constexpr std::size_t kWindow = 64 << 20;

} // namespace

TFindResult FindBytes(TValueMap& map, const TPieceText& text, std::string_view pattern,
                      std::size_t from, bool forward, const TSearchProgress& progress) {
    TFindResult result;
    const std::size_t total = map.Count(text);
    const std::size_t m = pattern.size();
    if (m == 0 || m > total) {
        return result;
    }
    from = std::min(from, total);
    std::size_t done = 0;
    bool cancelled = false;

    // Reads the values [first, end) through a matcher whose matches start before
    // `limit`; true when the search has its answer (found, stopped or cancelled).
    const auto scan = [&](std::size_t first, std::size_t end, std::size_t limit, bool wrapped) {
        TMatcher matcher(pattern, first, limit, !forward);
        auto take = [&](std::string_view run) {
            if (!matcher.Take(run)) {
                return false;
            }
            done += run.size();
            if (progress && !progress(done, total)) {
                cancelled = true;
                return false;
            }
            return true;
        };
        const TByteReading reading =
            ReadValueBytes(text, map.Base(), map.StartOf(text, first), end - first, take);
        if (const std::optional<std::size_t> match = matcher.Match()) {
            result.outcome = TFindOutcome::Found;
            result.value = *match;
            result.wrapped = wrapped;
            return true;
        }
        if (cancelled) {
            result.outcome = TFindOutcome::Cancelled;
            return true;
        }
        if (reading.stop != TConversionStop::Completed) {
            result.outcome = TFindOutcome::Stopped;
            result.unreadable = reading.unreadable;
            result.stop = reading.stop;
            result.errorStart = reading.errorStart;
            result.errorLength = reading.errorLength;
            return true;
        }
        return false;
    };

    if (forward) {
        if (from < total && scan(from, total, total, false)) {
            return result;
        }
        if (from > 0 && scan(0, std::min(total, from + m - 1), from, true)) {
            return result;
        }
        return result;
    }
    // Backward, a window at a time from `from` down, then from the end down to `from`.
    for (std::size_t high = from; high > 0;) {
        const std::size_t low = high > kWindow ? high - kWindow : 0;
        if (scan(low, std::min(total, high + m - 1), high, false)) {
            return result;
        }
        high = low;
    }
    for (std::size_t high = total; high > from;) {
        const std::size_t low = std::max(from, high > kWindow ? high - kWindow : 0);
        if (scan(low, std::min(total, high + m - 1), high, true)) {
            return result;
        }
        high = low;
    }
    return result;
}

} // namespace quorvel
