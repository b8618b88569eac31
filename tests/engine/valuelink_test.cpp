// Where each value stands in the texts of a conversion, as the linked views ask the value
// maps: from positions in one view to value indexes, only those the conversion wrote,
// and from value indexes to the characters in another view.
#include "engine/BigBuffer.h"
#include "engine/Conversion.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"
#include "engine/ValueMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr auto kHex = TBaseKind::bkHex;
constexpr auto kDec = TBaseKind::bkDec;
constexpr auto kBin = TBaseKind::bkBin;

using Values = std::optional<std::pair<std::size_t, std::size_t>>;
using Chars = std::pair<std::size_t, std::size_t>;

// A view's map as the link asks it: of a grouping, the first `values` values linked.
class TLinked {
public:
    TLinked(TValueGrouping grouping, std::size_t values)
        : map_(TBaseKind::bkHex, grouping), values_(values) {}
    Values ValuesAt(const TPieceText& text, std::size_t start, std::size_t end) {
        return map_.ValuesAt(text, start, end, values_);
    }
    Chars CharsOf(const TPieceText& text, std::size_t first, std::size_t last) {
        return map_.CharsOf(text, first, last);
    }

private:
    TValueMap map_;
    std::size_t values_;
};

// `text` as pieces of one to seven characters, each in a block of its own, so that the
// walks cross piece boundaries everywhere.
TPieceText Split(const std::string& text) {
    TPieceList pieces;
    for (std::size_t pos = 0, n = 1; pos < text.size(); pos += n, n = n % 7 + 1) {
        pieces.push_back(
            StoredPiece(TByteBlock::Adopt(text.substr(pos, std::min(n, text.size() - pos)))));
    }
    TPieceText out;
    out.Assign(std::move(pieces));
    return out;
}

struct PositionRow {
    const char* name;
    TValueGrouping grouping;
    std::string text;
    std::size_t valueCount;
    std::size_t start;
    std::size_t end;
    Values values;
};

const PositionRow kPositionRows[] = {
    // Hex source: pairs of digits, across separators.
    {"hex caret before the first digit", SourceGrouping(kHex), "AB CD", 2, 0, 0, Values{{0, 0}}},
    {"hex caret inside a pair", SourceGrouping(kHex), "AB CD", 2, 1, 1, Values{{0, 0}}},
    {"hex caret after a pair, before a space", SourceGrouping(kHex), "AB CD", 2, 2, 2,
     Values{{0, 0}}},
    {"hex caret after a space touches the next", SourceGrouping(kHex), "AB CD", 2, 3, 3,
     Values{{1, 1}}},
    {"hex caret between two spaces", SourceGrouping(kHex), "AB  CD", 2, 3, 3, std::nullopt},
    {"hex selection of the space only", SourceGrouping(kHex), "AB CD", 2, 2, 3, std::nullopt},
    {"hex part of each of two values", SourceGrouping(kHex), "AB CD", 2, 1, 4, Values{{0, 1}}},
    {"hex pair split by a space", SourceGrouping(kHex), "A B C D", 2, 2, 3, Values{{0, 0}}},
    {"hex second half of a split pair", SourceGrouping(kHex), "A B C D", 2, 4, 5, Values{{1, 1}}},
    {"hex pair across a line break", SourceGrouping(kHex), "0A\r\nB\r\nC", 2, 4, 5, Values{{1, 1}}},
    {"hex odd digit dropped is not linked", SourceGrouping(kHex), "ABC", 1, 2, 3, std::nullopt},
    {"hex selection running into the dropped digit", SourceGrouping(kHex), "ABC", 1, 1, 3,
     Values{{0, 0}}},
    {"hex after a bad character", SourceGrouping(kHex), "12 G4", 1, 3, 5, std::nullopt},
    // Decimal source: up to three digits, ended by a separator.
    {"dec groups of a run", SourceGrouping(kDec), "1234", 2, 3, 4, Values{{1, 1}}},
    {"dec first group of a run", SourceGrouping(kDec), "1234", 2, 0, 3, Values{{0, 0}}},
    {"dec short groups", SourceGrouping(kDec), "1 22 333", 3, 2, 6, Values{{1, 2}}},
    {"dec group above 255 is not linked", SourceGrouping(kDec), "12 256", 1, 3, 6, std::nullopt},
    {"dec whole text after a stop", SourceGrouping(kDec), "12 256", 1, 0, 6, Values{{0, 0}}},
    {"dec line breaks", SourceGrouping(kDec), "1\r\n2\r\n3", 3, 3, 7, Values{{1, 2}}},
    // Binary source: up to eight digits.
    {"bin nine ones", SourceGrouping(kBin), "111111111", 2, 8, 9, Values{{1, 1}}},
    {"bin short groups", SourceGrouping(kBin), "1 0 11", 3, 4, 5, Values{{2, 2}}},
    // Targets: a fixed number of digits per value.
    {"dec target", TargetGrouping(kDec), "255001", 2, 3, 3, Values{{0, 0}}},
    {"dec target inside the second", TargetGrouping(kDec), "255001", 2, 4, 4, Values{{1, 1}}},
    {"bin target with separators", TargetGrouping(kBin), " 10101011\r\n00000001", 2, 0, 20,
     Values{{0, 1}}},
    {"hex target", TargetGrouping(kHex), "FF01 7B", 3, 5, 7, Values{{2, 2}}},
};

