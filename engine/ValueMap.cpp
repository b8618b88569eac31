#include "engine/ValueMap.h"

#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ConvertedText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// Stored text is summed in chunks of this many bytes of its block, each kept once made.
constexpr std::size_t kChunk = 64 * 1024;

// How many values start among `count` digits that follow `digits` digits of an open
// value, in values of `width` digits.
std::size_t StartsIn(std::size_t width, std::size_t digits, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    return (digits + count + width - 1) / width - (digits > 0 ? 1 : 0);
}

// Bit i set where s[i] is a separator, for the 64 characters at `s`.
std::uint64_t SeparatorBits(const char* s) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const __m128i separator = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_cmpeq_epi8(x, cr)), _mm_cmpeq_epi8(x, lf));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(separator)))
                << (16 * k);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
        bits |= static_cast<std::uint64_t>(IsSeparator(s[i])) << i;
    }
    return bits;
#endif
}

// Calls `block(bits)` with the separator bits of each 64 characters of `text`; the last
// block is filled up with spaces.
template <class F> void ForEachBlock(std::string_view text, F&& block) {
    std::size_t p = 0;
    for (; p + 64 <= text.size(); p += 64) {
        block(SeparatorBits(text.data() + p));
    }
    if (p < text.size()) {
        char last[64];
        std::memset(last, ' ', sizeof last);
        std::memcpy(last, text.data() + p, text.size() - p);
        block(SeparatorBits(last));
    }
}

// The step of `text` under a grouping whose separators end values, 64 characters at a
// time: each run of digits no longer than a value starts one value. Nothing when a
// longer run makes the walk one character at a time the shorter way.
std::optional<TGroupStep> StepOfShortRuns(const TValueGrouping& grouping, std::string_view text) {
    const std::size_t width = grouping.digitsPerValue;
    const std::size_t none = text.size();
    std::size_t starts = 0;
    // The digits of the block before; the text's first digit continues what comes
    // before the text, and starts no run.
    std::uint64_t before = ~std::uint64_t{0};
    std::uint64_t longRuns = 0;
    std::size_t firstSeparator = none;
    std::size_t at = 0;
    ForEachBlock(text, [&](std::uint64_t separators) {
        const std::uint64_t digits = ~separators;
        const std::uint64_t previous = (digits << 1) | (before >> 63); // a digit at i - 1
        starts += static_cast<std::size_t>(std::popcount(digits & ~previous));
        // A digit with `width` digits before it ends a run longer than a value.
        std::uint64_t run = digits;
        for (std::size_t k = 1; k <= width; ++k) {
            run &= (digits << k) | (before >> (64 - k));
        }
        // The run before the first separator is the step's lead, of any length.
        if (firstSeparator == none) {
            if (separators == 0) {
                run = 0;
            } else {
                const int first = std::countr_zero(separators);
                firstSeparator = at + static_cast<std::size_t>(first);
                run &= ~((std::uint64_t{1} << first) - 1);
            }
        }
        longRuns |= run;
        before = digits;
        at += 64;
    });
    if (longRuns != 0) {
        return std::nullopt;
    }
    TGroupStep step;
    if (firstSeparator >= text.size()) {
        step.lead = text.size();
        return step;
    }
    step.lead = firstSeparator;
    step.ends = true;
    step.after = starts;
    std::size_t tail = 0;
    while (tail < text.size() && !IsSeparator(text[text.size() - 1 - tail])) {
        ++tail;
    }
    step.tail = tail % width;
    return step;
}

} // namespace

// ---- Steps ---------------------------------------------------------------------------------

TValueState Apply(const TValueGrouping& grouping, TValueState state, const TGroupStep& step) {
    const std::size_t width = grouping.digitsPerValue;
    state.started += StartsIn(width, state.digits, step.lead);
    state.digits = (state.digits + step.lead) % width;
    if (step.ends) {
        state.started += step.after;
        state.digits = step.tail;
    }
    return state;
}

TGroupStep Then(const TValueGrouping& grouping, const TGroupStep& first, const TGroupStep& second) {
    if (!first.ends) {
        TGroupStep joined = second;
        joined.lead = first.lead + second.lead;
        return joined;
    }
    const std::size_t width = grouping.digitsPerValue;
    TGroupStep joined = first;
    joined.after += StartsIn(width, first.tail, second.lead);
    joined.tail = (first.tail + second.lead) % width;
    if (second.ends) {
        joined.after += second.after;
        joined.tail = second.tail;
    }
    return joined;
}

