// The conversion walk's fast paths: for a base that has one, the runs of its usual
// layout (whole values, each perhaps followed by a space) taken at once with the wide
// tests of WalkKernels.h. A fast path takes only clean input, that the walk's rules
// (TConversionWalk's one character step) would take the same way: digits of the base,
// separators, and no value above the limit. It hands back where it stopped, and the
// walk's step takes the character there, whatever it is, with every rule and every
// error position. A base without a fast path is walked by that step alone. Plain C++,
// no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/LineTracker.h"
#include "engine/WalkKernels.h"
#include "engine/WalkOutputs.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorvel {

// The digits a walk holds that do not make a value yet.
struct TWaitingGroup {
    unsigned value = 0;  // of the waiting digits
    unsigned length = 0; // how many wait
};

// The fast path of a base: Run takes what it can of s[p, n) into `out`, and returns
// where it stopped. `lines` is told the line breaks it takes; `position` is where s[0]
// stands in the source. kOutOfLine: the walk's loop over it is a call of its own rather
// than made part of its caller, where the caller's values would take the registers it
// needs. None by default.
template <class Codec> struct TFastPath {
    template <class Out> static constexpr bool kOutOfLine = false;
    template <class Out>
    static std::size_t Run(const char* /*s*/, std::size_t /*n*/, std::size_t p,
                           TWaitingGroup& /*waiting*/, Out& /*out*/, TLineTracker& /*lines*/,
                           std::uint64_t /*position*/) {
        return p;
    }
};

// A full group of the base at `s` that is a value, with the space after it if one
// follows; the walk goes on from `p` past them. False where it is anything else.
template <class Codec, class Out>
inline bool OneFullGroup(const char* s, std::size_t n, std::size_t& p, Out& out) {
    unsigned value = 0;
    if (!FullGroup<Codec::kRadix, Codec::kDigits>(s + p, value) || value > kMaxValue) {
        return false;
    }
    p += Codec::kDigits;
    if (p < n && s[p] == ' ') {
        ValueAndSpace(out, value);
        ++p;
    } else {
        out.Value(value);
    }
    return true;
}

// A line break at s[p], taken as the walk's step takes a separator where no digit
// waits: told to `lines` and handed on. False where s[p] is none.
template <class Out>
inline bool OneLineBreak(const char* s, std::size_t p, Out& out, TLineTracker& lines,
                         std::uint64_t position) {
    const char c = s[p];
    if (c != '\r' && c != '\n') {
        return false;
    }
    lines.Note(c, position + p);
    out.Separator(c);
    return true;
}

// Hex: whole pairs, each perhaps followed by a space. While counting, runs of 64 hex
// digits and separators are counted off masks, a waiting digit or not.
template <> struct TFastPath<THexCodec> {
    // Its pairs loop, made part of a caller, ran out of registers; the count over masks
    // runs faster made part of it.
    template <class Out> static constexpr bool kOutOfLine = !std::is_same_v<Out, TCountingOut>;
    template <class Out>
    static std::size_t Run(const char* s, std::size_t n, std::size_t p, TWaitingGroup& waiting,
                           Out& out, TLineTracker& lines, std::uint64_t position) {
        if constexpr (std::is_same_v<Out, TCountingOut> && kHaveRunMasks) {
            p = CountRuns(s, n, p, waiting, out, lines, position);
        }
        if (waiting.length != 0) {
            return p;
        }
        while (p + 2 <= n) {
            // Pairs each followed by a space, the usual layout, in a loop of their own.
            while (p + 3 <= n && s[p + 2] == ' ') {
                const int high = THexCodec::DigitOf(s[p]);
                const int low = THexCodec::DigitOf(s[p + 1]);
                if ((high | low) < 0) {
                    break;
                }
                ValueAndSpace(out, static_cast<unsigned>(high * 16 + low));
                p += 3;
            }
            if (p + 2 > n) {
                break;
            }
            const int high = THexCodec::DigitOf(s[p]);
            const int low = THexCodec::DigitOf(s[p + 1]);
            if ((high | low) < 0) {
                break;
            }
            p += 2;
            if (p < n && s[p] == ' ') {
                ValueAndSpace(out, static_cast<unsigned>(high * 16 + low));
                ++p;
            } else {
                out.Value(static_cast<unsigned>(high * 16 + low));
            }
        }
        return p;
    }

private:
    // Runs of 64 characters from `p` on that hold hex digits and separators alone are
    // taken whole, their digits, separators and line breaks counted off masks; returns
    // where the first run that holds anything else, or the last shorter one, starts.
    static std::size_t CountRuns(const char* s, std::size_t n, std::size_t p,
                                 TWaitingGroup& waiting, TCountingOut& out, TLineTracker& lines,
                                 std::uint64_t position) {
        if constexpr (kHaveRunMasks) {
            // Local copies, kept in registers.
            TCountingOut count = out;
            TWaitingGroup digit = waiting;
            TLineTracker tracker = lines;
            for (; p + 64 <= n; p += 64) {
                const TRunMasks m = RunMasks<true>(s + p);
                if (m.hexOrSeparator != ~std::uint64_t{0}) {
                    break;
                }
                const unsigned separatorCount = BitCount(m.separators);
                const unsigned digits = 64 - separatorCount + digit.length;
                count.values += digits / 2;
                count.separators += separatorCount;
                if ((digits & 1U) == 0) {
                    digit = {};
                } else if (separatorCount < 64) {
                    const auto last = static_cast<unsigned>(63 - std::countl_zero(~m.separators));
                    digit = {static_cast<unsigned>(THexCodec::DigitOf(s[p + last])), 1};
                }
                tracker.NoteRun(m.crs, m.lfs, position + p);
            }
            out = count;
            waiting = digit;
            lines = tracker;
        }
        return p;
    }
};

