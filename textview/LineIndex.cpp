#include "textview/LineIndex.h"

#include "engine/ConvertedText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <thread>

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

bool failNextAllocation = false;

void FailIfAsked() {
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
}

// Hands the scanner the characters of `pieces`: the bytes of stored pieces and the
// characters a conversion writes where it holds line breaks; a dump holds digits and
// spaces only, never a break, and so does a stored stretch before its block's first.
// `scanned`, if given, is called every few megabytes and line breaks.
void ScanPieces(TBreakScanner& scanner, const TPieceList& pieces,
                const std::function<void()>& scanned = {}) {
    constexpr std::size_t kRun = std::size_t{4} << 20;
    for (const TPiece& piece : pieces) {
        if (piece.kind == TPieceKind::Stored &&
            !piece.block->NoLineBreakIn(piece.start, piece.length)) {
            for (std::size_t at = 0; at < piece.length; at += kRun) {
                scanner.Feed(std::string_view(piece.block->Data() + piece.start + at,
                                              std::min(kRun, piece.length - at)));
                if (scanned) {
                    scanned();
                }
            }
        } else if (piece.kind == TPieceKind::Converted &&
                   piece.block->Converted()->HasLineBreaks()) {
            // Only the breaks are made, where they stand.
            const std::size_t at = scanner.Position() - piece.start;
            piece.block->Converted()->ForEachLineBreak(
                piece.base, piece.start, piece.length,
                [&](std::span<const TConvertedText::TLineBreak> breaks) {
                    for (const TConvertedText::TLineBreak& b : breaks) {
                        if (b.lfAfter) {
                            scanner.CrLfAt(at + b.position);
                        } else {
                            scanner.BreakAt(at + b.position, b.c);
                        }
                    }
                    if (scanned) {
                        scanned();
                    }
                });
            scanner.Skip(at + piece.start + piece.length - scanner.Position());
        } else {
            scanner.Skip(piece.length);
        }
    }
}

// The last character of a piece.
int LastOf(const TPiece& piece) {
    if (piece.kind == TPieceKind::Dump) {
        return ' '; // a digit or a space: no break either way
    }
    TPieceText one;
    one.Assign({piece});
    return static_cast<unsigned char>(one.At(piece.length - 1));
}

} // namespace

// ---- TBreakScanner -------------------------------------------------------------------------

TBreakScanner::TBreakScanner(std::size_t pos, int beforePrevious, int before,
                             std::vector<std::size_t>& starts)
    : starts_(starts), pos_(pos) {
    if (before == '\n') {
        Add(pos, beforePrevious == '\r');
    } else if (before == '\r') {
        previousCr_ = true;
        crUndecided_ = true;
    }
}

void TBreakScanner::Feed(std::string_view run) {
    if (run.empty()) {
        return;
    }
    const char* const begin = run.data();
    const char* const end = begin + run.size();
    if (crUndecided_) {
        // A CR before this run ends a line unless an LF follows it.
        if (*begin != '\n') {
            Add(pos_, false);
        }
        crUndecided_ = false;
    }
    const char* p = begin;
#if defined(__SSE2__)
    // 64 bytes at a time while one more byte follows them: a line starts after each LF
    // (a CR LF pair when a CR is before it) and after each CR that no LF follows, all
    // read off two masks, one line start at a time.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto mask = [](const char* at, __m128i c) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
    };
    const auto mask64 = [&](const char* at, __m128i c) {
        return mask(at, c) | mask(at + 16, c) << 16 | mask(at + 32, c) << 32 |
               mask(at + 48, c) << 48;
    };
    bool crBefore = previousCr_; // the byte before p is CR
    for (; end - p > 64; p += 64) {
        const std::uint64_t lfs = mask64(p, lf);
        const std::uint64_t crs = mask64(p, cr);
        if ((lfs | crs) == 0) {
            crBefore = false;
            continue;
        }
        const std::uint64_t afterCr = crs << 1 | (crBefore ? 1U : 0U);
        const std::uint64_t lfAfter = lfs >> 1 | std::uint64_t{p[64] == '\n'} << 63;
        std::uint64_t starts = lfs | (crs & ~lfAfter); // a line starts after each bit
        const std::size_t at = pos_ + static_cast<std::size_t>(p - begin) + 1;
        while (starts != 0) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(starts));
            Add(at + bit, ((lfs & afterCr) >> bit & 1U) != 0);
            starts &= starts - 1;
        }
        crBefore = (crs >> 63) != 0;
    }