TEST(ValueLink, PositionsToValues) {
    for (const PositionRow& row : kPositionRows) {
        SCOPED_TRACE(row.name);
        TLinked index(row.grouping, row.valueCount);
        const TPieceText text = Split(row.text);
        EXPECT_EQ(index.ValuesAt(text, row.start, row.end), row.values);
        // The same selection made backwards.
        EXPECT_EQ(index.ValuesAt(text, row.end, row.start), row.values);
    }
}

struct CharsRow {
    const char* name;
    TValueGrouping grouping;
    std::string text;
    std::size_t valueCount;
    std::size_t first;
    std::size_t last;
    Chars chars;
};

const CharsRow kCharsRows[] = {
    {"hex pair", SourceGrouping(kHex), "AB CD", 2, 1, 1, {3, 5}},
    {"hex pair split by a space", SourceGrouping(kHex), "A B C D", 2, 0, 0, {0, 3}},
    {"hex both values", SourceGrouping(kHex), "A B C D", 2, 0, 1, {0, 7}},
    {"hex value before a dropped digit", SourceGrouping(kHex), "AB C", 1, 0, 0, {0, 2}},
    {"dec first group of a run", SourceGrouping(kDec), "1234", 2, 0, 0, {0, 3}},
    {"dec short group before a separator", SourceGrouping(kDec), "12 256", 1, 0, 0, {0, 2}},
    {"dec across a line break", SourceGrouping(kDec), "1\r\n2\r\n3", 3, 1, 2, {3, 7}},
    {"bin second group of a run", SourceGrouping(kBin), "111111111", 2, 1, 1, {8, 9}},
    {"dec target", TargetGrouping(kDec), "255001", 2, 1, 1, {3, 6}},
    {"bin target after a separator", TargetGrouping(kBin), " 10101011 00000001", 2, 1, 1, {10, 18}},
    {"hex target, line breaks", TargetGrouping(kHex), "01\r\n02\r\n03", 3, 1, 2, {4, 10}},
};

TEST(ValueLink, ValuesToCharacters) {
    for (const CharsRow& row : kCharsRows) {
        SCOPED_TRACE(row.name);
        TLinked index(row.grouping, row.valueCount);
        EXPECT_EQ(index.CharsOf(Split(row.text), row.first, row.last), row.chars);
    }
}