// Decimal: whole groups of three digits, each perhaps followed by a space, and the line
// breaks between; four or two spaced groups at a time where they are.
template <> struct TFastPath<TDecCodec> {
    template <class Out> static constexpr bool kOutOfLine = false;
    template <class Out>
    static std::size_t Run(const char* s, std::size_t n, std::size_t p, TWaitingGroup& waiting,
                           Out& out, TLineTracker& lines, std::uint64_t position) {
        if (waiting.length != 0) {
            return p;
        }
        while (p + 8 <= n) {
#if defined(__SSE2__)
            unsigned values[4];
            if (p + 16 <= n && FourSpacedDecimalGroups<kMaxValue>(s + p, values)) {
                do {
                    for (const unsigned v : values) {
                        ValueAndSpace(out, v);
                    }
                    p += 16;
                } while (p + 16 <= n && FourSpacedDecimalGroups<kMaxValue>(s + p, values));
                continue;
            }
#endif
            unsigned first = 0;
            unsigned second = 0;
            if (TwoSpacedDecimalGroups(s + p, first, second) && (first | second) <= kMaxValue) {
                ValueAndSpace(out, first);
                ValueAndSpace(out, second);
                p += 8;
                continue;
            }
            if (!OneFullGroup<TDecCodec>(s, n, p, out)) {
                if (!OneLineBreak(s, p, out, lines, position)) {
                    break;
                }
                ++p;
            }
        }
        return p;
    }
};

// Binary: whole groups of eight digits, each perhaps followed by a space, and the line
// breaks between; eight spaced groups at a time where they are, as a dump lays them out.
template <> struct TFastPath<TBinCodec> {
    template <class Out> static constexpr bool kOutOfLine = false;
    template <class Out>
    static std::size_t Run(const char* s, std::size_t n, std::size_t p, TWaitingGroup& waiting,
                           Out& out, TLineTracker& lines, std::uint64_t position) {
        if (waiting.length != 0) {
            return p;
        }
        while (p + 8 <= n) {
            constexpr std::size_t kGroups = 8;
            if (p + 9 * kGroups <= n && SpacedBinaryGroups(s + p)) {
                for (std::size_t g = 0; g < kGroups; ++g) {
                    ValueAndSpace(out, BinaryGroupValue(s + p + 9 * g));
                }
                p += 9 * kGroups;
                continue;
            }
            if (!OneFullGroup<TBinCodec>(s, n, p, out)) {
                if (!OneLineBreak(s, p, out, lines, position)) {
                    break;
                }
                ++p;
            }
        }
        return p;
    }
};

} // namespace quorvel
