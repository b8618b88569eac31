// Where the values of a view's text stand while it is edited (TValueMap), the bytes they
// stand for (ReadValueBytes) and the search among them (FindBytes), each against a plain
// walk of the whole text as a string.
#include "engine/Conversion.h"
#include "engine/ConversionWalk.h"
#include "engine/ConvertedText.h"
#include "engine/TextPieces.h"
#include "engine/ValueBytes.h"
#include "engine/ValueMap.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr TBaseKind kBases[] = {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin};

// The walk of the grouping over a plain string, one character at a time.
TValueState WalkPlain(const TValueGrouping& grouping, std::string_view text,
                      TValueState state = {}) {
    for (const char c : text) {
        if (IsSeparator(c)) {
            if (grouping.separatorEndsValue) {
                state.digits = 0;
            }
            continue;
        }
        if (state.digits == 0) {
            ++state.started;
        }
        state.digits = (state.digits + 1) % grouping.digitsPerValue;
    }
    return state;
}

std::size_t PlainCount(const TValueGrouping& grouping, std::string_view text) {
    const TValueState end = WalkPlain(grouping, text);
    return end.started - (!grouping.separatorEndsValue && end.digits > 0 ? 1 : 0);
}

// The value each character is a digit of, found the plain way (none for a separator).
std::vector<std::optional<std::size_t>> PlainValueOf(const TValueGrouping& grouping,
                                                     std::string_view text) {
    std::vector<std::optional<std::size_t>> of(text.size());
    TValueState state;
    for (std::size_t p = 0; p < text.size(); ++p) {
        state = WalkPlain(grouping, text.substr(p, 1), state);
        if (!IsSeparator(text[p])) {
            of[p] = state.started - 1;
        }
    }
    return of;
}

// The values a selection covers: of its first and its last digit (a caret's range is the
// character it stands in or touches), only whole values.
std::optional<std::pair<std::size_t, std::size_t>>
PlainValuesAt(const TValueGrouping& grouping, std::string_view text, std::size_t a, std::size_t b) {
    if (a > b) {
        std::swap(a, b);
    }
    a = std::min(a, text.size());
    b = std::min(b, text.size());
    if (a == b) {
        if (a > 0 && !IsSeparator(text[a - 1])) {
            --a;
        } else if (b < text.size() && !IsSeparator(text[b])) {
            ++b;
        } else {
            return std::nullopt;
        }
    }
    const auto of = PlainValueOf(grouping, text);
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t p = a; p < b; ++p) {
        if (of[p]) {
            first = first ? first : of[p];
            last = of[p];
        }
    }
    const std::size_t count = PlainCount(grouping, text);
    if (!first || *first >= count) {
        return std::nullopt;
    }
    return std::pair{*first, std::min(*last, count - 1)};
}

// From the first digit of value `first` to after the last of value `last`.
std::pair<std::size_t, std::size_t> PlainCharsOf(const TValueGrouping& grouping,
                                                 std::string_view text, std::size_t first,
                                                 std::size_t last) {
    const auto of = PlainValueOf(grouping, text);
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t p = 0; p < text.size(); ++p) {
        if (of[p] == first && begin == text.size()) {
            begin = p;
        }
        if (of[p] == last) {
            end = p + 1;
        }
    }
    return {begin, end};
}

// What the conversion from `base` reads from the whole text: its bytes and its stop.
struct TPlainBytes {
    std::string bytes;
    TConversionStop stop = TConversionStop::Completed;
    std::size_t errorStart = 0;
};

TPlainBytes PlainBytes(TBaseKind base, std::string_view text) {
    TPlainBytes out;
    out.bytes.resize(text.size() + 1);
    TByteOut bytes{out.bytes.data()};
    TConversionWalk walk(base);
    if (walk.Feed(text, bytes)) {
        walk.Finish(bytes);
    }
    out.bytes.resize(static_cast<std::size_t>(bytes.at - out.bytes.data()));
    out.stop = walk.Stop();
    out.errorStart = static_cast<std::size_t>(walk.ErrorStart());
    return out;
}

std::string DumpText(std::string_view bytes, TBaseKind base) {
    const auto block = TByteBlock::Adopt(std::string(bytes));
    std::string out(DumpLength(bytes.size(), base), '\0');
    WriteDump(*block, base, 0, out.size(), out.data());
    return out;
}

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(rng() & 0xFF);
    }
    return bytes;
}

