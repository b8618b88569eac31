#include "engine/LineBreaks.h"

#include "engine/ConvertedText.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

constexpr std::uint64_t kLoneCr = 2;
constexpr std::uint64_t kPair = 1;

// How many entries the breaks in [from, to) of the `size` bytes at `data` make: each
// LF, and each CR that no LF follows.
std::size_t CountBreaks(const char* data, std::size_t from, std::size_t to, std::size_t size) {
    std::size_t count = 0;
    std::size_t p = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p + 16 <= to; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        if ((lfs | crs) == 0) {
            continue;
        }
        const unsigned nextLf = p + 16 < size && data[p + 16] == '\n' ? 1U : 0U;
        const unsigned lfAfter = lfs >> 1 | nextLf << 15;
        count += static_cast<std::size_t>(std::popcount(lfs) + std::popcount(crs & ~lfAfter));
    }
#endif
    for (; p < to; ++p) {
        count += data[p] == '\n' || (data[p] == '\r' && (p + 1 >= size || data[p + 1] != '\n'));
    }
    return count;
}

// Appends to `out` the entries of the breaks in [from, to) of the `size` bytes at `data`.
void ScanBytes(const char* data, std::size_t from, std::size_t to, std::size_t size,
               std::vector<std::uint64_t>& out) {
    // Counted first, so that the list takes no more room than it needs.
    out.reserve(out.size() + CountBreaks(data, from, to, size));
    const auto take = [&](std::size_t p) {
        if (data[p] == '\n') {
            out.push_back(p * 4 + (p > 0 && data[p - 1] == '\r' ? kPair : 0));
        } else if (p + 1 >= size || data[p + 1] != '\n') {
            out.push_back(p * 4 + kLoneCr);
        }
    };
    std::size_t p = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p + 16 <= to; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        while (mask != 0) {
            take(p + static_cast<std::size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; p < to; ++p) {
        if (data[p] == '\r' || data[p] == '\n') {
            take(p);
        }
    }
}

// Runs `scan(a, b, out)` over [from, to) in parts at once, one a processor up to
// kMostThreads, each but the first on a thread of its own, for a stretch of
// kThreadsFrom and more; the entries of each part in `found`, in order.
template <class Scan>
std::vector<std::vector<std::uint64_t>> InParts(std::size_t from, std::size_t to,
                                                const Scan& scan) {
    const std::size_t length = to - from;
    const std::size_t parts =
        length < TBreakList::kThreadsFrom
            ? 1
            : std::min({TBreakList::kMostThreads, std::size_t{std::thread::hardware_concurrency()},
                        length / (TBreakList::kThreadsFrom / 2)});
    std::vector<std::vector<std::uint64_t>> found(std::max<std::size_t>(parts, 1));
    if (parts < 2) {
        scan(from, to, found[0]);
        return found;
    }
    std::vector<std::exception_ptr> failed(parts);
    const auto part = [&](std::size_t i) noexcept {
        try {
            const std::size_t a = from + length / parts * i;
            const std::size_t b = i + 1 < parts ? from + length / parts * (i + 1) : to;
            scan(a, b, found[i]);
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
    return found;
}

// The entries of the parts as one list, `join(before, after)` deciding where two meet.
template <class Join>
std::vector<std::uint64_t> Joined(std::vector<std::vector<std::uint64_t>>&& parts,
                                  const Join& join) {
    if (parts.size() == 1) {
        return std::move(parts[0]);
    }
    std::size_t count = 0;
    for (const auto& part : parts) {
        count += part.size();
    }
    std::vector<std::uint64_t> all;
    all.reserve(count);
    for (auto& part : parts) {
        std::size_t skip = 0;
        if (!all.empty() && !part.empty()) {
            skip = join(all, part.front()) ? 1 : 0;
        }
        all.insert(all.end(), part.begin() + static_cast<std::ptrdiff_t>(skip), part.end());
    }
    return all;
}

} // namespace

void TBreakList::Append(std::vector<std::uint64_t>&& more) {
    if (entries_.empty()) {
        // The first entries are taken as they are, their pairs counted.
        std::vector<std::size_t> pairs;
        pairs.reserve(more.size() / 64 + 1);
        std::size_t count = 0;
        for (std::size_t i = 0; i < more.size(); ++i) {
            if (i % 64 == 0) {
                pairs.push_back(count);
            }
            count += more[i] & kPair;
        }
        if (pairs.empty()) {
            pairs.push_back(0);
        }
        std::vector<std::uint64_t> samples;
        samples.reserve(more.size() / kSampled + 1);
        for (std::size_t i = 0; i < more.size(); i += kSampled) {
            samples.push_back(more[i]);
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
    // Each part looks at the byte after its end for a CR's LF: parts simply follow
    // each other.
    std::vector<std::uint64_t> found =
        Joined(InParts(from, to,
                       [&](std::size_t a, std::size_t b, std::vector<std::uint64_t>& out) {
                           ScanBytes(data, a, b, size, out);
                       }),
               [](std::vector<std::uint64_t>&, std::uint64_t) { return false; });
    Append(std::move(found));
    listed_ = to;
}

void TBreakList::ListConverted(const TConvertedText& text, TBaseKind base) {
    const std::size_t length = text.Length(base);
    std::vector<std::uint64_t> found;
    if (text.HasLineBreaks()) {
        const auto scan = [&](std::size_t from, std::size_t to, std::vector<std::uint64_t>& out) {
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
        const auto join = [](std::vector<std::uint64_t>& all, std::uint64_t next) {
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
        found = Joined(InParts(0, length, scan), join);
    }
    TBreakList list;
    list.Append(std::move(found));
    list.listed_ = length;
    *this = std::move(list);
}

std::size_t TBreakList::FirstAtOrAfter(std::size_t pos) const {
    const std::uint64_t key = std::uint64_t{pos} * 4;
    // The samples first: the entry lies after the last sample below the key.
    const auto sample = std::lower_bound(samples_.begin(), samples_.end(), key);
    const std::size_t group = static_cast<std::size_t>(sample - samples_.begin());
    if (group == 0) {
        return 0;
    }
    const auto from = entries_.begin() + static_cast<std::ptrdiff_t>((group - 1) * kSampled);
    const auto to =
        entries_.begin() + static_cast<std::ptrdiff_t>(std::min(group * kSampled, entries_.size()));
    return static_cast<std::size_t>(std::lower_bound(from, to, key) - entries_.begin());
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

std::size_t TBreakList::BreakAt(std::size_t from, std::size_t to, std::size_t k) const {
    const std::size_t first = FirstAtOrAfter(from);
    const std::size_t end = FirstAtOrAfter(std::min(to, listed_));
    return first + k < end ? static_cast<std::size_t>(entries_[first + k] >> 2) : to - 1;
}

std::size_t TBreakList::MemoryBytes() const {
    return (entries_.capacity() + samples_.capacity()) * sizeof(std::uint64_t) +
           pairsBefore_.capacity() * sizeof(std::size_t);
}

} // namespace quorvel
