#include "engine/ValueSteps.h"

#include "engine/BaseInfo.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How many values start among `count` digits that follow `digits` digits of an open
// value, in values of `width` digits.
template <class W> std::size_t StartsIn(W width, std::size_t digits, std::size_t count) {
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
    return WithWidth(grouping, [&](auto width) { return ApplyOfWidth(width, state, step); });
}

TGroupStep Then(const TValueGrouping& grouping, const TGroupStep& first, const TGroupStep& second) {
    return WithWidth(grouping, [&](auto width) { return ThenOfWidth(width, first, second); });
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

} // namespace quorvel