// Number text of `base` as a user types it: digits (of any width, so that runs are cut
// into groups), spaces and line breaks, and now and then a character that is no digit.
std::string RandomText(std::mt19937& rng, TBaseKind base, std::size_t n, bool bad) {
    const std::string digits = base == TBaseKind::bkHex   ? "0123456789ABCDEFab"
                               : base == TBaseKind::bkDec ? "0123456789"
                                                          : "01";
    std::string out;
    while (out.size() < n) {
        const auto r = rng() % 100;
        if (r < 70) {
            out += digits[rng() % digits.size()];
        } else if (r < 88) {
            out += ' ';
        } else if (r < 96) {
            out += "\r\n";
        } else if (bad && r < 97) {
            out += 'x';
        } else {
            out += '\n';
        }
    }
    return out;
}

// A text as pieces and as a plain string: stored text cut into small pieces, and
// stretches of dumps, of the view's base mostly, cut anywhere.
struct TMixed {
    TPieceText text;
    std::string plain;
};

TMixed RandomMixed(std::mt19937& rng, TBaseKind base, bool bad) {
    TMixed out;
    TPieceList pieces;
    for (int part = 0; part < 12; ++part) {
        if (rng() % 5 == 0) {
            // What a conversion into this base writes, made when it is read, cut anywhere.
            const TBaseKind from = base == TBaseKind::bkHex ? TBaseKind::bkBin : TBaseKind::bkHex;
            TPieceText source;
            source.Assign(
                {StoredPiece(TByteBlock::Adopt(RandomText(rng, from, 1 + rng() % 80, false)))});
            auto converted =
                std::make_shared<TConvertedText>(from, source, TConversionWalk(from), true);
            TConversionWalk walk(from);
            converted->Build(walk, {});
            TPiece piece = ConvertedPiece(converted, base);
            if (piece.length == 0) {
                continue;
            }
            std::string all;
            auto collect = [&all](std::string_view run) {
                all += run;
                return true;
            };
            converted->ForEachSpan(base, 0, piece.length, collect);
            piece.start = rng() % 3 == 0 ? rng() % piece.length : 0;
            piece.length = 1 + rng() % (piece.length - piece.start);
            out.plain += all.substr(piece.start, piece.length);
            pieces.push_back(piece);
        } else if (rng() % 3 == 0) {
            const TBaseKind dumpBase = rng() % 4 == 0 ? kBases[rng() % 3] : base;
            const auto block = TByteBlock::Adopt(RandomBytes(rng, 1 + rng() % 60));
            TPiece piece = DumpPiece(block, dumpBase);
            const std::size_t from = rng() % 3 == 0 ? rng() % piece.length : 0;
            piece.start = from;
            piece.length = 1 + rng() % (piece.length - from);
            out.plain += DumpText(std::string_view(block->Data(), block->Size()), dumpBase)
                             .substr(from, piece.length);
            pieces.push_back(piece);
        } else {
            const std::string stored = RandomText(rng, base, 1 + rng() % 30, bad);
            for (std::size_t pos = 0; pos < stored.size();) {
                const std::size_t n = std::min<std::size_t>(1 + rng() % 9, stored.size() - pos);
                pieces.push_back(StoredPiece(TByteBlock::Adopt(stored.substr(pos, n))));
                pos += n;
            }
            out.plain += stored;
        }
    }
    out.text.Assign(std::move(pieces));
    return out;
}

std::string Read(const TPieceText& text) {
    return text.Range(0, text.Size());
}

// ---- Steps ----------------------------------------------------------------------------------

