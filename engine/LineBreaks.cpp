#include "engine/LineBreaks.h"

#include "engine/ConvertedText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

constexpr std::uint64_t kLoneCr = 2;
constexpr std::uint64_t kPair = 1;

#if defined(__SSE2__)
// Over the whole blocks of 16 of the `n` bytes at `s`: adds their CRs and LFs to `found`
// and the LFs a CR of theirs comes before to `paired` (a CR before `s` is not counted),
// counted in bytes over runs of 255 blocks (each compare gives -1 per byte found), with
// the CR masks moved on by a byte; returns how many bytes it looked at.
inline std::size_t CountBlocks(const char* s, std::size_t n, std::size_t& found,
                               std::size_t& paired) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i before = zero;
    std::size_t p = 0;
    while (p + 16 <= n) {
        __m128i f = zero;
        __m128i q = zero;
        for (int run = 0; run < 255 && p + 16 <= n; ++run, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
            const __m128i crs = _mm_cmpeq_epi8(v, cr);
            const __m128i lfs = _mm_cmpeq_epi8(v, lf);
            const __m128i crBefore =
                _mm_or_si128(_mm_slli_si128(crs, 1), _mm_srli_si128(before, 15));
            f = _mm_sub_epi8(f, _mm_or_si128(crs, lfs));
            q = _mm_sub_epi8(q, _mm_and_si128(lfs, crBefore));
            before = crs;
        }
        const __m128i fs = _mm_sad_epu8(f, zero);
        const __m128i qs = _mm_sad_epu8(q, zero);
        found += static_cast<std::size_t>(_mm_cvtsi128_si64(fs)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(fs, fs)));
        paired += static_cast<std::size_t>(_mm_cvtsi128_si64(qs)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(qs, qs)));
    }
    return p;
}
#endif

// How many entries the breaks in [from, to) of the `size` bytes at `data` make: each
// LF, and each CR that no LF follows.
std::size_t CountBreaks(const char* data, std::size_t from, std::size_t to, std::size_t size) {
    std::size_t count = 0;
    std::size_t p = from;
#if defined(__SSE2__)
    // LFs and CRs less the LFs a CR comes before.
    std::size_t found = 0;
    std::size_t paired = 0;
    p += CountBlocks(data + from, to - from, found, paired);
    count = found - paired;
    // A CR that ends the blocks, counted, is no break of its own when an LF follows it
    // (in the bytes left, or after `to`).
    if (p > from && data[p - 1] == '\r' && p < size && data[p] == '\n') {
        --count;
    }
#endif
    for (; p < to; ++p) {
        count += data[p] == '\n' || (data[p] == '\r' && (p + 1 >= size || data[p + 1] != '\n'));
    }
    return count;
}

// Writes at `out` the entries of the breaks in [from, to) of the `size` bytes at `data`
// (CountBreaks() of them); returns the end of what it wrote.
std::uint64_t* ScanBytes(const char* data, std::size_t from, std::size_t to, std::size_t size,
                         std::uint64_t* out, const std::uint64_t* end) {
    const auto take = [&](std::size_t p) {
        if (out == end) {
            return; // never, as counted: nothing is written beyond the room made
        }
        if (data[p] == '\n') {
            *out++ = p * 4 + (p > 0 && data[p - 1] == '\r' ? kPair : 0);
        } else if (p + 1 >= size || data[p + 1] != '\n') {
            *out++ = p * 4 + kLoneCr;
        }
    };
    std::size_t p = from;
#if defined(__SSE2__)
    // 64 bytes at a time, every entry read off the masks of their CRs and LFs (and of
    // the bytes on either side), one entry at a time, without reading a byte again.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto mask = [data](std::size_t at, __m128i c) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
    };
    const auto mask64 = [&](std::size_t at, __m128i c) {
        return mask(at, c) | mask(at + 16, c) << 16 | mask(at + 32, c) << 32 |
               mask(at + 48, c) << 48;
    };
    bool crBefore = p > 0 && data[p - 1] == '\r';
    for (; p + 64 <= to; p += 64) {
        const std::uint64_t lfs = mask64(p, lf);
        const std::uint64_t crs = mask64(p, cr);
        if ((lfs | crs) == 0) {
            crBefore = false;
            continue;
        }
        const bool lfNext = p + 64 < size && data[p + 64] == '\n';
        const std::uint64_t afterCr = crs << 1 | (crBefore ? 1U : 0U);
        const std::uint64_t lfAfter = lfs >> 1 | std::uint64_t{lfNext} << 63;
        const std::uint64_t pairs = lfs & afterCr;
        const std::uint64_t lone = crs & ~lfAfter;
        std::uint64_t found = lfs | lone;
        const std::uint64_t at = std::uint64_t{p} * 4;
        while (found != 0 && out != end) {
            const auto bit = static_cast<unsigned>(std::countr_zero(found));
            *out++ =
                at + std::uint64_t{bit} * 4 + (pairs >> bit & 1U) + (lone >> bit & 1U) * kLoneCr;
            found &= found - 1;
        }
        crBefore = (crs >> 63) != 0;
    }