// Across many chunks and pieces, every value of a conversion maps to the same index in the
// source and both targets, and back to its own characters.
TEST(ValueLink, EveryValueOfALargeConversionLinksThreeWays) {
    std::string source;
    for (int i = 0; i < 5000; ++i) {
        source += (i % 7 == 0) ? "1 23\r\n" : "255 7 ";
    }
    const TConversionResult r = ConvertDecText(source);
    ASSERT_EQ(r.stop, TConversionStop::Completed);
    const auto separators =
        static_cast<std::size_t>(std::count_if(r.first.begin(), r.first.end(), IsSeparator));
    const std::size_t values = (r.first.size() - separators) / 2;
    TLinked dec(SourceGrouping(kDec), values);
    TLinked hex(TargetGrouping(kHex), values);
    TLinked bin(TargetGrouping(kBin), values);
    const TPieceText hexText = Split(r.first);
    const TPieceText binText = Split(r.second);
    const TPieceText decText = Split(source);
    for (std::size_t v = 0; v < values; v += 37) {
        const Chars inHex = hex.CharsOf(hexText, v, v);
        const Chars inBin = bin.CharsOf(binText, v, v);
        const Chars inDec = dec.CharsOf(decText, v, v);
        ASSERT_EQ(inHex.second - inHex.first, 2U) << v;
        ASSERT_EQ(inBin.second - inBin.first, 8U) << v;
        EXPECT_EQ(hex.ValuesAt(hexText, inHex.first, inHex.second), Values({v, v}));
        EXPECT_EQ(bin.ValuesAt(binText, inBin.first + 3, inBin.first + 3), Values({v, v}));
        EXPECT_EQ(dec.ValuesAt(decText, inDec.first, inDec.second), Values({v, v}));
    }
}

// For values of a fixed width, the value of every digit is its count of digits before
// it divided by the width, wherever the pieces meet.
TEST(ValueLink, FixedWidthValuesAcrossCheckpoints) {
    std::string text;
    std::uint32_t state = 12345;
    for (int i = 0; i < 50000; ++i) {
        state = state * 1103515245U + 12345U;
        const std::uint32_t r = (state >> 16) % 10;
        text += r < 6 ? '1' : r < 8 ? ' ' : r < 9 ? '\r' : '\n';
    }
    for (const std::size_t width : {2U, 3U, 8U}) {
        std::size_t digits = 0;
        std::vector<std::size_t> valueOf(text.size(), 0);
        for (std::size_t p = 0; p < text.size(); ++p) {
            if (!IsSeparator(text[p])) {
                valueOf[p] = digits++ / width;
            }
        }
        TLinked index({width, false}, digits / width);
        const TPieceText pieces = Split(text);
        // From the far end first, so that the steps are made before the first is needed.
        for (std::size_t back = 1; back < text.size(); back += 997) {
            const std::size_t p = text.size() - back;
            if (IsSeparator(text[p]) || valueOf[p] >= digits / width) {
                continue;
            }
            const std::size_t v = valueOf[p];
            ASSERT_EQ(index.ValuesAt(pieces, p, p + 1), Values({v, v})) << width << " at " << p;
        }
    }
}

// Dumps, cut anywhere and mixed with typed text, are crossed by arithmetic: every answer
// equals the one for the same characters held as small stored pieces, which are walked.
TEST(ValueLink, DumpsAnswerAsTheirCharactersDo) {
    std::string all;
    for (int v = 0; v < 256; ++v) {
        all += static_cast<char>(v);
    }
    const auto bytes = TByteBlock::Adopt(std::move(all));
    std::uint32_t state = 99;
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245U + 12345U;
        return (state >> 8) % n;
    };
    const TBaseKind bases[] = {kHex, kDec, kBin};
    for (int round = 0; round < 300; ++round) {
        const TBaseKind base = bases[round % 3];
        const bool source = round % 2 == 0;
        const TValueGrouping grouping = source ? SourceGrouping(base) : TargetGrouping(base);
        TPieceList pieces;
        for (std::uint32_t k = 0, n = 1 + next(5); k < n; ++k) {
            if (next(3) != 0) {
                const std::size_t length = DumpLength(bytes->Size(), base);
                const std::size_t a = next(static_cast<std::uint32_t>(length));
                const std::size_t b = a + 1 + next(static_cast<std::uint32_t>(length - a));
                pieces.push_back({bytes, a, b - a, TPieceKind::Dump, base});
            } else {
                pieces.push_back(StoredPiece(TByteBlock::Adopt(next(2) == 0 ? "1 " : "\r\n0")));
            }
        }
        TPieceText dumps;
        dumps.Assign(pieces);
        const std::string whole = dumps.Range(0, dumps.Size());
        const TPieceText walked = Split(whole);
        // Every value the characters hold is linked.
        const std::size_t values = [&] {
            std::size_t started = 0;
            std::size_t digits = 0;
            for (const char c : whole) {
                if (IsSeparator(c)) {
                    digits = grouping.separatorEndsValue ? 0 : digits;
                } else {
                    started += digits == 0 ? 1 : 0;
                    digits = digits + 1 == grouping.digitsPerValue ? 0 : digits + 1;
                }
            }
            return started;
        }();
        TLinked fast(grouping, values);
        TLinked slow(grouping, values);
        for (int q = 0; q < 20 && values > 0; ++q) {
            const std::size_t a = next(static_cast<std::uint32_t>(whole.size() + 1));
            const std::size_t b = next(static_cast<std::uint32_t>(whole.size() + 1));
            ASSERT_EQ(fast.ValuesAt(dumps, a, b), slow.ValuesAt(walked, a, b))
                << round << " " << a << " " << b << " " << whole;
            const std::size_t v = next(static_cast<std::uint32_t>(values));
            const std::size_t w = v + next(static_cast<std::uint32_t>(values - v));
            ASSERT_EQ(fast.CharsOf(dumps, v, w), slow.CharsOf(walked, v, w))
                << round << " " << v << " " << w << " " << whole;
        }
    }
}