// Cut anywhere, the steps of the two parts make the step of the whole, from any state.
TEST(ValueMap, StepsCompose) {
    std::mt19937 rng(7);
    for (const TBaseKind base : kBases) {
        for (const TValueGrouping grouping : {SourceGrouping(base), TargetGrouping(base)}) {
            for (int round = 0; round < 600; ++round) {
                // Typed text, and a dump of values cut into lines (runs no longer than a
                // value, which are summed 64 characters at a time), short and long.
                const std::size_t size = round % 3 == 0 ? rng() % 40 : rng() % 700;
                std::string text = RandomText(rng, base, size, true);
                if (round % 2 == 1) {
                    text = DumpText(RandomBytes(rng, size / 4), base);
                    for (std::size_t at = rng() % 50; at < text.size(); at += 1 + rng() % 90) {
                        text[at] = rng() % 2 == 0 ? '\n' : '\r';
                    }
                    if (!text.empty() && rng() % 3 == 0) {
                        text[rng() % text.size()] = 'x';
                    }
                }
                const std::size_t cut = text.empty() ? 0 : rng() % (text.size() + 1);
                const TGroupStep whole = StepOf(grouping, text);
                const TGroupStep joined = Then(grouping, StepOf(grouping, text.substr(0, cut)),
                                               StepOf(grouping, text.substr(cut)));
                for (std::size_t digits = 0; digits < grouping.digitsPerValue; ++digits) {
                    const TValueState from{5, digits};
                    const TValueState expected = WalkPlain(grouping, text, from);
                    ASSERT_EQ(Apply(grouping, from, whole), expected) << text;
                    ASSERT_EQ(Apply(grouping, from, joined), expected) << text << " cut " << cut;
                }
            }
        }
    }
}

// The computed step of any stretch of a dump is that of its characters walked.
TEST(ValueMap, DumpStepsAreComputed) {
    std::mt19937 rng(11);
    const std::string bytes = RandomBytes(rng, 9);
    for (const TBaseKind dumpBase : kBases) {
        const std::string dump = DumpText(bytes, dumpBase);
        for (const TBaseKind base : kBases) {
            for (const TValueGrouping grouping : {SourceGrouping(base), TargetGrouping(base)}) {
                for (std::size_t first = 0; first <= dump.size(); ++first) {
                    for (std::size_t count = 0; first + count <= dump.size(); ++count) {
                        ASSERT_EQ(DumpStep(grouping, DigitCount(dumpBase), first, count),
                                  StepOf(grouping, std::string_view(dump).substr(first, count)))
                            << dump.substr(first, count);
                    }
                }
            }
        }
    }
}

// ---- The map --------------------------------------------------------------------------------

// Every query of the map against the plain walk over the same text as a string.
void ExpectMapMatchesPlain(TValueMap& map, const TPieceText& text, std::mt19937& rng) {
    const std::string plain = Read(text);
    const TValueGrouping grouping = map.Grouping();
    const std::size_t count = PlainCount(grouping, plain);
    ASSERT_EQ(map.Count(text), count) << plain;
    for (int i = 0; i < 40; ++i) {
        const std::size_t a = rng() % (plain.size() + 1);
        const std::size_t b = i % 2 == 0 ? a : rng() % (plain.size() + 1);
        ASSERT_EQ(map.StateBefore(text, a), WalkPlain(grouping, plain.substr(0, a))) << a;
        ASSERT_EQ(map.ValuesAt(text, a, b), PlainValuesAt(grouping, plain, a, b))
            << plain << " " << a << "-" << b;
    }
    for (std::size_t v = 0; v < count; v += 1 + rng() % 3) {
        ASSERT_EQ(map.CharsOf(text, v, v), PlainCharsOf(grouping, plain, v, v))
            << plain << " value " << v;
        const std::size_t last = std::min(count - 1, v + rng() % 4);
        ASSERT_EQ(map.CharsOf(text, v, last), PlainCharsOf(grouping, plain, v, last));
        const auto [begin, end] = map.CharsOf(text, v, v);
        // The byte of a value is what the conversion of its characters alone gives.
        const TPlainBytes alone = PlainBytes(map.Base(), plain.substr(begin, end - begin));
        const std::optional<unsigned char> expected =
            alone.stop == TConversionStop::Completed && alone.bytes.size() == 1
                ? std::optional<unsigned char>(static_cast<unsigned char>(alone.bytes[0]))
                : std::nullopt;
        ASSERT_EQ(map.ByteOf(text, v), expected) << plain.substr(begin, end - begin);
    }
    EXPECT_EQ(map.StartOf(text, WalkPlain(grouping, plain).started), text.Size());
}