#endif
    for (; p < end; ++p) {
        const std::size_t at = pos_ + static_cast<std::size_t>(p - begin);
        if (*p == '\n') {
            Add(at + 1, p > begin ? p[-1] == '\r' : previousCr_);
        } else if (*p != '\r') {
            continue;
        } else if (p + 1 == end) {
            crUndecided_ = true;
        } else if (p[1] != '\n') {
            Add(at + 1, false);
        }
    }
    previousCr_ = end[-1] == '\r';
    pos_ += run.size();
}

void TBreakScanner::Skip(std::size_t length) {
    if (length == 0) {
        return;
    }
    if (crUndecided_) {
        Add(pos_, false);
        crUndecided_ = false;
    }
    previousCr_ = false;
    pos_ += length;
}

void TBreakScanner::BreakAt(std::size_t at, char c) {
    Skip(at - pos_);
    if (c == '\n') {
        // After a CR right before it, one CR LF break; the CR waits for no more.
        Add(at + 1, crUndecided_);
        crUndecided_ = false;
    } else {
        if (crUndecided_) {
            Add(at, false);
        }
        crUndecided_ = true;
    }
    previousCr_ = c == '\r';
    pos_ = at + 1;
}

void TBreakScanner::CrLfAt(std::size_t at) {
    Skip(at - pos_);
    if (crUndecided_) {
        Add(at, false); // a CR right before this one ends a line of its own
    }
    Add(at + 2, true);
    crUndecided_ = false;
    previousCr_ = false;
    pos_ = at + 2;
}

void TBreakScanner::Finish(int after) {
    if (crUndecided_ && after != '\n') {
        Add(pos_, false);
    }
    crUndecided_ = false;
}

// ---- TLineIndex ----------------------------------------------------------------------------

void TLineIndex::FailNextAllocationForTesting(bool fail) {
    failNextAllocation = fail;
}

std::vector<TLineIndex::TBlock> TLineIndex::MakeBlocks(std::vector<std::size_t>&& starts) {
    std::vector<TBlock> blocks;
    if (starts.size() <= kBlockStarts) {
        if (!starts.empty()) {
            blocks.emplace_back();
            blocks.back().starts = std::move(starts);
        }
    } else {
        blocks.resize((starts.size() + kBlockStarts - 1) / kBlockStarts);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const auto from = starts.begin() + static_cast<std::ptrdiff_t>(b * kBlockStarts);
            const auto to = starts.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(starts.size(), (b + 1) * kBlockStarts));
            blocks[b].starts.assign(from, to);
        }
    }
    for (TBlock& block : blocks) {
        block.crlf = static_cast<std::size_t>(std::count_if(
            block.starts.begin(), block.starts.end(), [](std::size_t s) { return (s & 1U) != 0; }));
    }
    return blocks;
}

void TLineIndex::MoveIntoBlocks(std::vector<TBlock>& blocks, std::vector<std::size_t>& starts,
                                std::size_t count) {
    for (std::size_t from = 0; from < count; from += kBlockStarts) {
        TBlock& block = blocks.emplace_back();
        const auto first = starts.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last =
            starts.begin() + static_cast<std::ptrdiff_t>(std::min(count, from + kBlockStarts));
        block.starts.assign(first, last);
        block.crlf = static_cast<std::size_t>(
            std::count_if(first, last, [](std::size_t s) { return (s & 1U) != 0; }));
    }
    starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count));
}

void TLineIndex::UpdateCounts(std::size_t from) noexcept {
    // Within the room that Prepare or Build made.
    firstOfBlock_.resize(blocks_.size() + 1);
    crlfBefore_.resize(blocks_.size() + 1);
    for (std::size_t b = from; b < blocks_.size(); ++b) {
        firstOfBlock_[b + 1] = firstOfBlock_[b] + blocks_[b].starts.size();
        crlfBefore_[b + 1] = crlfBefore_[b] + blocks_[b].crlf;
    }
}

std::vector<TLineIndex::TBlock> TLineIndex::ScanIntoBlocks(const TPieceList& pieces,
                                                           std::size_t pos, int before, int after) {
    std::vector<std::size_t> starts;
    std::vector<TBlock> blocks;
    TBreakScanner scanner(pos, -1, before, starts);
    // Whole blocks are made as the starts are found: a text of millions of lines then
    // never holds the list of all its starts, nor copies it as it grows.
    ScanPieces(scanner, pieces, [&] {
        if (starts.size() >= kHandedOn) {
            MoveIntoBlocks(blocks, starts, starts.size() / kBlockStarts * kBlockStarts);
        }
    });
    scanner.Finish(after);
    if (blocks.empty()) {
        blocks = MakeBlocks(std::move(starts));
    } else {
        MoveIntoBlocks(blocks, starts, starts.size());
    }
    return blocks;
}

