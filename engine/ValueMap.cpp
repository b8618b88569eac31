/*
 * Answers questions about the values in an edited text by asking the text's pieces for the
 * grouping state at a position, so nothing is cached here and an edit leaves nothing stale. A
 * value's number comes from that state: the count of values started, less one when a value is
 * open. Where a value ends and which digits it holds comes instead from a short walk over its
 * characters, starting at its first digit. Count bounds the selection and byte queries, so a value
 * not yet whole is left out of both.
 */
#include "engine/ValueMap.h"

#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ConversionWalk.h"
#include "engine/ConvertedText.h"

#include <algorithm>

namespace quorvel {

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
            // The caret becomes a range of one digit: in "41 42", caret 2 gives [1, 2) and caret 3
            // gives [3, 4).
            --start;
        } else if (end < size && !IsSeparator(text.At(end))) {
            ++end;
        } else {
            return std::nullopt;
        }
    }
    return std::pair{start, end};
}

TValueMap::TValueMap(TBaseKind base) : base_(base), grouping_(SourceGrouping(base)) {}

TValueMap::TValueMap(TBaseKind base, TValueGrouping grouping) : base_(base), grouping_(grouping) {}

bool TValueMap::BuildMore(const TPieceText& text, std::size_t length) {
    return text.MakeValueSteps(grouping_, length);
}

TValueState TValueMap::StateBefore(const TPieceText& text, std::size_t pos) {
    return text.ValueStateBefore(grouping_, std::min(pos, text.Size()));
}

std::size_t TValueMap::Count(const TPieceText& text) {
    const TValueState end = StateBefore(text, text.Size());
    // A value of a fixed number of digits is whole only with all of them.
    const bool open = !grouping_.separatorEndsValue && end.digits > 0;
    // With two digits per value, "41 4" has started two values and leaves one digit open, so the
    // count is 1. Where separators end values, a short last value counts.
    return end.started - (open ? 1U : 0U);
}

std::optional<std::pair<std::size_t, std::size_t>>
TValueMap::ValuesAt(const TPieceText& text, std::size_t start, std::size_t end, std::size_t most) {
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
    // With no value open, this digit starts number `started`; otherwise it continues the one
    // before. In "41 42" the range [1, 5) begins inside value 0, and two values have started
    // before 5, which gives {0, 1}.
    const std::size_t first = before.digits == 0 ? before.started : before.started - 1;
    // The last digit before `end` belongs to the value started last before `end`.
    const std::size_t last = StateBefore(text, end).started - 1;
    const std::size_t count = std::min(Count(text), most);
    // This also catches a count of zero, before `count - 1` could wrap.
    if (first >= count) {
        return std::nullopt;
    }
    return std::pair{first, std::min(last, count - 1)};
}

std::size_t TValueMap::StartOf(const TPieceText& text, std::size_t value) {
    return text.ValueStart(grouping_, value);
}

template <class F>
std::size_t TValueMap::WalkValue(const TPieceText& text, std::size_t start, F&& digit) {
    // These outlive a single span, so a value split between pieces or windows is still walked as
    // one. `start` must be the value's first digit, or the count of digits would run into the next
    // value.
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
    // In windows that grow, so that a dump is not made far beyond the value.
    bool going = true;
    for (std::size_t from = start, window = 64; going && from < text.Size(); window *= 2) {
        const std::size_t n = std::min(window, text.Size() - from);
        going = text.ForEachSpan(from, n, walk);
        from += n;
    }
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
    // Separators are not passed on, so a pair written "4 1" is read as "41".
    WalkValue(text, StartOf(text, value), [&](char c) { digits += c; });
    return ByteOfDigits(base_, digits);
}

} // namespace quorvel