// Texts of stored pieces and dumps, then edited again and again: the same map follows.
TEST(ValueMap, FollowsEditsOfMixedTexts) {
    std::mt19937 rng(3);
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        for (int round = 0; round < 40; ++round) {
            TMixed mixed = RandomMixed(rng, base, round % 4 == 0);
            TValueMap map(base);
            ExpectMapMatchesPlain(map, mixed.text, rng);
            for (int edit = 0; edit < 6; ++edit) {
                const std::size_t size = mixed.text.Size();
                const std::size_t pos = rng() % (size + 1);
                const std::size_t removed =
                    rng() % (size - pos + 1) / static_cast<std::size_t>(edit % 3 + 1);
                TPieceList inserted;
                if (edit % 2 == 0) {
                    inserted.push_back(StoredPiece(
                        TByteBlock::Adopt(RandomText(rng, base, 1 + rng() % 6, false))));
                }
                mixed.text.Replace(pos, removed, inserted);
                ExpectMapMatchesPlain(map, mixed.text, rng);
            }
        }
    }
}

// Stored text of many chunks, cut into pieces and edited: the chunks' steps are kept
// per block and the pieces' steps are made from them.
TEST(ValueMap, LargeStoredBlocks) {
    std::mt19937 rng(5);
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        const auto block = TByteBlock::Adopt(RandomText(rng, base, 600 * 1024, false));
        TPieceText text;
        text.Assign({TPiece{block, 1000, 500 * 1024, TPieceKind::Stored, TBaseKind::bkHex}});
        TValueMap map(base);
        for (int edit = 0; edit < 5; ++edit) {
            // Built a little at a time first, as while the program is idle, or not at all.
            int rounds = 0;
            while (edit % 2 == 0 && !map.BuildMore(text, 100000)) {
                ++rounds;
            }
            EXPECT_TRUE(edit > 0 || rounds > 2); // later, the chunks are kept
            const std::string plain = Read(text);
            const TValueGrouping grouping = map.Grouping();
            ASSERT_EQ(map.Count(text), PlainCount(grouping, plain));
            for (int i = 0; i < 5; ++i) {
                const std::size_t pos = rng() % (plain.size() + 1);
                const TValueState state = WalkPlain(grouping, plain.substr(0, pos));
                ASSERT_EQ(map.StateBefore(text, pos), state) << pos;
                if (state.digits == 0 && pos < plain.size() && !IsSeparator(plain[pos])) {
                    ASSERT_EQ(map.StartOf(text, state.started), pos);
                }
            }
            const std::size_t pos = rng() % text.Size();
            text.Replace(pos, rng() % 5000,
                         {StoredPiece(TByteBlock::Adopt(RandomText(rng, base, 7, false)))});
        }
    }
}

// A conversion's target made when it is read, long enough to be crossed from mark to
// mark: summed and located as its text walked.
TEST(ValueMap, LargeConvertedTargets) {
    std::mt19937 rng(9);
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        const TBaseKind from = base == TBaseKind::bkHex ? TBaseKind::bkDec : TBaseKind::bkHex;
        TPieceText source;
        source.Assign(
            {StoredPiece(TByteBlock::Adopt(DumpText(RandomBytes(rng, 90 * 1024), from)))});
        auto converted =
            std::make_shared<TConvertedText>(from, source, TConversionWalk(from), true);
        TConversionWalk walk(from);
        ASSERT_TRUE(converted->Build(walk, {}));
        TPiece piece = ConvertedPiece(converted, base);
        piece.start = 12345;
        piece.length -= 2 * 12345;
        TPieceText text;
        text.Assign({StoredPiece(TByteBlock::Adopt(std::string("1"))), piece});
        TValueMap map(base);
        int rounds = 0;
        while (!map.BuildMore(text, 100000)) {
            ++rounds;
        }
        // Crossed from mark to mark of the conversion: nothing to walk ahead of time.
        EXPECT_EQ(rounds, 0);
        const std::string plain = Read(text);
        const TValueGrouping grouping = map.Grouping();
        ASSERT_EQ(map.Count(text), PlainCount(grouping, plain));
        for (int i = 0; i < 20; ++i) {
            const std::size_t pos = rng() % (plain.size() + 1);
            const TValueState state = WalkPlain(grouping, plain.substr(0, pos));
            ASSERT_EQ(map.StateBefore(text, pos), state) << pos;
            if (state.digits == 0 && pos < plain.size() && !IsSeparator(plain[pos])) {
                ASSERT_EQ(map.StartOf(text, state.started), pos);
            }
        }
    }
}

// ---- Reading the bytes ----------------------------------------------------------------------

