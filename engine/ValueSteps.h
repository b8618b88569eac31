// How a walk over the values of a text moves: the grouping of its digits into values,
// the walk's state before a position, and the step a stretch of text makes it take,
// which composes with the next stretch's. Plain C++, no toolkit.
//
// Every character that is not a separator counts as a digit: a bad character takes a
// digit's place in a value, whose byte is then unknown.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace quorvel {

// How a text groups its digits into values.
struct TValueGrouping {
    std::size_t digitsPerValue; // the most digits of one value
    bool separatorEndsValue;    // a separator ends a value before it is full
    bool operator==(const TValueGrouping&) const = default;
};

// Steps a walk over the values of a text of `grouping` by the character `c`: `started`
// counts the values begun, `digits` the digits of the value open. True when `c` is a
// digit that starts a value (every character that is no separator counts as a digit).
inline bool StepValue(const TValueGrouping& grouping, std::size_t& started, std::size_t& digits,
                      char c) {
    if (IsSeparator(c)) {
        if (grouping.separatorEndsValue) {
            digits = 0;
        }
        return false;
    }
    const bool starts = digits == 0;
    if (starts) {
        ++started;
    }
    digits = digits + 1 == grouping.digitsPerValue ? 0 : digits + 1;
    return starts;
}

// The grouping of the text of a view: the source of a conversion from `source`, or a
// target of it written in base `base`.
TValueGrouping SourceGrouping(TBaseKind source);
TValueGrouping TargetGrouping(TBaseKind base);

// The walk's state before a position: how many values have started, and how many
// digits the value open there holds (0: none is open).
struct TValueState {
    std::size_t started = 0;
    std::size_t digits = 0;
    bool operator==(const TValueState&) const = default;
};

// How a stretch of text moves the walk: the digits before the first separator that
// ends a value and, when there is such a separator, the values started after it and the
// digits open at the stretch's end. Under a grouping whose separators end no value,
// `ends` stays false and `lead` counts every digit.
struct TGroupStep {
    std::size_t lead = 0;
    bool ends = false;
    std::size_t after = 0;
    std::size_t tail = 0;
    bool operator==(const TGroupStep&) const = default;
};

// Calls `f` with the width of `grouping`'s values: a constant for the widths of the
// bases, so that the divisions by it are multiplications.
template <class F> decltype(auto) WithWidth(const TValueGrouping& grouping, F&& f) {
    switch (grouping.digitsPerValue) {
    case 2:
        return f(std::integral_constant<std::size_t, 2>{});
    case 3:
        return f(std::integral_constant<std::size_t, 3>{});
    case 8:
        return f(std::integral_constant<std::size_t, 8>{});
    default:
        return f(grouping.digitsPerValue);
    }
}

// Apply (below) for values of `width` digits, for a walk that asks it often.
template <class W> TValueState ApplyOfWidth(W width, TValueState state, const TGroupStep& step) {
    const std::size_t digits = state.digits + step.lead;
    if (step.lead > 0) {
        state.started += (digits + width - 1) / width - (state.digits > 0 ? 1U : 0U);
    }
    state.digits = digits % width;
    if (step.ends) {
        state.started += step.after;
        state.digits = step.tail;
    }
    return state;
}

// Then (below) for values of `width` digits.
template <class W>
TGroupStep ThenOfWidth(W width, const TGroupStep& first, const TGroupStep& second) {
    if (!first.ends) {
        TGroupStep joined = second;
        joined.lead = first.lead + second.lead;
        return joined;
    }
    TGroupStep joined = first;
    if (second.lead > 0) {
        joined.after += (first.tail + second.lead + width - 1) / width - (first.tail > 0 ? 1U : 0U);
    }
    joined.tail = (first.tail + second.lead) % width;
    if (second.ends) {
        joined.after += second.after;
        joined.tail = second.tail;
    }
    return joined;
}

// The state after `step` from `state`, under `grouping`.
TValueState Apply(const TValueGrouping& grouping, TValueState state, const TGroupStep& step);
// `first` followed by `second`.
TGroupStep Then(const TValueGrouping& grouping, const TGroupStep& first, const TGroupStep& second);
// The step of `text`, walked.
TGroupStep StepOf(const TValueGrouping& grouping, std::string_view text);
// The step of the characters [first, first + count) of a dump whose values have
// `width` digits, computed.
TGroupStep DumpStep(const TValueGrouping& grouping, std::size_t width, std::size_t first,
                    std::size_t count);

} // namespace quorvel