TGroupStep StepOf(const TValueGrouping& grouping, std::string_view text) {
    TGroupStep step;
    if (!grouping.separatorEndsValue) {
        std::size_t separators = 0;
        ForEachBlock(text, [&](std::uint64_t bits) {
            separators += static_cast<std::size_t>(std::popcount(bits));
        });
        // The spaces that fill up the last block are no separators of the text.
        step.lead = text.size() - (separators - (64 - text.size() % 64) % 64);
        return step;
    }
    if (const std::optional<TGroupStep> quick = StepOfShortRuns(grouping, text)) {
        return *quick;
    }
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n && !IsSeparator(text[p])) {
        ++p;
    }
    step.lead = p;
    if (p == n) {
        return step;
    }
    step.ends = true;
    const std::size_t width = grouping.digitsPerValue;
    std::size_t digits = 0;
    std::size_t after = 0;
    for (; p < n; ++p) {
        if (IsSeparator(text[p])) {
            digits = 0;
        } else {
            after += digits == 0 ? 1U : 0U;
            digits = digits + 1 == width ? 0 : digits + 1;
        }
    }
    step.after = after;
    step.tail = digits;
    return step;
}

TGroupStep DumpStep(const TValueGrouping& grouping, std::size_t width, std::size_t first,
                    std::size_t count) {
    const std::size_t stride = width + 1;
    TGroupStep step;
    if (!grouping.separatorEndsValue) {
        // The digits before a position of the dump.
        const auto digitsBefore = [&](std::size_t x) {
            return x / stride * width + std::min(x % stride, width);
        };
        step.lead = digitsBefore(first + count) - digitsBefore(first);
        return step;
    }
    const std::size_t end = first + count;
    const std::size_t inValue = first % stride;
    const std::size_t firstSpace = inValue < width ? first - inValue + width : first;
    if (end <= firstSpace) {
        step.lead = count;
        return step;
    }
    step.lead = firstSpace - first;
    step.ends = true;
    // After the first space: whole values each ended by its space, then perhaps the
    // first digits of one more.
    const std::size_t rest = end - firstSpace - 1;
    const std::size_t perValue = StartsIn(grouping.digitsPerValue, 0, width);
    step.after = rest / stride * perValue;
    const std::size_t partial = rest % stride;
    step.after += StartsIn(grouping.digitsPerValue, 0, partial);
    step.tail = partial % grouping.digitsPerValue;
    return step;
}

// ---- TValueMap -----------------------------------------------------------------------------

TValueMap::TValueMap(TBaseKind base)
    : base_(base), grouping_(SourceGrouping(base)), before_{TValueState{}} {}

bool TValueMap::TKnownPiece::Is(const TPiece& piece) const {
    return start == piece.start && length == piece.length && kind == piece.kind &&
           base == piece.base && !block.owner_before(piece.block) &&
           !piece.block.owner_before(block);
}

void TValueMap::Follow(const TPieceText& text) {
    const TPieceList& now = text.AllPieces();
    const std::size_t old = pieces_.size();
    const std::size_t limit = std::min(old, now.size());
    std::size_t same = 0;
    while (same < limit && pieces_[same].Is(now[same])) {
        ++same;
    }
    if (same == old && same == now.size()) {
        return;
    }
    // The pieces after an edit are mostly the ones that were there: their steps stay.
    std::size_t sameAtEnd = 0;
    while (sameAtEnd < limit - same &&
           pieces_[old - 1 - sameAtEnd].Is(now[now.size() - 1 - sameAtEnd])) {
        ++sameAtEnd;
    }
    std::vector<TKnownPiece> known;
    known.reserve(now.size());
    std::move(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(same),
              std::back_inserter(known));
    for (std::size_t i = same; i < now.size() - sameAtEnd; ++i) {
        const TPiece& piece = now[i];
        known.push_back({piece.block, piece.start, piece.length, piece.kind, piece.base, {}});
    }
    std::move(pieces_.end() - static_cast<std::ptrdiff_t>(sameAtEnd), pieces_.end(),
              std::back_inserter(known));
    pieces_.swap(known);
    before_.resize(std::min(before_.size(), same + 1));
    std::erase_if(chunks_, [](const auto& entry) { return entry.second.block.expired(); });
}

const TGroupStep& TValueMap::PieceStep(const TPieceText& text, std::size_t index) {
    TKnownPiece& known = pieces_[index];
    if (!known.step) {
        const TPiece& piece = text.AllPieces()[index];
        known.step = StepWithin(piece, 0, piece.length);
    }
    return *known.step;
}

TGroupStep TValueMap::StepWithin(const TPiece& piece, std::size_t from, std::size_t to) {
    if (piece.kind == TPieceKind::Dump) {
        return DumpStep(grouping_, DigitCount(piece.base), piece.start + from, to - from);
    }
    return TextStep(piece, piece.start + from, piece.start + to);
}