// All the bytes of a text, and the stop on bad input, are those of the conversion's
// walk over the text in one piece; from a value on, its bytes and those after it.
TEST(ValueBytes, ReadsWhatTheConversionReads) {
    std::mt19937 rng(13);
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        for (int round = 0; round < 200; ++round) {
            const TMixed mixed = RandomMixed(rng, base, round % 3 == 0);
            const TPlainBytes expected = PlainBytes(base, mixed.plain);
            std::string bytes;
            auto collect = [&](std::string_view run) {
                bytes += run;
                return true;
            };
            const TByteReading reading = ReadAllBytes(mixed.text, base, collect);
            ASSERT_EQ(bytes, expected.bytes) << mixed.plain;
            ASSERT_EQ(reading.values, bytes.size());
            ASSERT_EQ(reading.stop, expected.stop) << mixed.plain;
            if (expected.stop != TConversionStop::Completed) {
                ASSERT_EQ(reading.errorStart, expected.errorStart) << mixed.plain;
                continue;
            }
            TValueMap map(base);
            if (map.Count(mixed.text) != expected.bytes.size()) {
                continue; // a decimal value above 255 ends the conversion's bytes early
            }
            for (std::size_t v = 0; v < expected.bytes.size(); v += 1 + rng() % 5) {
                const std::size_t count = 1 + rng() % 9;
                bytes.clear();
                ReadValueBytes(mixed.text, base, map.StartOf(mixed.text, v), count, collect);
                ASSERT_EQ(bytes, expected.bytes.substr(v, count)) << mixed.plain << " from " << v;
            }
        }
    }
}

// A sink that wants no more ends the reading there.
TEST(ValueBytes, SinkEndsTheReading) {
    const auto block = TByteBlock::Adopt(std::string(10 << 20, '\x41'));
    TPieceText text;
    text.Assign({DumpPiece(block, TBaseKind::bkHex)});
    std::size_t runs = 0;
    auto once = [&](std::string_view) { return ++runs < 2; };
    const TByteReading reading = ReadAllBytes(text, TBaseKind::bkHex, once);
    EXPECT_TRUE(reading.stoppedBySink);
    EXPECT_EQ(runs, 2U);
    EXPECT_EQ(reading.values, 2 * kByteRun);
}

// ---- Finding bytes --------------------------------------------------------------------------

struct FindRow {
    const char* name;
    TBaseKind base;
    std::string text;
    std::string pattern;
    std::size_t from;
    bool forward;
    TFindOutcome outcome;
    std::size_t value;
    bool wrapped;
};

const FindRow kFindRows[] = {
    {"first value", TBaseKind::bkHex, "4D 5A 00 FF", "\x4D", 0, true, TFindOutcome::Found, 0,
     false},
    {"last value", TBaseKind::bkHex, "4D 5A 00 FF", "\xFF", 0, true, TFindOutcome::Found, 3, false},
    {"across line breaks and spaces", TBaseKind::bkHex, "4D 5\r\nA  00", std::string("\x5A\x00", 2),
     0, true, TFindOutcome::Found, 1, false},
    {"wraps to the start", TBaseKind::bkHex, "01 02 01 02", "\x01\x02", 3, true,
     TFindOutcome::Found, 0, true},
    {"forward from a match finds it", TBaseKind::bkHex, "01 02 01 02", "\x01\x02", 2, true,
     TFindOutcome::Found, 2, false},
    {"backward finds the last before", TBaseKind::bkHex, "01 02 01 02 01", "\x01", 4, false,
     TFindOutcome::Found, 2, false},
    {"backward wraps to the end", TBaseKind::bkHex, "01 02 01 02 01", "\x01", 0, false,
     TFindOutcome::Found, 4, true},
    {"not found", TBaseKind::bkDec, "1 2 3", "\x04", 1, true, TFindOutcome::NotFound, 0, false},
    {"longer than the text", TBaseKind::bkDec, "1 2", "\x01\x02\x03", 0, true,
     TFindOutcome::NotFound, 0, false},
    {"decimal groups", TBaseKind::bkDec, "1234 5", "\x7B\x04\x05", 0, true, TFindOutcome::Found, 0,
     false},
    {"binary", TBaseKind::bkBin, "1 10 11", "\x03", 0, false, TFindOutcome::Found, 2, true},
    {"bad input stops it", TBaseKind::bkHex, "01 02 G3", "\xF3", 0, true, TFindOutcome::Stopped, 0,
     false},
};

