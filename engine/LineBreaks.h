// The line breaks of a run of characters that never changes once read (a block's bytes,
// or what a conversion writes in one base), listed once, so that the breaks of any
// stretch of it are counted and found in logarithmic time. Plain C++, no toolkit.
//
// A line break is CR LF, a lone CR or a lone LF; a line starts after it. Of a stretch
// seen alone, a CR at its end counts as a break, and so does an LF at its start:
// TLineSum tells both, so that the sums of two stretches side by side make the sum of
// the two together.
#pragma once

#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace quorvel {

class TConvertedText;

// Memory for the lists below: large lists mapped from the system (BigBuffer.h), so that
// they go back to it as soon as they are let go of, and made longer without being
// zeroed first, for the threads that list the breaks write every entry themselves.
template <class T> struct TListAllocator {
    using value_type = T;
    TListAllocator() = default;
    template <class U> TListAllocator(const TListAllocator<U>& /*other*/) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateBig(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U> bool operator==(const TListAllocator<U>& /*other*/) const { return true; }
};

template <class T> using TListOf = std::vector<T, TListAllocator<T>>;

// The line breaks of a stretch of text seen alone.
struct TLineSum {
    std::size_t breaks = 0; // lone CRs, lone LFs and CR LF pairs
    std::size_t crlf = 0;   // of them CR LF pairs
    bool firstLf = false;   // the stretch starts with an LF
    bool lastCr = false;    // ... and ends with a CR
    bool operator==(const TLineSum&) const = default;
};

// Where a line break has its last character, and the CR LF pairs among the breaks of a
// stretch up to it (as TLineSum counts them).
struct TBreakPlace {
    std::size_t last = 0;
    std::size_t crlf = 0;
};

// The sum of two stretches side by side, neither empty: a CR that ends the first and
// an LF that starts the second are one break.
inline TLineSum JoinLines(const TLineSum& first, const TLineSum& second) {
    const bool pair = first.lastCr && second.firstLf;
    return {first.breaks + second.breaks - (pair ? 1U : 0U),
            first.crlf + second.crlf + (pair ? 1U : 0U), first.firstLf, second.lastCr};
}

// The breaks of a run of characters, as listed from its start: each LF (marked when a CR
// comes before it) and each CR that no LF follows. A run that may grow at its end keeps
// a CR at its end out of the list until what follows it is known.
class TBreakList {
public:
    // A run of this many characters is listed by two threads, one per half; a longer
    // one by up to kMostThreads, one per part of at least half this many.
    static constexpr std::size_t kThreadsFrom = std::size_t{16} << 20;
    static constexpr std::size_t kMostThreads = 4;

    // Lists the breaks of the bytes [Listed(), size) of `data`, which keeps its first
    // Listed() bytes as they were; `grows`: more bytes may follow. Throws std::bad_alloc,
    // with the list as it was.
    void ListBytes(const char* data, std::size_t size, bool grows);
    // Lists the breaks of the `count` characters at `run`, which are those from Listed()
    // on of a text read in runs (a file streamed); `grows`: more runs follow. Throws
    // std::bad_alloc, with the list as it was.
    void ListRun(const char* run, std::size_t count, bool grows);
    // Takes the characters [Listed(), to) as holding no break (they could not be read).
    void ListNone(std::size_t to) { listed_ = std::max(listed_, to); }
    // Lists the breaks of all of `text`'s target in `base`. Throws std::bad_alloc.
    void ListConverted(const TConvertedText& text, TBaseKind base);
    // The characters listed from the start; a CR right after them is the only
    // character not listed before the run's end.
    std::size_t Listed() const { return listed_; }

    // The sum of the characters [from, to) (from < to <= Listed() + 1, a character at
    // Listed() being a CR).
    TLineSum In(std::size_t from, std::size_t to) const;
    // Where the k-th break of [from, to) (counted as In() counts them, from 0) has its
    // last character, and the pairs of In(from, that + 1).
    TBreakPlace BreakAt(std::size_t from, std::size_t to, std::size_t k) const;
    std::size_t MemoryBytes() const;

private:
    // Appends `more`, which follows the entries listed, and the counts of its pairs.
    void Append(TListOf<std::uint64_t>&& more);
    // The pairs among the first `n` entries.
    std::size_t PairsBefore(std::size_t n) const;
    std::size_t FirstAtOrAfter(std::size_t pos) const;

    // Per break: its position * 4, + 2 for a lone CR, + 1 for an LF after a CR.
    TListOf<std::uint64_t> entries_;
    // The pairs among the entries [0, 64 j), per j.
    TListOf<std::size_t> pairsBefore_{0};
    // Every kSampled-th entry, so that a search reads a few lines of memory of a long
    // list rather than one per step.
    static constexpr std::size_t kSampled = 256;
    TListOf<std::uint64_t> samples_;
    std::size_t listed_ = 0;
};

// The line breaks of a long run of characters that can be read again when asked for (a
// file shown from disk), kept as counts per chunk of Chunk() characters instead of one
// entry per break: at each chunk's start the breaks and CR LF pairs before it, and
// whether a CR ends the chunk before it and an LF pairs with that CR. A question reads at
// most the chunks it starts and ends in (and, to find a break, the chunk that holds it).
// The counts are those TBreakList keeps, so that both answer alike.
class TChunkBreaks {
public:
    // Reads the characters [from, from + count) to `out`; false when some could not be.
    using TReader = std::function<bool(std::size_t from, std::size_t count, char* out)>;
    // At most this many chunks, each of at least kLeastChunk characters.
    static constexpr std::size_t kLeastChunk = 64 * 1024;
    static constexpr std::size_t kMostChunks = std::size_t{1} << 19;

    // For a run of `size` characters. Throws std::bad_alloc.
    explicit TChunkBreaks(std::size_t size);
    // The chunk of a run of `size` characters: kLeastChunk, or the power of two that
    // keeps the chunks to kMostChunks.
    static std::size_t ChunkFor(std::size_t size);
    std::size_t Chunk() const { return chunk_; }

    // Lists the `count` characters at `run`, those from Listed() on.
    void ListRun(const char* run, std::size_t count);
    // Takes the characters [Listed(), to) as holding no break (they could not be read).
    void ListNone(std::size_t to);
    std::size_t Listed() const { return listed_; }

    // As TBreakList's, once all of the run is listed; `read` reads the characters of the
    // chunks looked into. Where it cannot read them (the run changed since), the chunk is
    // taken to hold its counted breaks at its end, after characters that are none, so
    // that every answer stays within the counts and the run.
    TLineSum In(std::size_t from, std::size_t to, const TReader& read) const;
    TBreakPlace BreakAt(std::size_t from, std::size_t to, std::size_t k, const TReader& read) const;
    std::size_t MemoryBytes() const;

private:
    struct TMark {
        std::uint64_t entries = 0; // breaks before the chunk's start, as TBreakList counts
        // The CR LF pairs among them * 4, + 2 when the character before the start is a
        // CR, + 1 when the one at it is an LF after it.
        std::uint64_t flagged = 0;
        std::size_t Pairs() const { return static_cast<std::size_t>(flagged >> 2); }
        bool CrBefore() const { return (flagged & 2U) != 0; }
        bool LfAt() const { return (flagged & 1U) != 0; }
    };
    // Breaks and pairs before `pos`.
    struct TCount {
        std::size_t entries = 0;
        std::size_t pairs = 0;
    };
    std::size_t StartOf(std::size_t c) const { return std::min(c * chunk_, size_); }
    TCount Before(std::size_t pos, const TReader& read) const;
    // Walks chunk `c` from its start to `to`, or to its `nth` break (counted from 0) if
    // that comes first: its place (or `to`) and the count before it.
    std::pair<std::size_t, TCount> Walk(std::size_t c, std::size_t to, std::size_t nth,
                                        const TReader& read) const;
    // The characters [from, from + count) of chunk `c`, read or, where they cannot be,
    // as the counts place them.
    void Chars(std::size_t c, std::size_t from, std::size_t count, char* out,
               const TReader& read) const;
    char CharAt(std::size_t pos, const TReader& read) const;
    char Placed(std::size_t c, std::size_t pos) const;
    // Takes the next character (the first of a run) for a mark that waits for it.
    void Settle(char next);
    void Pass(const char* run, std::size_t count);

    std::size_t size_;
    std::size_t chunk_;
    TListOf<TMark> marks_; // per chunk, and one at the end
    std::size_t listed_ = 0;
    std::uint64_t found_ = 0; // CRs and LFs listed
    std::uint64_t inner_ = 0; // CR LF pairs listed
    bool lastCr_ = false;     // the last character listed is a CR
    bool waits_ = false;      // the last mark waits for the character after it
};

} // namespace quorvel
