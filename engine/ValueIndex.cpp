#include "engine/ValueIndex.h"

#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ConvertedText.h"

#include <algorithm>

namespace quorvel {

// A value holds as many digits as a conversion writes for it; in a source, hex pairs
// run across separators while decimal and binary groups end at one.
TValueGrouping SourceGrouping(TBaseKind source) {
    return {DigitCount(source), BaseInfo(source).shortGroups};
}

TValueGrouping TargetGrouping(TBaseKind base) {
    return {DigitCount(base), false};
}

namespace {

// The separators among the characters of values and separators: every character up to
// the space is one, every digit is above it. Counted in bytes over runs of 255, a loop
// the compiler turns into wide compares.
std::size_t CountSeparators(std::string_view text) {
    std::size_t total = 0;
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const std::size_t run = std::min<std::size_t>(n, 255);
        unsigned char count = 0;
        for (std::size_t i = 0; i < run; ++i) {
            count = static_cast<unsigned char>(count + (static_cast<unsigned char>(p[i]) <= ' '));
        }
        total += count;
        p += run;
        n -= run;
    }
    return total;
}

} // namespace

std::optional<std::pair<std::size_t, std::size_t>>
SelectedRange(const TPieceText& text, std::size_t start, std::size_t end) {
    if (start > end) {
        std::swap(start, end);
    }
    const std::size_t size = text.Size();
    start = std::min(start, size);
    end = std::min(end, size);
    if (start == end) {
        // A caret stands for the value it stands in, or the one it touches: before it
        // first.
        if (start > 0 && !IsSeparator(text.At(start - 1))) {
            --start;
        } else if (end < size && !IsSeparator(text.At(end))) {
            ++end;
        } else {
            return std::nullopt;
        }
    }
    return std::pair{start, end};
}

TValueIndex::TValueIndex(TValueGrouping grouping, std::size_t valueCount)
    : grouping_(grouping), valueCount_(valueCount), checkpoints_{TState{}} {}

bool TValueIndex::Step(TState& state, char c) const {
    ++state.position;
    // Within the linked values every other character is a digit of the base.
    return StepValue(grouping_, state.started, state.digits, c);
}

namespace {

// Calls `onChar(position, c)` for the characters of [from, to) in order, until it
// returns false.
template <class F> void Walk(const TPieceText& text, std::size_t from, std::size_t to, F&& onChar) {
    if (to <= from) {
        return;
    }
    std::size_t at = from;
    auto run = [&](std::string_view span) {
        for (const char c : span) {
            if (!onChar(at++, c)) {
                return false;
            }
        }
        return true;
    };
    text.ForEachSpan(from, to - from, run);
}

} // namespace

const TValueIndex::TState& TValueIndex::CheckpointBefore(std::size_t position) const {
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                         [](std::size_t p, const TState& state) { return p < state.position; });
    return *std::prev(after);
}

std::optional<TValueIndex::TInDump> TValueIndex::InDump(const TPieceText& text,
                                                        const TState& state) const {
    const std::size_t index = text.Find(state.position);
    if (index >= text.PieceCount()) {
        return std::nullopt;
    }
    const TPiece& piece = text.AllPieces()[index];
    const std::size_t w = grouping_.digitsPerValue;
    if (piece.kind != TPieceKind::Dump || DigitCount(piece.base) != w) {
        return std::nullopt;
    }
    const std::size_t pieceStart = text.StartOf(index);
    const std::size_t at = piece.start + (state.position - pieceStart);
    // The digits the state counts must be those of the value it stands in.
    const std::size_t within = at % (w + 1);
    if (state.digits != (within == w ? 0 : within)) {
        return std::nullopt;
    }
    return TInDump{pieceStart, at, piece.start + piece.length};
}