TEST(ValueBytes, FindRows) {
    for (const FindRow& row : kFindRows) {
        SCOPED_TRACE(row.name);
        TPieceText text;
        text.Assign({StoredPiece(TByteBlock::Adopt(std::string(row.text)))});
        TValueMap map(row.base);
        const TFindResult result = FindBytes(map, text, row.pattern, row.from, row.forward, {});
        ASSERT_EQ(result.outcome, row.outcome);
        if (row.outcome == TFindOutcome::Found) {
            EXPECT_EQ(result.value, row.value);
            EXPECT_EQ(result.wrapped, row.wrapped);
        }
        if (row.outcome == TFindOutcome::Stopped) {
            EXPECT_EQ(result.errorStart, row.text.find('G'));
            EXPECT_EQ(result.stop, TConversionStop::InvalidChar);
        }
    }
}

// Patterns taken from the bytes, and changed to be absent, found in both directions
// from anywhere, as a plain search of the bytes finds them, over stored text and dumps
// of every size, backward over more than one window.
TEST(ValueBytes, FindsWhatAPlainSearchFinds) {
    std::mt19937 rng(17);
    const auto plainFind = [](const std::string& bytes, const std::string& pattern,
                              std::size_t from, bool forward) -> std::optional<std::size_t> {
        std::optional<std::size_t> before;
        std::optional<std::size_t> after;
        for (std::size_t i = 0; i + pattern.size() <= bytes.size(); ++i) {
            if (bytes.compare(i, pattern.size(), pattern) != 0) {
                continue;
            }
            auto& side = i < from ? before : after;
            if (forward ? !side : true) {
                side = i;
            }
        }
        return forward ? (after ? after : before) : (before ? before : after);
    };
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        for (int round = 0; round < 60; ++round) {
            const TMixed mixed = RandomMixed(rng, base, false);
            const std::string bytes = PlainBytes(base, mixed.plain).bytes;
            TValueMap map(base);
            if (map.Count(mixed.text) != bytes.size() || bytes.size() < 3) {
                continue;
            }
            for (int i = 0; i < 10; ++i) {
                const std::size_t at = rng() % (bytes.size() - 2);
                std::string pattern = bytes.substr(at, 1 + rng() % 3);
                if (i % 3 == 0) {
                    pattern.back() = static_cast<char>(pattern.back() ^ 0x5A);
                }
                const std::size_t from = rng() % (bytes.size() + 1);
                const bool forward = i % 2 == 0;
                const std::optional<std::size_t> expected =
                    plainFind(bytes, pattern, from, forward);
                const TFindResult found = FindBytes(map, mixed.text, pattern, from, forward, {});
                ASSERT_EQ(found.outcome, expected ? TFindOutcome::Found : TFindOutcome::NotFound);
                if (expected) {
                    ASSERT_EQ(found.value, *expected) << from << (forward ? " fwd" : " back");
                    ASSERT_EQ(found.wrapped, forward ? *expected < from : *expected >= from);
                }
            }
        }
    }
}

// A dump of 200 MiB: the pattern at the very start, found backward from the end across
// several windows; an absent one cancelled by the progress.
TEST(ValueBytes, FindsInLargeDumpsAndIsCancelled) {
    std::string bytes(200 << 20, '\0');
    bytes.replace(0, 3, "\x01\x02\x03");
    bytes.replace(bytes.size() - 2, 2, "\x01\x02");
    const auto block = TByteBlock::Adopt(std::move(bytes));
    TPieceText text;
    text.Assign({DumpPiece(block, TBaseKind::bkBin)});
    TValueMap map(TBaseKind::bkBin);
    const std::size_t total = map.Count(text);
    TFindResult result = FindBytes(map, text, "\x01\x02\x03", total, false, {});
    ASSERT_EQ(result.outcome, TFindOutcome::Found);
    EXPECT_EQ(result.value, 0U);
    // Across the end: the pair at the end is found, wrapping, from the start backward.
    result = FindBytes(map, text, "\x01\x02", 0, false, {});
    EXPECT_EQ(result.value, total - 2);
    EXPECT_TRUE(result.wrapped);
    int calls = 0;
    result = FindBytes(map, text, "\xEE\xEE", 5, true, [&](std::size_t done, std::size_t all) {
        EXPECT_LE(done, all + 1);
        return ++calls < 3;
    });
    EXPECT_EQ(result.outcome, TFindOutcome::Cancelled);
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace quorvel
