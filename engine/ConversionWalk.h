// The one walk behind every conversion of number text. The window's whole-text
// conversions feed it their source at once; the command line feeds it block by block.
// It carries its state (a waiting digit or digit group, the position) from one block
// to the next, so any cut into blocks gives the same values, separators and stop as
// the whole text. What becomes of a value or a separator is the business of an output
// policy (WalkOutputs.h): digit text of a base, raw bytes, or mere counting.
//
// The walk is written once over the codec of its base (BaseKind.h): its step of one
// character (Step) holds every rule and makes every stop; a base's fast path
// (WalkFastPaths.h) takes the runs of clean input in between. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/LineTracker.h"
#include "engine/WalkFastPaths.h"
#include "engine/WalkOutputs.h"

#include <cstdint>
#include <string_view>

namespace quorvel {

class TConversionWalk {
public:
    explicit TConversionWalk(TBaseKind from) : from_(from) {}

    // Walks the next characters of the source, handing each value and each separator
    // to `out` in source order. Returns false when the walk stopped at bad input:
    // `out` then holds everything before it, and later calls do nothing.
    template <class Out> bool Feed(std::string_view block, Out& out) {
        if (stop_ != TConversionStop::Completed) {
            return false;
        }
        return WithCodec(
            from_, [&](auto codec) __attribute__((always_inline)) {
                return FeedIn<decltype(codec)>(block, out);
            });
    }

    // The end of the source: a waiting group is converted as at the last character of a
    // whole text where the base takes short groups, and dropped where it does not.
    template <class Out> void Finish(Out& out) {
        if (stop_ == TConversionStop::Completed && waiting_.length > 0 &&
            WithCodec(from_, [](auto codec) { return decltype(codec)::kShortGroups; })) {
            out.Value(waiting_.value);
        }
        waiting_ = {};
    }

    // Whether no digit waits and the walk has not stopped, so that a run of whole values
    // and spaces may be passed on by the caller as it is (see Skip).
    bool Clean() const { return stop_ == TConversionStop::Completed && waiting_.length == 0; }
    // Goes past `length` characters of whole values and spaces that the caller passed on
    // itself; the walk stays clean. They hold no line break.
    void Skip(std::uint64_t length) { position_ += length; }

    // How many digits wait for the rest of their value (0 once the walk has stopped).
    unsigned WaitingDigits() const {
        return stop_ == TConversionStop::Completed ? waiting_.length : 0;
    }
    // The hexadecimal digit that waits for its pair (-1: none, or not a hex walk).
    int WaitingHexDigit() const {
        return from_ == TBaseKind::bkHex && stop_ == TConversionStop::Completed &&
                       waiting_.length == 1
                   ? static_cast<int>(waiting_.value)
                   : -1;
    }
    // Goes past `length` characters of a hex walk that the caller converted itself,
    // after which `digit` waits for its pair. They hold no line break.
    void SkipWaiting(std::uint64_t length, unsigned digit) {
        position_ += length;
        waiting_ = {digit, 1};
    }