void TLineIndex::Build(const TPieceText& text) {
    FailIfAsked();
    std::vector<TBlock> blocks;
    const std::size_t size = text.Size();
    const std::size_t parts =
        size < kThreadsFrom
            ? 1
            : std::min({kMostThreads, std::size_t{std::thread::hardware_concurrency()},
                        size / (kThreadsFrom / 2)});
    if (parts < 2) {
        blocks = ScanIntoBlocks(text.AllPieces(), 0, -1, -1);
    } else {
        // The parts at once, each but the first on a thread of its own. Each part finds
        // the starts up to its end, but leaves one after a CR right before it to the
        // next, which alone sees whether an LF follows that CR.
        struct TPart {
            TPieceList pieces;
            std::size_t pos;
            int before;
            std::vector<TBlock> blocks;
            std::exception_ptr failed;
        };
        std::vector<TPart> work(parts);
        for (std::size_t i = 0; i < parts; ++i) {
            TPart& part = work[i];
            part.pos = size / parts * i;
            part.pieces = text.Pieces(part.pos, i + 1 < parts ? size / parts : size - part.pos);
            part.before = i > 0 && text.At(part.pos - 1) == '\r' ? '\r' : -1;
        }
        // A block's search for its first line break is kept in the block: made here,
        // the threads only read it.
        for (const TPiece& piece : text.AllPieces()) {
            piece.block->NoLineBreakIn(0, 0);
        }
        const auto scan = [&work, parts](std::size_t i) noexcept {
            TPart& part = work[i];
            try {
                part.blocks =
                    ScanIntoBlocks(part.pieces, part.pos, part.before, i + 1 < parts ? '\n' : -1);
            } catch (...) {
                part.failed = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(parts - 1);
        for (std::size_t i = 1; i < parts; ++i) {
            try {
                threads.emplace_back(scan, i);
            } catch (...) {
                scan(i); // no thread: on this one
            }
        }
        scan(0);
        for (std::thread& thread : threads) {
            thread.join();
        }
        std::size_t count = 0;
        for (const TPart& part : work) {
            if (part.failed) {
                std::rethrow_exception(part.failed);
            }
            count += part.blocks.size();
        }
        blocks.reserve(count);
        for (TPart& part : work) {
            std::move(part.blocks.begin(), part.blocks.end(), std::back_inserter(blocks));
        }
    }
    std::vector<std::size_t> firsts(blocks.size() + 1, 0);
    std::vector<std::size_t> crlfs(blocks.size() + 1, 0);
    blocks_.swap(blocks);
    firstOfBlock_.swap(firsts);
    crlfBefore_.swap(crlfs);
    UpdateCounts(0);
}

std::size_t TLineIndex::BlockOfStart(std::size_t k) const {
    const auto it = std::upper_bound(firstOfBlock_.begin(), firstOfBlock_.end() - 1, k);
    return static_cast<std::size_t>(it - firstOfBlock_.begin()) - 1;
}

std::size_t TLineIndex::CountUpTo(std::size_t pos) const {
    const std::size_t key = pos * 2 + 1; // packed starts at or before pos are <= key
    // The last block whose first start is at or before pos.
    std::size_t lo = 0;
    std::size_t hi = blocks_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (blocks_[mid].Get(0) <= key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) {
        return 0;
    }
    const TBlock& block = blocks_[lo - 1];
    const auto it =
        std::upper_bound(block.starts.begin(), block.starts.end(), key,
                         [&block](std::size_t k, std::size_t s) { return k < s + block.shift; });
    return firstOfBlock_[lo - 1] + static_cast<std::size_t>(it - block.starts.begin());
}

std::size_t TLineIndex::LineStart(std::size_t line) const {
    if (line == 0) {
        return 0;
    }
    const std::size_t k = line - 1;
    const std::size_t b = BlockOfStart(k);
    return blocks_[b].Get(k - firstOfBlock_[b]) >> 1;
}

std::size_t TLineIndex::LineOf(std::size_t pos) const {
    return CountUpTo(pos);
}

std::size_t TLineIndex::CrLfBefore(std::size_t line) const {
    const std::size_t n = std::min(line, Starts());
    if (n == 0) {
        return 0;
    }
    const std::size_t b = BlockOfStart(n - 1);
    const TBlock& block = blocks_[b];
    std::size_t count = crlfBefore_[b];
    // The shift moves starts by even amounts: the low bits are as stored.
    const std::size_t within = n - firstOfBlock_[b];
    for (std::size_t i = 0; i < within; ++i) {
        count += block.starts[i] & 1U;
    }
    return count;
}

std::size_t TLineIndex::MemoryBytes() const {
    std::size_t total = blocks_.capacity() * sizeof(TBlock) +
                        (firstOfBlock_.capacity() + crlfBefore_.capacity()) * sizeof(std::size_t);
    for (const TBlock& block : blocks_) {
        total += block.starts.capacity() * sizeof(std::size_t);
    }
    return total;
}

TLineIndex::TChange TLineIndex::Prepare(std::size_t pos, std::size_t removed,
                                        const TPieceList& inserted, std::size_t insertedLength,
                                        const TEditContext& context) {
    FailIfAsked();
    // The starts that the new text brings, from pos on.
    std::vector<std::size_t> added;
    TBreakScanner scanner(pos, context.beforePrevious, context.before, added);
    ScanPieces(scanner, inserted);
    scanner.Finish(context.after);

    // Starts [first, last) go: those in [max(pos, 1), pos + removed].
    const std::size_t total = Starts();
    const std::size_t first = pos == 0 ? 0 : CountUpTo(pos - 1);
    const std::size_t last = CountUpTo(pos + removed);
    TChange change;
    change.delta = (insertedLength - removed) * 2; // modulo: may move backwards
    if (total > 0) {
        change.firstBlock = BlockOfStart(std::min(first, total - 1));
        change.lastBlock = BlockOfStart(std::min(last, total - 1)) + 1;
    }
    // The blocks that change, made anew: the starts before the edit, the new ones, and
    // those after it, moved.
    std::vector<std::size_t> starts;
    const std::size_t from = firstOfBlock_[change.firstBlock];
    const std::size_t to = firstOfBlock_[change.lastBlock];
    starts.reserve(to - from - (last - first) + added.size());
    for (std::size_t k = from; k < first; ++k) {
        const std::size_t b = BlockOfStart(k);
        starts.push_back(blocks_[b].Get(k - firstOfBlock_[b]));
    }
    starts.insert(starts.end(), added.begin(), added.end());
    const std::size_t end = pos + insertedLength;
    for (std::size_t k = last; k < to; ++k) {
        const std::size_t b = BlockOfStart(k);
        std::size_t packed = blocks_[b].Get(k - firstOfBlock_[b]) + change.delta;
        if (k == last && (packed >> 1) == end + 1) {
            // The line right after the edit may have had its LF joined to a CR before
            // it, or parted from one.
            int previous = context.before;
            if (insertedLength > 0) {
                previous = LastOf(inserted.back());
            }
            const bool crlf = context.after == '\n' && previous == '\r';
            packed = (packed & ~std::size_t{1}) | (crlf ? 1U : 0U);
        }
        starts.push_back(packed);
    }
    change.blocks = MakeBlocks(std::move(starts));
    // Room for the change, so that Apply cannot fail.
    const std::size_t blocks =
        blocks_.size() - (change.lastBlock - change.firstBlock) + change.blocks.size();
    blocks_.reserve(blocks);
    firstOfBlock_.reserve(blocks + 1);
    crlfBefore_.reserve(blocks + 1);
    return change;
}

void TLineIndex::Apply(TChange&& change) noexcept {
    const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(change.firstBlock);
    const std::size_t old = change.lastBlock - change.firstBlock;
    const std::size_t common = std::min(old, change.blocks.size());
    std::move(change.blocks.begin(), change.blocks.begin() + static_cast<std::ptrdiff_t>(common),
              at);
    if (change.blocks.size() > common) {
        blocks_.insert(
            at + static_cast<std::ptrdiff_t>(common),
            std::make_move_iterator(change.blocks.begin() + static_cast<std::ptrdiff_t>(common)),
            std::make_move_iterator(change.blocks.end()));
    } else {
        blocks_.erase(at + static_cast<std::ptrdiff_t>(common),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(change.lastBlock));
    }
    const std::size_t after = change.firstBlock + change.blocks.size();
    if (change.delta != 0) {
        for (std::size_t b = after; b < blocks_.size(); ++b) {
            blocks_[b].shift += change.delta;
        }
    }
    UpdateCounts(change.firstBlock);
}

} // namespace quorvel