namespace {

// How many characters the piece's text is taken from: its block's bytes, or what its
// block's conversion writes in its base.
std::size_t SourceSize(const TPiece& piece) {
    return piece.kind == TPieceKind::Converted ? piece.block->Converted()->Length(piece.base)
                                               : piece.block->Size();
}

// Hands the characters [from, to) of what a piece that is no dump is taken from to
// `run`, in runs.
template <class F> void ForEachRun(const TPiece& piece, std::size_t from, std::size_t to, F&& run) {
    if (piece.kind == TPieceKind::Converted) {
        auto span = [&run](std::string_view text) {
            run(text);
            return true;
        };
        piece.block->Converted()->ForEachSpan(piece.base, from, to - from, span);
    } else {
        run(std::string_view(piece.block->Data() + from, to - from));
    }
}

} // namespace

TGroupStep TValueMap::WalkedStep(const TPiece& piece, std::size_t from, std::size_t to) {
    TGroupStep step;
    ForEachRun(piece, from, to,
               [&](std::string_view run) { step = Then(grouping_, step, StepOf(grouping_, run)); });
    return step;
}

TGroupStep TValueMap::TextStep(const TPiece& piece, std::size_t from, std::size_t to) {
    if (to - from < 2 * kChunk) {
        return WalkedStep(piece, from, to);
    }
    const std::size_t firstChunk = (from + kChunk - 1) / kChunk;
    const std::size_t endChunk = to / kChunk;
    TGroupStep step = WalkedStep(piece, from, firstChunk * kChunk);
    for (std::size_t c = firstChunk; c < endChunk; ++c) {
        step = Then(grouping_, step, ChunkStep(piece, c));
    }
    return Then(grouping_, step, WalkedStep(piece, endChunk * kChunk, to));
}

std::optional<TGroupStep>* TValueMap::KnownChunk(const TPiece& piece, std::size_t chunk) {
    TBlockChunks& entry = chunks_[piece.block.get()];
    if (entry.block.owner_before(piece.block) || piece.block.owner_before(entry.block) ||
        entry.block.expired() ||
        (piece.kind == TPieceKind::Converted && entry.base != piece.base)) {
        entry.block = piece.block;
        entry.base = piece.base;
        entry.chunks.clear();
    }
    // A block with room may have grown since: its whole chunks never change.
    if (entry.chunks.size() <= chunk) {
        entry.chunks.resize(SourceSize(piece) / kChunk);
    }
    return &entry.chunks[chunk];
}

const TGroupStep& TValueMap::ChunkStep(const TPiece& piece, std::size_t chunk) {
    std::optional<TGroupStep>& step = *KnownChunk(piece, chunk);
    if (!step) {
        step = WalkedStep(piece, chunk * kChunk, (chunk + 1) * kChunk);
    }
    return *step;
}

bool TValueMap::BuildMore(const TPieceText& text, std::size_t length) {
    Follow(text);
    const std::size_t pieces = text.PieceCount();
    std::size_t done = 0;
    while (before_.size() <= pieces) {
        const std::size_t index = before_.size() - 1;
        const TPiece& piece = text.AllPieces()[index];
        const bool walked = piece.kind != TPieceKind::Dump;
        if (!pieces_[index].step && walked && piece.length >= 2 * kChunk) {
            // A large piece a chunk at a time, its step then made of the chunks.
            const std::size_t end = (piece.start + piece.length) / kChunk;
            for (std::size_t c = (piece.start + kChunk - 1) / kChunk; c < end; ++c) {
                if (done >= length) {
                    return false;
                }
                if (!*KnownChunk(piece, c)) {
                    ChunkStep(piece, c);
                    done += kChunk;
                }
            }
        }
        if (done >= length) {
            return false;
        }
        if (!pieces_[index].step && walked) {
            done += std::min(piece.length, 2 * kChunk);
        }
        StateAtPiece(text, index + 1);
    }
    return true;
}

TValueState TValueMap::StateAtPiece(const TPieceText& text, std::size_t index) {
    while (before_.size() <= index) {
        const std::size_t last = before_.size() - 1;
        before_.push_back(Apply(grouping_, before_.back(), PieceStep(text, last)));
    }
    return before_[index];
}

TValueState TValueMap::StateBefore(const TPieceText& text, std::size_t pos) {
    Follow(text);
    pos = std::min(pos, text.Size());
    const std::size_t index = text.Find(pos);
    TValueState state = StateAtPiece(text, index);
    if (index < text.PieceCount() && pos > text.StartOf(index)) {
        state = Apply(grouping_, state,
                      StepWithin(text.AllPieces()[index], 0, pos - text.StartOf(index)));
    }
    return state;
}

std::size_t TValueMap::Count(const TPieceText& text) {
    const TValueState end = StateBefore(text, text.Size());
    // A value of a fixed number of digits is whole only with all of them.
    const bool open = !grouping_.separatorEndsValue && end.digits > 0;
    return end.started - (open ? 1U : 0U);
}