    // Where the next character fed stands in the whole source, counted from 0.
    std::uint64_t Position() const { return position_; }
    TConversionStop Stop() const { return stop_; }
    // Where the stop lies in the whole source, counted from 0, and how many characters
    // it covers: one bad character, or the digits of a decimal group above 255.
    std::uint64_t ErrorStart() const { return errorStart_; }
    std::uint64_t ErrorLength() const { return errorLength_; }
    // Line and column of the stop, both from 1. A line ends at LF, at CR LF, or at a
    // lone CR.
    std::uint64_t ErrorLine() const { return lines_.Line(); }
    std::uint64_t ErrorColumn() const { return lines_.Column(errorStart_); }

private:
    // Feed for the codec of the walk's base: out of line where its fast path asks so.
    // A count is always made part of its caller: where the walk is the caller's own
    // and only its count is read (the sizing of written targets), what nobody reads
    // (its lines) is left out.
    template <class Codec, class Out>
    [[gnu::always_inline]] bool FeedIn(std::string_view block, Out& out) {
        if constexpr (TFastPath<Codec>::template kOutOfLine<Out>) {
            // The call is given a copy of the walk, so that the walk itself stays the
            // caller's alone: its state can then be kept in registers while the other
            // bases' loops, made part of the same caller, run.
            TConversionWalk copy = *this;
            const bool going = copy.FeedOutOfLine<Codec>(block, out);
            *this = copy;
            return going;
        } else if constexpr (std::is_same_v<Out, TCountingOut>) {
            return FeedLoop<Codec>(block, out);
        } else {
            return FeedAsCompiled<Codec>(block, out);
        }
    }
    template <class Codec, class Out>
    [[gnu::noinline]] bool FeedOutOfLine(std::string_view block, Out& out) {
        return FeedLoop<Codec>(block, out);
    }
    // Made part of its caller or not, as the compiler finds best.
    template <class Codec, class Out> bool FeedAsCompiled(std::string_view block, Out& out) {
        return FeedLoop<Codec>(block, out);
    }

    // The fast path where it takes the input, the step where it does not.
    template <class Codec, class Out>
    [[gnu::always_inline]] bool FeedLoop(std::string_view block, Out& out) {
        const char* s = block.data();
        const std::size_t n = block.size();
        TWaitingGroup waiting = waiting_;
        // A local copy, whose pointers can stay in registers: the characters written
        // through them could otherwise be the policy's own pointers, as far as the
        // compiler knows.
        Out local = out;
        for (std::size_t p = 0; p < n; ++p) {
            p = TFastPath<Codec>::Run(s, n, p, waiting, local, lines_, position_);
            if (p >= n) {
                break;
            }
            if (!Step<Codec>(s[p], position_ + p, waiting, local)) {
                out = local;
                return false;
            }
        }
        out = local;
        waiting_ = waiting;
        position_ += n;
        return true;
    }

    // The rules of a base, one character `c` at `at` at a time: a digit joins the
    // waiting group, which is a value once it holds the base's digits (and stops the
    // walk at its first digit if it is above the limit); a separator is handed on, and
    // ends a short group in a base that takes them; anything else stops the walk.
    template <class Codec, class Out>
    bool Step(char c, std::uint64_t at, TWaitingGroup& waiting, Out& out) {
        // A short group is at most one digit short of a full one.
        static_assert(!Codec::kShortGroups || LargestGroup<Codec>() / Codec::kRadix <= kMaxValue);
        if (const int d = Codec::DigitOf(c); d >= 0) {
            waiting.value = waiting.value * Codec::kRadix + static_cast<unsigned>(d);
            if (++waiting.length == Codec::kDigits) {
                if constexpr (LargestGroup<Codec>() > kMaxValue) {
                    if (waiting.value > kMaxValue) {
                        return StopAt(TConversionStop::ValueAbove255, at + 1 - Codec::kDigits,
                                      Codec::kDigits);
                    }
                }
                out.Value(waiting.value);
                waiting = {};
            }
        } else if (IsSeparator(c)) {
            lines_.Note(c, at);
            if constexpr (Codec::kShortGroups) {
                if (waiting.length > 0) {
                    out.Value(waiting.value);
                    waiting = {};
                }
            }
            out.Separator(c);
        } else {
            return StopAt(TConversionStop::InvalidChar, at, 1);
        }
        return true;
    }

    bool StopAt(TConversionStop stop, std::uint64_t start, std::uint64_t length) {
        stop_ = stop;
        errorStart_ = start;
        errorLength_ = length;
        return false;
    }

    TBaseKind from_;
    std::uint64_t position_ = 0; // of the next block's first character
    TWaitingGroup waiting_;
    TConversionStop stop_ = TConversionStop::Completed;
    std::uint64_t errorStart_ = 0;
    std::uint64_t errorLength_ = 0;
    TLineTracker lines_;
};

} // namespace quorvel