// A dump of many values is answered without walking it: the last value of a dump of 64
// MiB, asked first, is where arithmetic puts it.
TEST(ValueLink, LargeDumpByArithmetic) {
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    const auto bytes = TByteBlock::AdoptBytes(TBytes(kBytes, '\x5A'));
    TPieceText text;
    text.Assign({DumpPiece(bytes, kBin)});
    TLinked index(TargetGrouping(kBin), kBytes);
    const std::size_t last = (kBytes - 1) * 9;
    EXPECT_EQ(index.CharsOf(text, kBytes - 1, kBytes - 1), Chars(last, last + 8));
    EXPECT_EQ(index.ValuesAt(text, 0, text.Size()), Values({0, kBytes - 1}));
    EXPECT_EQ(index.ValuesAt(text, last + 4, last + 4), Values({kBytes - 1, kBytes - 1}));
}

// What a conversion writes lazily is crossed from mark to mark of the conversion: every
// answer in its targets equals the one for the same characters stored.
TEST(ValueLink, ConvertedTargetsAnswerAsTheirCharactersDo) {
    std::string source;
    std::uint32_t state = 5;
    while (source.size() < 200000) {
        state = state * 1103515245U + 12345U;
        const std::uint32_t r = (state >> 8) % 20;
        source += r < 16 ? "01"[r % 2] : r < 19 ? ' ' : '\n';
    }
    TPieceText text;
    text.Assign({StoredPiece(TByteBlock::Adopt(std::string(source)))});
    const TPieceConversion r = ConvertToPieces(kBin, text, {}, 1);
    ASSERT_EQ(r.stop, TConversionStop::Completed);
    for (const auto& [pieces, base] : {std::pair{&r.first, kHex}, std::pair{&r.second, kDec}}) {
        TPieceText lazy;
        lazy.Assign(*pieces);
        ASSERT_EQ(lazy.AllPieces()[0].kind, TPieceKind::Converted);
        const TPieceText stored = Split(lazy.Range(0, lazy.Size()));
        TLinked fast(TargetGrouping(base), r.values);
        TLinked slow(TargetGrouping(base), r.values);
        // Far first, so that the steps carry the map across the text.
        for (std::size_t k = 0; k < 60; ++k) {
            const std::size_t v = r.values - 1 - (k * 7919) % r.values;
            ASSERT_EQ(fast.CharsOf(lazy, v, v), slow.CharsOf(stored, v, v)) << v;
            const std::size_t p = lazy.Size() - 1 - (k * 104729) % lazy.Size();
            ASSERT_EQ(fast.ValuesAt(lazy, p, p), slow.ValuesAt(stored, p, p)) << p;
        }
        EXPECT_EQ(fast.ValuesAt(lazy, 0, lazy.Size()), Values({0, r.values - 1}));
    }
}

} // namespace
} // namespace quorvel