std::optional<std::pair<std::size_t, std::size_t>>
TValueMap::ValuesAt(const TPieceText& text, std::size_t start, std::size_t end) {
    const auto range = SelectedRange(text, start, end);
    if (!range) {
        return std::nullopt;
    }
    start = range->first;
    end = range->second;
    // The first digit in the range.
    std::size_t digit = end;
    std::size_t at = start;
    auto find = [&](std::string_view span) {
        for (const char c : span) {
            if (!IsSeparator(c)) {
                digit = at;
                return false;
            }
            ++at;
        }
        return true;
    };
    text.ForEachSpan(start, end - start, find);
    if (digit == end) {
        return std::nullopt;
    }
    const TValueState before = StateBefore(text, digit);
    const std::size_t first = before.digits == 0 ? before.started : before.started - 1;
    // The last digit before `end` belongs to the value started last before `end`.
    const std::size_t last = StateBefore(text, end).started - 1;
    const std::size_t count = Count(text);
    if (first >= count) {
        return std::nullopt;
    }
    return std::pair{first, std::min(last, count - 1)};
}

std::size_t TValueMap::StartOf(const TPieceText& text, std::size_t value) {
    Follow(text);
    const std::size_t pieces = text.PieceCount();
    // The states at the pieces' starts are made as far as the value lies.
    while (before_.size() <= pieces && before_.back().started <= value) {
        StateAtPiece(text, before_.size());
    }
    if (before_.back().started <= value) {
        return text.Size(); // no such value
    }
    const auto after =
        std::upper_bound(before_.begin(), before_.end(), value,
                         [](std::size_t v, const TValueState& state) { return v < state.started; });
    const auto index = static_cast<std::size_t>(after - before_.begin()) - 1;
    return text.StartOf(index) + LocateIn(text.AllPieces()[index], before_[index], value);
}

std::size_t TValueMap::LocateIn(const TPiece& piece, TValueState state, std::size_t value) {
    if (piece.kind == TPieceKind::Dump) {
        // The first character after which the value has started: a search by steps,
        // each computed.
        std::size_t low = 0;
        std::size_t high = piece.length - 1;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (Apply(grouping_, state, StepWithin(piece, 0, mid + 1)).started > value) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    }
    // Walked text: chunk by chunk to the one where the value starts, then walked.
    std::size_t offset = 0;
    while (offset < piece.length) {
        const std::size_t at = piece.start + offset;
        const std::size_t end =
            std::min(piece.start + piece.length, (at / kChunk + 1) * kChunk) - piece.start;
        const bool wholeChunk =
            at % kChunk == 0 && end - offset == kChunk && SourceSize(piece) >= at + kChunk;
        const TGroupStep step =
            wholeChunk ? ChunkStep(piece, at / kChunk) : StepWithin(piece, offset, end);
        const TValueState next = Apply(grouping_, state, step);
        if (next.started > value) {
            std::size_t p = offset;
            std::optional<std::size_t> found;
            ForEachRun(piece, at, piece.start + end, [&](std::string_view run) {
                for (const char c : run) {
                    if (!found && StepValue(grouping_, state.started, state.digits, c) &&
                        state.started - 1 == value) {
                        found = p;
                    }
                    ++p;
                }
            });
            if (found) {
                return *found;
            }
        }
        state = next;
        offset = end;
    }
    return piece.length;
}

template <class F>
std::size_t TValueMap::WalkValue(const TPieceText& text, std::size_t start, F&& digit) {
    std::size_t digits = 0;
    std::size_t end = start;
    std::size_t at = start;
    auto walk = [&](std::string_view span) {
        for (const char c : span) {
            if (IsSeparator(c)) {
                if (grouping_.separatorEndsValue) {
                    return false;
                }
            } else {
                digit(c);
                end = at + 1;
                if (++digits == grouping_.digitsPerValue) {
                    return false;
                }
            }
            ++at;
        }
        return true;
    };
    text.ForEachSpan(start, text.Size() - start, walk);
    return end;
}

std::pair<std::size_t, std::size_t> TValueMap::CharsOf(const TPieceText& text, std::size_t first,
                                                       std::size_t last) {
    const std::size_t begin = StartOf(text, first);
    const std::size_t lastStart = last == first ? begin : StartOf(text, last);
    return {begin, WalkValue(text, lastStart, [](char) {})};
}

std::optional<unsigned char> TValueMap::ByteOf(const TPieceText& text, std::size_t value) {
    if (value >= Count(text)) {
        return std::nullopt;
    }
    std::string digits;
    WalkValue(text, StartOf(text, value), [&](char c) { digits += c; });
    return ByteOfDigits(base_, digits);
}

} // namespace quorvel