#endif
    for (; p < to; ++p) {
        if (data[p] == '\r' || data[p] == '\n') {
            take(p);
        }
    }
    return out;
}

// How many parts [from, to) is listed in at once: one a processor up to kMostThreads,
// each of at least half kThreadsFrom, for a stretch of kThreadsFrom and more.
std::size_t PartsOf(std::size_t from, std::size_t to) {
    const std::size_t length = to - from;
    return length < TBreakList::kThreadsFrom
               ? 1
               : std::min({TBreakList::kMostThreads,
                           std::size_t{std::thread::hardware_concurrency()},
                           length / (TBreakList::kThreadsFrom / 2)});
}

// Runs `work(i, a, b)` for each of `parts` parts [a, b) of [from, to) at once, each but
// the first on a thread of its own; rethrows what one threw.
template <class Work>
void RunParts(std::size_t from, std::size_t to, std::size_t parts, const Work& work) {
    const std::size_t length = to - from;
    const auto bounds = [&](std::size_t i) {
        return std::pair{from + length / parts * i,
                         i + 1 < parts ? from + length / parts * (i + 1) : to};
    };
    if (parts < 2) {
        work(0, from, to);
        return;
    }
    std::vector<std::exception_ptr> failed(parts);
    const auto part = [&](std::size_t i) noexcept {
        try {
            const auto [a, b] = bounds(i);
            work(i, a, b);
        } catch (...) {
            failed[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (std::size_t i = 1; i < parts; ++i) {
        try {
            threads.emplace_back(part, i);
        } catch (...) {
            part(i); // no thread: on this one
        }
    }
    part(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& e : failed) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

// The entries a part lists, in runs of memory of their own (of kBigBuffer bytes, mapped
// from the system), so that each run is let go of as soon as it has joined a list.
class TEntryRuns {
public:
    static constexpr std::size_t kRun = kBigBuffer / sizeof(std::uint64_t);

    // Room for the runs of about `entries` entries.
    void Reserve(std::size_t entries) { runs_.reserve(entries / kRun + 2); }
    void push_back(std::uint64_t entry) {
        if (runs_.empty() || runs_.back().size() == kRun) {
            runs_.emplace_back();
            runs_.back().reserve(kRun);
        }
        runs_.back().push_back(entry);
    }
    bool empty() const { return runs_.empty(); }
    std::uint64_t front() const { return runs_.front().front(); }
    // Appends the entries from the `skip`-th on to `all` (made room for), and
    // lets go of each run once it is there.
    void MoveTo(TListOf<std::uint64_t>& all, std::size_t skip) {
        for (TListOf<std::uint64_t>& run : runs_) {
            all.insert(all.end(), run.begin() + static_cast<std::ptrdiff_t>(skip), run.end());
            skip = 0;
            TListOf<std::uint64_t>().swap(run);
        }
        runs_.clear();
    }

private:
    std::vector<TListOf<std::uint64_t>> runs_;
};

} // namespace

void TBreakList::Append(TListOf<std::uint64_t>&& more) {
    if (entries_.empty()) {
        // The first entries are taken as they are; their pairs are counted and their
        // samples taken by parts at once, each part a run of whole words of 64.
        const std::size_t n = more.size();
        const std::size_t words = std::max<std::size_t>(1, (n + 63) / 64);
        TListOf<std::size_t> pairs(words);
        TListOf<std::uint64_t> samples((n + kSampled - 1) / kSampled);
        const std::size_t parts = PartsOf(0, n * 8); // as many as for the bytes of a list
        RunParts(0, words, parts, [&](std::size_t /*i*/, std::size_t a, std::size_t b) {
            for (std::size_t w = a; w < b; ++w) {
                std::size_t count = 0;
                const std::size_t end = std::min(n, w * 64 + 64);
                for (std::size_t e = w * 64; e < end; ++e) {
                    count += more[e] & kPair;
                }
                pairs[w] = count;
                if (w * 64 % kSampled == 0 && w * 64 < n) {
                    samples[w * 64 / kSampled] = more[w * 64];
                }
            }
        });
        std::size_t before = 0; // the words' counts become the pairs before each
        for (std::size_t& word : pairs) {
            before += std::exchange(word, before);
        }
        entries_ = std::move(more);
        pairsBefore_ = std::move(pairs);
        samples_ = std::move(samples);
        return;
    }
    const std::size_t total = entries_.size() + more.size();
    entries_.reserve(total);
    pairsBefore_.reserve(total / 64 + 1);
    samples_.reserve(total / kSampled + 1);
    // From here on nothing allocates.
    for (const std::uint64_t entry : more) {
        if (entries_.size() % 64 == 0 && entries_.size() / 64 == pairsBefore_.size()) {
            pairsBefore_.push_back(PairsBefore(entries_.size()));
        }
        if (entries_.size() % kSampled == 0) {
            samples_.push_back(entry);
        }
        entries_.push_back(entry);
    }
}

std::size_t TBreakList::PairsBefore(std::size_t n) const {
    const std::size_t word = n / 64;
    std::size_t pairs = pairsBefore_[std::min(word, pairsBefore_.size() - 1)];
    for (std::size_t i = std::min(word, pairsBefore_.size() - 1) * 64; i < n; ++i) {
        pairs += entries_[i] & kPair;
    }
    return pairs;
}

void TBreakList::ListBytes(const char* data, std::size_t size, bool grows) {
    std::size_t to = size;
    if (grows && to > listed_ && data[to - 1] == '\r') {
        --to; // what follows it decides
    }
    if (to <= listed_) {
        return;
    }
    const std::size_t from = listed_;
    // Counted first, by parts at once, so that the list is made once at its size and
    // each part writes its own stretch of it (each looks at the byte after its end for a
    // CR's LF).
    const std::size_t parts = PartsOf(from, to);
    std::vector<std::size_t> counts(parts + 1, 0);
    RunParts(from, to, parts, [&](std::size_t i, std::size_t a, std::size_t b) {
        counts[i + 1] = CountBreaks(data, a, b, size);
    });
    for (std::size_t i = 0; i < parts; ++i) {
        counts[i + 1] += counts[i];
    }
    // Not zeroed: each part writes its stretch, and its pages are first touched there.
    TListOf<std::uint64_t> found(counts[parts]);
    RunParts(from, to, parts, [&](std::size_t i, std::size_t a, std::size_t b) {
        if (counts[i + 1] > counts[i]) { // a part without a break is not read again
            ScanBytes(data, a, b, size, found.data() + counts[i], found.data() + counts[i + 1]);
        }
    });
    Append(std::move(found));
    listed_ = to;
}

void TBreakList::ListRun(const char* run, std::size_t count, bool grows) {
    std::size_t to = count;
    if (grows && to > 0 && run[to - 1] == '\r') {
        --to; // what follows it decides: the next run starts with it
    }
    if (to == 0) {
        return;
    }
    TListOf<std::uint64_t> found(CountBreaks(run, 0, to, count));
    ScanBytes(run, 0, to, count, found.data(), found.data() + found.size());
    for (std::uint64_t& entry : found) {
        entry += std::uint64_t{listed_} * 4;
    }
    Append(std::move(found));
    listed_ += to;
}

void TBreakList::ListConverted(const TConvertedText& text, TBaseKind base) {
    const std::size_t length = text.Length(base);
    TListOf<std::uint64_t> found;
    if (text.HasLineBreaks()) {
        const auto scan = [&](std::size_t from, std::size_t to, auto& out) {
            std::size_t pendingCr = length; // a CR whose next character is not yet seen
            const auto flush = [&] {
                if (pendingCr != length) {
                    out.push_back(pendingCr * 4 + kLoneCr);
                    pendingCr = length;
                }
            };
            text.ForEachLineBreak(base, from, to - from,
                                  [&](std::span<const TConvertedText::TLineBreak> breaks) {
                                      for (const TConvertedText::TLineBreak& b : breaks) {
                                          if (b.c == '\n') {
                                              const bool pair = pendingCr + 1 == b.position;
                                              if (!pair) {
                                                  flush();
                                              }
                                              pendingCr = length;
                                              out.push_back(b.position * 4 + (pair ? kPair : 0));
                                          } else if (b.lfAfter) {
                                              flush();
                                              out.push_back((b.position + 1) * 4 + kPair);
                                          } else {
                                              flush();
                                              pendingCr = b.position;
                                          }
                                      }
                                  });
            flush();
        };
        // Where two parts meet, a CR that ends one and the LF that starts the next are a
        // pair; an LF after a CR may be in both.
        const auto join = [](TListOf<std::uint64_t>& all, std::uint64_t next) {
            const std::uint64_t last = all.back();
            if (last >> 2 == next >> 2) {
                all.back() = last | next;
                return true;
            }
            if ((last & kLoneCr) != 0 && (last >> 2) + 1 == next >> 2 && (next & kLoneCr) == 0) {
                all.back() = next | kPair;
                return true;
            }
            return false;
        };
        // The first part's list made room for all of the target's breaks here, so that
        // the others join it where it is; they list theirs in runs that are let go of
        // one by one as they join it, so that a target's breaks are held about once, not
        // twice. The threads allocate nothing that they leave behind in heaps of their
        // own (the runs are mapped from the system).
        const std::size_t parts = PartsOf(0, length);
        const auto breaks = static_cast<std::size_t>(text.LineBreaks());
        std::vector<TEntryRuns> runs(parts);
        if (parts > 1) {
            found.reserve(breaks + 64);
            for (std::size_t i = 1; i < parts; ++i) {
                runs[i].Reserve(breaks / parts + breaks / parts / 4);
            }
        }
        RunParts(0, length, parts, [&](std::size_t i, std::size_t a, std::size_t b) {
            if (i == 0) {
                scan(a, b, found);
            } else {
                scan(a, b, runs[i]);
            }
        });
        for (std::size_t i = 1; i < parts; ++i) {
            std::size_t skip = 0;
            if (!found.empty() && !runs[i].empty()) {
                skip = join(found, runs[i].front()) ? 1 : 0;
            }
            runs[i].MoveTo(found, skip);
        }
    }
    TBreakList list;
    list.Append(std::move(found));
    list.listed_ = length;
    *this = std::move(list);
}

namespace {

// The first of the sorted [begin, end) not below `key`, searched outward from where it
// would be were the values spread evenly: a list of breaks mostly is (lines of much the
// same length), and then the search reads a line or two of memory where a bisection
// reads one per step; where it is not, the steps double, O(log n) still.
template <class It> It LowerBoundNear(It begin, It end, std::uint64_t key) {
    const auto n = end - begin;
    if (n < 2 || key <= *begin) {
        return n == 0 || key <= *begin ? begin : end;
    }
    const std::uint64_t first = *begin;
    const std::uint64_t last = end[-1];
    if (key > last) {
        return end;
    }
    const auto at =
        static_cast<std::ptrdiff_t>(static_cast<double>(key - first) /
                                    static_cast<double>(last - first) * static_cast<double>(n - 1));
    const It guess = begin + std::clamp<std::ptrdiff_t>(at, 0, n - 1);
    std::ptrdiff_t step = 1;
    if (*guess < key) {
        It low = guess; // below the key
        while (end - low > step && low[step] < key) {
            low += step;
            step *= 2;
        }
        return std::lower_bound(low + 1, end - low > step ? low + step : end, key);
    }
    It high = guess; // not below it
    while (high - begin >= step && high[-step] >= key) {
        high -= step;
        step *= 2;
    }
    return std::lower_bound(high - begin >= step ? high - step : begin, high, key);
}

} // namespace

std::size_t TBreakList::FirstAtOrAfter(std::size_t pos) const {
    const std::uint64_t key = std::uint64_t{pos} * 4;
    // The samples first: the entry lies after the last sample below the key.
    const auto sample = LowerBoundNear(samples_.begin(), samples_.end(), key);
    const std::size_t group = static_cast<std::size_t>(sample - samples_.begin());
    if (group == 0) {
        return 0;
    }
    const auto from = entries_.begin() + static_cast<std::ptrdiff_t>((group - 1) * kSampled);
    const auto to =
        entries_.begin() + static_cast<std::ptrdiff_t>(std::min(group * kSampled, entries_.size()));
    return static_cast<std::size_t>(LowerBoundNear(from, to, key) - entries_.begin());
}

TLineSum TBreakList::In(std::size_t from, std::size_t to) const {
    const std::size_t first = FirstAtOrAfter(from);
    const std::size_t end = FirstAtOrAfter(std::min(to, listed_));
    TLineSum sum;
    sum.breaks = end - first;
    sum.crlf = PairsBefore(end) - PairsBefore(first);
    if (first < end && entries_[first] >> 2 == from) {
        const std::uint64_t e = entries_[first];
        sum.firstLf = (e & kLoneCr) == 0;
        if ((e & kPair) != 0) {
            --sum.crlf; // its CR is before the stretch
        }
    }
    // A CR at the end: a break of its own, alone, or one whose LF follows the stretch.
    if (to > listed_ || (end < entries_.size() && entries_[end] == std::uint64_t{to} * 4 + kPair)) {
        sum.lastCr = true;
        ++sum.breaks;
    } else if (first < end && entries_[end - 1] == std::uint64_t{to - 1} * 4 + kLoneCr) {
        sum.lastCr = true;
    }
    return sum;
}

TBreakPlace TBreakList::BreakAt(std::size_t from, std::size_t to, std::size_t k) const {
    const std::size_t first = FirstAtOrAfter(from);
    const std::size_t end = FirstAtOrAfter(std::min(to, listed_));
    // An LF at `from` after a CR before it is no pair of the stretch.
    const std::size_t outside =
        first < end && entries_[first] == std::uint64_t{from} * 4 + kPair ? 1U : 0U;
    if (first + k < end) {
        return {static_cast<std::size_t>(entries_[first + k] >> 2),
                PairsBefore(first + k + 1) - PairsBefore(first) - outside};
    }
    // A CR at the end, not listed or paired with an LF after the stretch.
    return {to - 1, PairsBefore(end) - PairsBefore(first) - outside};
}

std::size_t TBreakList::MemoryBytes() const {
    return (entries_.capacity() + samples_.capacity()) * sizeof(std::uint64_t) +
           pairsBefore_.capacity() * sizeof(std::size_t);
}

} // namespace quorvel

namespace quorvel {

namespace {

// The CRs and LFs of a run, and the CR LF pairs wholly within it.
struct TRunCount {
    std::size_t found = 0;
    std::size_t inner = 0;
};

TRunCount CountRun(const char* s, std::size_t n) {
    TRunCount count;
    std::size_t p = 0;
#if defined(__SSE2__)
    p = CountBlocks(s, n, count.found, count.inner);
#endif
    for (; p < n; ++p) {
        count.found += s[p] == '\r' || s[p] == '\n' ? 1U : 0U;
        count.inner += p > 0 && s[p] == '\n' && s[p - 1] == '\r' ? 1U : 0U;
    }
    return count;
}

std::size_t Less(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

// Characters of a chunk read at a time.
constexpr std::size_t kChunkRead = 16 * 1024;

} // namespace

TChunkBreaks::TChunkBreaks(std::size_t size) : size_(size), chunk_(ChunkFor(size)) {
    marks_.reserve(size / chunk_ + 2);
    marks_.push_back({});
}

std::size_t TChunkBreaks::ChunkFor(std::size_t size) {
    const std::size_t least = (size + kMostChunks - 1) / kMostChunks;
    return std::max(kLeastChunk, std::bit_ceil(least));
}

void TChunkBreaks::Settle(char next) {
    if (waits_) {
        waits_ = false;
        TMark& mark = marks_.back();
        if (mark.CrBefore() && next == '\n') {
            mark.flagged |= 1U;
            --mark.entries;
        }
    }
}

void TChunkBreaks::Pass(const char* run, std::size_t count) {
    if (run != nullptr) {
        Settle(run[0]);
        const TRunCount c = CountRun(run, count);
        found_ += c.found;
        inner_ += c.inner + (lastCr_ && run[0] == '\n' ? 1U : 0U);
        lastCr_ = run[count - 1] == '\r';
    } else {
        Settle('\0');
        lastCr_ = false;
    }
    listed_ += count;
    if (listed_ % chunk_ == 0 || listed_ == size_) {
        // Room was made for every mark.
        marks_.push_back({found_ - inner_, inner_ * 4 + (lastCr_ ? 2U : 0U)});
        waits_ = listed_ < size_;
    }
}

void TChunkBreaks::ListRun(const char* run, std::size_t count) {
    while (count > 0 && listed_ < size_) {
        const std::size_t n =
            std::min({count, (listed_ / chunk_ + 1) * chunk_ - listed_, size_ - listed_});
        Pass(run, n);
        run += n;
        count -= n;
    }
}

void TChunkBreaks::ListNone(std::size_t to) {
    to = std::min(to, size_);
    while (listed_ < to) {
        Pass(nullptr, std::min(to - listed_, (listed_ / chunk_ + 1) * chunk_ - listed_));
    }
}

char TChunkBreaks::Placed(std::size_t c, std::size_t pos) const {
    const std::size_t start = StartOf(c);
    const std::size_t n = StartOf(c + 1) - start;
    const std::size_t i = pos - start;
    const TMark& first = marks_[c];
    const TMark& last = marks_[c + 1];
    const bool lfAt = first.LfAt();
    const bool crEnd = last.CrBefore();
    if (lfAt && i == 0) {
        return '\n';
    }
    if (crEnd && i + 1 == n) {
        return '\r';
    }
    // The breaks between, pairs first, then lone LFs, just before the CR that ends it.
    std::size_t entries = Less(last.entries, first.entries);
    std::size_t pairs = Less(last.Pairs(), first.Pairs());
    entries = Less(entries, (lfAt ? 1U : 0U) + (crEnd && !last.LfAt() ? 1U : 0U));
    pairs = std::min(Less(pairs, lfAt ? 1U : 0U), entries);
    const std::size_t end = n - (crEnd ? 1U : 0U);
    const std::size_t length = std::min(entries + pairs, Less(end, lfAt ? 1U : 0U));
    const std::size_t from = end - length;
    if (i < from || i >= end) {
        return '?';
    }
    const std::size_t j = i - from;
    return j < 2 * pairs ? (j % 2 == 0 ? '\r' : '\n') : '\n';
}

void TChunkBreaks::Chars(std::size_t c, std::size_t from, std::size_t count, char* out,
                         const TReader& read) const {
    if (!read(from, count, out)) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = Placed(c, from + i);
        }
    }
}

char TChunkBreaks::CharAt(std::size_t pos, const TReader& read) const {
    if (pos >= size_) {
        return '\0';
    }
    char c = '\0';
    Chars(pos / chunk_, pos, 1, &c, read);
    return c;
}

std::pair<std::size_t, TChunkBreaks::TCount>
TChunkBreaks::Walk(std::size_t c, std::size_t to, std::size_t nth, const TReader& read) const {
    const std::size_t end = StartOf(c + 1);
    TCount count{static_cast<std::size_t>(marks_[c].entries), marks_[c].Pairs()};
    bool crBefore = marks_[c].CrBefore();
    // Read in one go (a read may cost a walk from where the characters can be made),
    // with the character after `to` that decides a CR at its end, into memory this
    // thread keeps for the next question.
    const std::size_t start = StartOf(c);
    thread_local std::vector<char> buffer;
    if (to > start) {
        const std::size_t length = std::min(to + 1, end) - start;
        if (buffer.size() < length) {
            buffer.resize(length);
        }
        Chars(c, start, length, buffer.data(), read);
    }
    for (std::size_t a = start; a < to;) {
        const std::size_t b = std::min(to, a + kChunkRead);
        const std::size_t n = b - a;
        // The character after the run decides a CR at its end.
        const char* s = buffer.data() + (a - start);
        const char next = b < end ? s[n] : marks_[c + 1].LfAt() ? '\n' : '\0';
        const TRunCount run = CountRun(s, n);
        const std::size_t entries =
            run.found - run.inner - (s[n - 1] == '\r' && next == '\n' ? 1U : 0U);
        const std::size_t pairs = run.inner + (crBefore && s[0] == '\n' ? 1U : 0U);
        if (nth < count.entries + entries) {
            // Counted again a window at a time up to the one that holds it, then looked for
            // character by character.
            constexpr std::size_t kWindow = 256;
            std::size_t i = 0;
            for (; i + kWindow < n; i += kWindow) {
                const TRunCount w = CountRun(s + i, kWindow);
                const bool before = i > 0 ? s[i - 1] == '\r' : crBefore;
                const std::size_t e =
                    w.found - w.inner -
                    (s[i + kWindow - 1] == '\r' && s[i + kWindow] == '\n' ? 1U : 0U);
                if (nth < count.entries + e) {
                    break;
                }
                count.entries += e;
                count.pairs += w.inner + (before && s[i] == '\n' ? 1U : 0U);
            }
            for (; i < n; ++i) {
                const bool lf = s[i] == '\n';
                const bool pair = lf && (i > 0 ? s[i - 1] == '\r' : crBefore);
                if (lf || (s[i] == '\r' && (i + 1 < n ? s[i + 1] : next) != '\n')) {
                    if (count.entries == nth) {
                        return {a + i, {count.entries, count.pairs + (pair ? 1U : 0U)}};
                    }
                    ++count.entries;
                    count.pairs += pair ? 1U : 0U;
                }
            }
            return {b, count}; // not there: the chunk changed as it was read
        }
        count.entries += entries;
        count.pairs += pairs;
        crBefore = s[n - 1] == '\r';
        a = b;
    }
    return {to, count};
}

TChunkBreaks::TCount TChunkBreaks::Before(std::size_t pos, const TReader& read) const {
    const std::size_t c = pos / chunk_;
    if (pos >= size_ || pos == StartOf(c)) {
        const TMark& mark = pos >= size_ ? marks_.back() : marks_[c];
        return {static_cast<std::size_t>(mark.entries), mark.Pairs()};
    }
    return Walk(c, pos, SIZE_MAX, read).second;
}

TLineSum TChunkBreaks::In(std::size_t from, std::size_t to, const TReader& read) const {
    const TCount first = Before(from, read);
    const TCount end = Before(to, read);
    TLineSum sum;
    sum.breaks = Less(end.entries, first.entries);
    sum.crlf = Less(end.pairs, first.pairs);
    if (CharAt(from, read) == '\n') {
        sum.firstLf = true;
        if (from > 0 && CharAt(from - 1, read) == '\r') {
            sum.crlf = Less(sum.crlf, 1); // its CR is before the stretch
        }
    }
    // A CR at the end: a break of its own, alone, or one whose LF follows the stretch.
    if (CharAt(to - 1, read) == '\r') {
        sum.lastCr = true;
        if (CharAt(to, read) == '\n') {
            ++sum.breaks;
        }
    }
    return sum;
}

TBreakPlace TChunkBreaks::BreakAt(std::size_t from, std::size_t to, std::size_t k,
                                  const TReader& read) const {
    const TCount first = Before(from, read);
    // An LF at `from` after a CR before it is no pair of the stretch.
    const std::size_t outside =
        from > 0 && CharAt(from, read) == '\n' && CharAt(from - 1, read) == '\r' ? 1U : 0U;
    const std::size_t nth = first.entries + k;
    if (nth < marks_.back().entries) {
        const auto after =
            std::upper_bound(marks_.begin(), marks_.end(), nth,
                             [](std::size_t n, const TMark& mark) { return n < mark.entries; });
        const auto c = static_cast<std::size_t>(after - marks_.begin()) - 1;
        if (StartOf(c) < to) {
            const auto [place, count] = Walk(c, StartOf(c + 1), nth, read);
            if (place < to) {
                return {std::max(place, from), Less(count.pairs, first.pairs + outside)};
            }
        }
    }
    // A CR at the end, paired with an LF after the stretch.
    return {to - 1, Less(Before(to, read).pairs, first.pairs + outside)};
}

std::size_t TChunkBreaks::MemoryBytes() const {
    return marks_.capacity() * sizeof(TMark);
}

} // namespace quorvel