bool TValueIndex::Jump(const TPieceText& text, TState& state, std::size_t limit,
                       std::size_t value) const {
    if (state.position >= limit || (value != kNoValue && state.started > value)) {
        return false;
    }
    const auto dump = InDump(text, state);
    if (!dump) {
        return JumpConverted(text, state, limit, value);
    }
    const std::size_t w = grouping_.digitsPerValue;
    const std::size_t stride = w + 1;
    std::size_t end = std::min(dump->end, dump->at + (limit - state.position));
    if (value != kNoValue) {
        // No further than the first digit of `value`.
        const std::size_t next = (dump->at + stride - 1) / stride;
        end = std::min(end, (next + (value - state.started)) * stride);
    }
    // The last place between values (a value's start, or its space) at or before `end`.
    const std::size_t within = end % stride;
    const std::size_t to = within == 0 || within == w || end == dump->end ? end : end - within;
    if (to <= dump->at) {
        return false;
    }
    // Values start at the multiples of the stride; one the state stands in has started.
    state.started += (to + stride - 1) / stride - (dump->at + stride - 1) / stride;
    state.position += to - dump->at;
    state.digits = 0;
    if (to == dump->end && within != 0 && within != w) {
        state.digits = within; // the piece ends within a value
    }
    return true;
}

std::optional<std::size_t> TValueIndex::ValueInDump(const TPieceText& text, const TState& state,
                                                    std::size_t value) const {
    const auto dump = InDump(text, state);
    if (!dump || value < state.started) {
        return std::nullopt;
    }
    // Values start at the multiples of the stride; the next to start is number
    // `state.started`.
    const std::size_t stride = grouping_.digitsPerValue + 1;
    const std::size_t next = (dump->at + stride - 1) / stride;
    const std::size_t at = (next + (value - state.started)) * stride;
    if (at >= dump->end) {
        return std::nullopt;
    }
    return state.position + (at - dump->at);
}

bool TValueIndex::JumpConverted(const TPieceText& text, TState& state, std::size_t limit,
                                std::size_t value) const {
    const std::size_t index = text.Find(state.position);
    if (index >= text.PieceCount() || state.digits != 0) {
        return false;
    }
    const TPiece& piece = text.AllPieces()[index];
    if (piece.kind != TPieceKind::Converted || DigitCount(piece.base) != grouping_.digitsPerValue) {
        return false;
    }
    const TConvertedText& converted = *piece.block->Converted();
    const std::size_t at = piece.start + (state.position - text.StartOf(index));
    const TConvertedText::TMark from = converted.MarkAtOrBefore(piece.base, at);
    if (from.position != at) {
        return false; // only from a mark is the count of values known
    }
    const std::size_t end = std::min(piece.start + piece.length, at + (limit - state.position));
    TConvertedText::TMark to = converted.MarkAtOrBefore(piece.base, end);
    if (value != kNoValue) {
        const TConvertedText::TMark before =
            converted.MarkBeforeValue(piece.base, from.values + (value - state.started));
        if (before.position < to.position) {
            to = before;
        }
    }
    if (to.position <= at) {
        return false;
    }
    state.started += to.values - from.values;
    state.position += to.position - at;
    return true;
}

std::size_t TValueIndex::StepLength(const TPieceText& text, const TState& state) const {
    const std::size_t index = text.Find(state.position);
    if (index < text.PieceCount()) {
        const TPiece& piece = text.AllPieces()[index];
        if (piece.kind == TPieceKind::Converted &&
            DigitCount(piece.base) == grouping_.digitsPerValue) {
            const std::size_t at = piece.start + (state.position - text.StartOf(index));
            const std::size_t next = std::min(piece.block->Converted()->MarkAfter(piece.base, at),
                                              piece.start + piece.length);
            return std::max<std::size_t>(1, next - at);
        }
    }
    return kCheckpointSpacing;
}

