/*
 * Serves reads and value walks over a piece whose characters a TConvertedText makes on request.
 * Reads turn piece offsets into target positions by adding the piece's start. For a grouping as
 * wide as the piece's base, a long value walk is split at that text's marks: the ends are walked
 * by TWalkedSource, and the middle is computed from the value counts at the marks. Other groupings
 * and short stretches go to TWalkedSource whole. No state is kept here between calls.
 */
#include "engine/ConvertedSource.h"

#include "engine/Conversion.h"
#include "engine/ConvertedText.h"

#include <algorithm>
#include <optional>

namespace quorvel {

namespace {

// Stretches shorter than this are walked.
constexpr std::size_t kCrossedFrom = 2 * TByteBlock::kStepChunk;

// The step of a stretch of `length` characters between two marks that holds `values`
// whole values of `width` digits, each with a separator after it but perhaps the last;
// `digitFirst`: it starts with a digit (else with a separator).
TGroupStep Between(const TValueGrouping& grouping, std::size_t width, std::size_t length,
                   std::size_t values, bool digitFirst) {
    // Marks stand between whole values, so what is not value digits is separators: at width 2, "41
    // 42 43 " has length 9 and 3 values, leaving 9 - 6 = 3.
    const std::size_t separators = length - values * width;
    TGroupStep step;
    if (!grouping.separatorEndsValue || separators == 0) {
        step.lead = values * width;
        return step;
    }
    step.ends = true;
    // The first value goes into `lead` because no separator of the stretch precedes it: the
    // example gives lead 2 and after 2. With a separator in front, all 3 values count in `after`.
    if (digitFirst && values > 0) {
        step.lead = width;
        step.after = values - 1;
    } else {
        step.after = values;
    }
    return step;
}

// Where a stretch [a, ...) of the target of `piece` meets the marks: the first mark at
// or after `a` and the values written before it, and whether it starts with a digit.
struct TCrossing {
    std::size_t mark;
    std::size_t values;
    bool digitFirst;
};

TCrossing CrossingAt(const TPiece& piece, std::size_t a) {
    const TConvertedText& text = *piece.block->Converted();
    // MarkAfter is strict, so a - 1 lets a mark at `a` itself qualify. Position 0 has no
    // predecessor and is taken as a mark directly.
    const std::size_t mark = a == 0 ? 0 : text.MarkAfter(piece.base, a - 1);
    TCrossing crossing{mark, 0, false};
    // At the target's end there is no character to look at. The zero count left then is not used,
    // since both callers walk instead when the mark lies that far out.
    if (mark < text.Length(piece.base)) {
        crossing.values = text.MarkAtOrBefore(piece.base, mark).values;
        char first = ' ';
        text.Write(piece.base, mark, 1, &first);
        crossing.digitFirst = !IsSeparator(first);
    }
    return crossing;
}

} // namespace

void TConvertedSource::Write(const TPiece& piece, std::size_t from, std::size_t count,
                             char* out) const {
    piece.block->Converted()->Write(piece.base, piece.start + from, count, out);
}

bool TConvertedSource::ForEachSpan(const TPiece& piece, std::size_t from, std::size_t count,
                                   TSpanSink sink) const {
    return piece.block->Converted()->ForEachSpan(piece.base, piece.start + from, count, sink);
}

TGroupStep TConvertedSource::Step(const TValueGrouping& grouping, const TPiece& piece,
                                  std::size_t from, std::size_t to) const {
    const std::size_t width = DigitCount(piece.base);
    if (grouping.digitsPerValue != width || to - from < kCrossedFrom) {
        return TWalkedSource::Step(grouping, piece, from, to);
    }
    const TConvertedText& text = *piece.block->Converted();
    const TCrossing first = CrossingAt(piece, piece.start + from);
    const TConvertedText::TMark last = text.MarkAtOrBefore(piece.base, piece.start + to);
    // With no two distinct marks inside the stretch there is nothing to cross.
    if (first.mark >= last.position) {
        return TWalkedSource::Step(grouping, piece, from, to);
    }
    // Marks are positions in the whole target, but the walk takes offsets in the piece, hence the
    // subtractions of piece.start. The three parts are joined from left to right.
    TGroupStep step = TWalkedSource::Step(grouping, piece, from, first.mark - piece.start);
    step = Then(grouping, step,
                Between(grouping, width, last.position - first.mark, last.values - first.values,
                        first.digitFirst));
    return Then(grouping, step,
                TWalkedSource::Step(grouping, piece, last.position - piece.start, to));
}

bool TConvertedSource::MakeSteps(const TValueGrouping& grouping, const TPiece& piece,
                                 std::size_t& budget) const {
    if (grouping.digitsPerValue != DigitCount(piece.base)) {
        return TWalkedSource::MakeSteps(grouping, piece, budget);
    }
    return true; // crossed from mark to mark when asked
}

std::size_t TConvertedSource::Locate(const TValueGrouping& grouping, const TPiece& piece,
                                     TValueState state, std::size_t value) const {
    const std::size_t width = DigitCount(piece.base);
    if (grouping.digitsPerValue != width || piece.length < kCrossedFrom) {
        return TWalkedSource::Locate(grouping, piece, state, value);
    }
    const TConvertedText& text = *piece.block->Converted();
    const TCrossing first = CrossingAt(piece, piece.start);
    const std::size_t end = piece.start + piece.length;
    if (first.mark >= end) {
        return TWalkedSource::Locate(grouping, piece, state, value);
    }
    const TValueState atFirst =
        Apply(grouping, state, TWalkedSource::Step(grouping, piece, 0, first.mark - piece.start));
    // The last mark before the value, found by the values written, then walked from.
    std::size_t from = first.mark;
    TValueState at = atFirst;
    // The value starts at or after the first mark, so its number is converted to the target's own
    // count: with first.values 100, atFirst.started 7 and value 57, the mark sought has at most
    // 150 values before it.
    if (atFirst.started <= value) {
        const TConvertedText::TMark mark =
            text.MarkBeforeValue(piece.base, first.values + (value - atFirst.started));
        if (mark.position > first.mark && mark.position < end) {
            const TValueState there = Apply(grouping, atFirst,
                                            Between(grouping, width, mark.position - first.mark,
                                                    mark.values - first.values, first.digitFirst));
            // A mark by which the value has already started would make the walk miss its first
            // digit.
            if (there.started <= value) {
                from = mark.position;
                at = there;
            }
        }
    } else {
        // The value starts before the first mark, so only a walk from the piece's start can meet
        // it.
        from = piece.start;
        at = state;
    }
    // Walked from there to the value's first digit.
    std::optional<std::size_t> found;
    std::size_t p = from;
    while (!found && p < end) {
        // A run cannot be stopped midway, so the chunk bounds how much is still read after the
        // digit is found.
        const std::size_t to = std::min(end, p + TByteBlock::kStepChunk);
        ForEachRun(piece, p, to, [&](std::string_view run) {
            for (const char c : run) {
                // `started` already includes the value this digit opens, hence the - 1: values are
                // numbered from 0.
                if (!found && StepValue(grouping, at.started, at.digits, c) &&
                    at.started - 1 == value) {
                    found = p;
                }
                ++p;
            }
        });
    }
    return found ? *found - piece.start : piece.length;
}

std::size_t TConvertedSource::SourceSize(const TPiece& piece) const {
    return piece.block->Converted()->Length(piece.base);
}

// `from` and `to` are positions in the whole target, matching SourceSize, so piece.start is not
// added here.
void TConvertedSource::ForEachRun(const TPiece& piece, std::size_t from, std::size_t to,
                                  const TRun& run) const {
    auto span = [&run](std::string_view text) {
        run(text);
        return true;
    };
    piece.block->Converted()->ForEachSpan(piece.base, from, to - from, span);
}

} // namespace quorvel