void TValueIndex::BuildTo(const TPieceText& text, std::size_t position, std::size_t value) {
    position = std::min(position, text.Size());
    TState state = checkpoints_.back();
    while (value == kNoValue || state.started <= value) {
        if (Jump(text, state, position, value)) {
            checkpoints_.push_back(state);
            continue;
        }
        if (state.position + kCheckpointSpacing > position) {
            break;
        }
        const std::size_t step = std::min(StepLength(text, state), text.Size() - state.position);
        const std::size_t stop = state.position + step;
        if (!grouping_.separatorEndsValue) {
            // Values of a fixed number of digits: the state follows from the count of
            // digits alone, which a plain count of separators gives (and the compiler
            // vectorises), instead of a step per character.
            std::size_t separators = 0;
            auto count = [&separators](std::string_view span) {
                separators += CountSeparators(span);
                return true;
            };
            text.ForEachSpan(state.position, step, count);
            const std::size_t w = grouping_.digitsPerValue;
            const std::size_t digitsBefore = (state.started - (state.digits != 0 ? 1U : 0U)) * w +
                                             state.digits + (step - separators);
            state.position = stop;
            state.started = (digitsBefore + w - 1) / w;
            state.digits = digitsBefore % w;
        } else {
            Walk(text, state.position, stop, [&](std::size_t, char c) {
                Step(state, c);
                return true;
            });
        }
        checkpoints_.push_back(state);
    }
}

TValueIndex::TState TValueIndex::StateAt(const TPieceText& text, std::size_t position) {
    position = std::min(position, text.Size());
    BuildTo(text, position);
    TState state = CheckpointBefore(position);
    Jump(text, state, position);
    Walk(text, state.position, position, [&](std::size_t, char c) {
        Step(state, c);
        return true;
    });
    return state;
}

std::optional<std::pair<std::size_t, std::size_t>>
TValueIndex::ValuesAt(const TPieceText& text, std::size_t start, std::size_t end) {
    const auto range = SelectedRange(text, start, end);
    if (!range) {
        return std::nullopt;
    }
    start = range->first;
    end = range->second;
    // The first digit at or after `start` and its value.
    TState state = StateAt(text, start);
    bool found = false;
    Walk(text, start, end, [&](std::size_t, char c) {
        Step(state, c);
        found = !IsSeparator(c);
        return !found;
    });
    if (!found) {
        return std::nullopt; // only separators are covered
    }
    const std::size_t first = state.started - 1; // the value this digit starts or continues
    // The last digit before `end` belongs to the value started last before `end`.
    const std::size_t last = StateAt(text, end).started - 1;
    if (first >= valueCount_) {
        return std::nullopt;
    }
    return std::pair{first, std::min(last, valueCount_ - 1)};
}

std::size_t TValueIndex::StartOf(const TPieceText& text, std::size_t value) {
    // Checkpoints are built in order and `started` grows with the position: find the
    // last checkpoint before the value starts, building further while it is not found.
    const std::size_t size = text.Size();
    BuildTo(text, size, value);
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), value,
                         [](std::size_t v, const TState& state) { return v < state.started; });
    TState state = *std::prev(after);
    while (state.position < size) {
        if (const auto at = ValueInDump(text, state, value)) {
            return *at;
        }
        if (Jump(text, state, size, value)) {
            continue;
        }
        // Walks to the end of the piece, or one step, and looks again.
        const std::size_t index = text.Find(state.position);
        const std::size_t stop =
            std::min({size, text.StartOf(index) + text.AllPieces()[index].length,
                      state.position + StepLength(text, state)});
        std::size_t start = size;
        Walk(text, state.position, stop, [&](std::size_t at, char c) {
            if (Step(state, c) && state.started - 1 == value) {
                start = at;
                return false;
            }
            return true;
        });
        if (start != size) {
            return start;
        }
    }
    return size;
}

std::pair<std::size_t, std::size_t> TValueIndex::CharsOf(const TPieceText& text, std::size_t first,
                                                         std::size_t last) {
    const std::size_t begin = StartOf(text, first);
    // The last value ends at its last digit: walk it from its start.
    const std::size_t lastStart = StartOf(text, last);
    TState state = StateAt(text, lastStart);
    std::size_t end = state.position;
    Walk(text, lastStart, text.Size(), [&](std::size_t at, char c) {
        const bool starts = Step(state, c);
        if (starts && state.started - 1 > last) {
            return false;
        }
        if (!IsSeparator(c)) {
            end = at + 1;
        } else if (grouping_.separatorEndsValue) {
            return false;
        }
        return true;
    });
    return {begin, end};
}

} // namespace quorvel
