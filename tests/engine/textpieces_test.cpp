// Text held as pieces: the dump a piece makes of its bytes, reading by position, by
// range and run by run, edits against a plain string, and the conversions fed piece by
// piece.
#include "ModelEdits.h"
#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ConvertedText.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr TBaseKind kBases[] = {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin};

// The number text of one value, written the plain way.
std::string Digits(unsigned char value, TBaseKind base) {
    char buffer[9] = {};
    switch (base) {
    case TBaseKind::bkHex:
        std::snprintf(buffer, sizeof buffer, "%02X", value);
        break;
    case TBaseKind::bkDec:
        std::snprintf(buffer, sizeof buffer, "%03u", value);
        break;
    case TBaseKind::bkBin:
        for (int b = 0; b < 8; ++b) {
            buffer[b] = ((value >> (7 - b)) & 1) != 0 ? '1' : '0';
        }
        break;
    }
    return buffer;
}

std::string PlainDump(const std::string& bytes, TBaseKind base) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += Digits(static_cast<unsigned char>(bytes[i]), base);
    }
    return out;
}

std::string AllValues() {
    std::string bytes;
    for (int v = 0; v < 256; ++v) {
        bytes += static_cast<char>(v);
    }
    return bytes;
}

std::string ReadBySpans(const TPieceText& text, std::size_t pos, std::size_t length) {
    std::string out;
    auto add = [&out](std::string_view run) {
        out += run;
        return true;
    };
    text.ForEachSpan(pos, length, add);
    return out;
}

TPieceText Of(TPieceList pieces) {
    TPieceText text;
    text.Assign(std::move(pieces));
    return text;
}

// The dump of all 256 values, in every base, read whole, by character, and in every
// window that starts or ends in each kind of place of a value.
// The first CR or LF of texts of every length around the 16- and 64-byte steps, at
// every place.
TEST(TextPieces, FirstLineBreakFoundAnywhere) {
    std::mt19937 random(5);
    for (std::size_t length = 0; length < 200; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string text(length, 'x');
            for (char& c : text) {
                const auto r = random() % 40;
                c = r == 0 ? '\r' : r == 1 ? '\n' : r < 20 ? static_cast<char>(random()) : '4';
            }
            const std::size_t expected = text.find_first_of("\r\n");
            const char* first = FindLineBreak(text.data(), text.data() + length);
            ASSERT_EQ(static_cast<std::size_t>(first - text.data()),
                      expected == std::string::npos ? length : expected)
                << length;
        }
    }
}

TEST(TextPieces, DumpOfEveryValue) {
    const auto block = TByteBlock::Adopt(AllValues());
    for (const TBaseKind base : kBases) {
        SCOPED_TRACE(static_cast<int>(base));
        const std::string expected = PlainDump(AllValues(), base);
        const TPieceText text = Of({DumpPiece(block, base)});
        ASSERT_EQ(text.Size(), expected.size());
        EXPECT_EQ(text.Range(0, text.Size()), expected);
        EXPECT_EQ(ReadBySpans(text, 0, text.Size()), expected);
        for (std::size_t pos = 0; pos < expected.size(); pos += 7) {
            EXPECT_EQ(text.At(pos), expected[pos]) << pos;
        }
        for (std::size_t first = 0; first < 40; ++first) {
            for (std::size_t count = 0; first + count <= 40; ++count) {
                ASSERT_EQ(text.Range(first, count), expected.substr(first, count))
                    << first << "+" << count;
            }
        }
    }
}

// A dump longer than the buffer runs are made in comes in several runs that join up.
TEST(TextPieces, LongDumpInRuns) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += static_cast<char>(i * 37 % 251);
    }
    const TPieceText text =
        Of({DumpPiece(TByteBlock::Adopt(std::string(bytes)), TBaseKind::bkBin)});
    const std::string expected = PlainDump(bytes, TBaseKind::bkBin);
    int runs = 0;
    std::string read;
    auto add = [&](std::string_view run) {
        ++runs;
        read += run;
        return true;
    };
    text.ForEachSpan(5, text.Size() - 9, add);
    EXPECT_EQ(read, expected.substr(5, expected.size() - 9));
    EXPECT_GT(runs, 1);
}

// Random edits of a text of stored and dump pieces, against a plain string: reading
// after each, and the pieces of a range put back where they were taken.
TEST(TextPieces, EditsAgainstAString) {
    std::mt19937 random(3);
    const auto bytes = TByteBlock::Adopt(AllValues());
    TPieceText text =
        Of({StoredPiece(TByteBlock::Adopt("head\r\n")), DumpPiece(bytes, TBaseKind::bkHex),
            StoredPiece(TByteBlock::Adopt(" mid ")), DumpPiece(bytes, TBaseKind::bkDec)});
    std::string model = "head\r\n" + PlainDump(AllValues(), TBaseKind::bkHex) + " mid " +
                        PlainDump(AllValues(), TBaseKind::bkDec);
    TAddedText added;
    ASSERT_EQ(text.Range(0, text.Size()), model);
    for (int round = 0; round < 20000; ++round) {
        test::EditBoth(text, model, added, random, 40, round % 3 == 0, [&] {
            return std::string(random() % 5, static_cast<char>('a' + round % 26));
        });
        ASSERT_EQ(text.Size(), model.size());
        if (round % 100 == 0) {
            ASSERT_EQ(text.Range(0, text.Size()), model) << round;
            ASSERT_EQ(ReadBySpans(text, 0, text.Size()), model) << round;
        }
    }
    EXPECT_EQ(ReadBySpans(text, 0, text.Size()), model);
}

// Pieces that continue each other are one: typing on grows a piece instead of adding
// one per key.
TEST(TextPieces, TypingOnJoinsPieces) {
    TPieceText text = Of({StoredPiece(TByteBlock::Adopt("ab"))});
    TAddedText added;
    for (std::size_t i = 0; i < 50; ++i) {
        text.Replace(1 + i, 0, added.Add(std::string_view("x")));
    }
    EXPECT_EQ(text.PieceCount(), 3U);
    EXPECT_EQ(text.Range(0, 4), "axxx");
}

TConversionResult WholeConversion(TBaseKind from, const std::string& whole) {
    return from == TBaseKind::bkHex   ? ConvertHexText(whole)
           : from == TBaseKind::bkDec ? ConvertDecText(whole)
                                      : ConvertBinText(whole);
}

std::string Joined(const TPieceList& pieces) {
    const TPieceText text = Of(pieces);
    return text.Range(0, text.Size());
}

// The conversions fed a text in pieces, stored and dump, give what the whole-text
// conversion gives for the same characters, a stop included.
TEST(TextPieces, ConversionOfPieces) {
    const auto bytes = TByteBlock::Adopt(AllValues());
    struct Case {
        TBaseKind from;
        TPieceList pieces;
    };
    const Case cases[] = {
        {TBaseKind::bkHex,
         {StoredPiece(TByteBlock::Adopt("A")), DumpPiece(bytes, TBaseKind::bkHex),
          StoredPiece(TByteBlock::Adopt("\r\nF"))}},
        {TBaseKind::bkDec,
         {DumpPiece(bytes, TBaseKind::bkDec), StoredPiece(TByteBlock::Adopt(" 7 8"))}},
        {TBaseKind::bkBin,
         {StoredPiece(TByteBlock::Adopt("1")), DumpPiece(bytes, TBaseKind::bkBin)}},
        {TBaseKind::bkHex,
         {DumpPiece(bytes, TBaseKind::bkHex), StoredPiece(TByteBlock::Adopt(" G"))}},
    };
    for (const Case& c : cases) {
        const TPieceText text = Of(c.pieces);
        const std::string whole = text.Range(0, text.Size());
        const TConversionResult expected = c.from == TBaseKind::bkHex   ? ConvertHexText(whole)
                                           : c.from == TBaseKind::bkDec ? ConvertDecText(whole)
                                                                        : ConvertBinText(whole);
        const TPieceConversion got = ConvertToPieces(c.from, text);
        EXPECT_EQ(Joined(got.first), expected.first);
        EXPECT_EQ(Joined(got.second), expected.second);
        EXPECT_EQ(got.stop, expected.stop);
        EXPECT_EQ(got.errorStart, expected.errorStart);
        EXPECT_EQ(got.values, expected.values);
    }
}

// Converted into pieces, random texts of dumps cut anywhere (now and then a dump with a
// few characters left out) and typed runs of digits, separators and now and then a bad
// character give exactly the whole-text conversion: texts, stop, its place and the count
// of values.
TEST(TextPieces, ConversionIntoPiecesMatchesTheWholeText) {
    std::mt19937 random(7);
    const auto bytes = TByteBlock::Adopt(AllValues());
    const char typed[] = "0123456789ABCDEFabcdef01  \r\n\r";
    for (int round = 0; round < 20000; ++round) {
        const TBaseKind from = kBases[round % 3];
        TPieceList pieces;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < count; ++k) {
            const TPiece* last = pieces.empty() ? nullptr : &pieces.back();
            if (last != nullptr && last->kind == TPieceKind::Dump && random() % 3 == 0) {
                // The same dump on, a few characters left out, as deleting them leaves it.
                const std::size_t length = DumpLength(bytes->Size(), last->base);
                const std::size_t a = last->start + last->length + 1 + random() % 9;
                if (a < length) {
                    const std::size_t b = a + 1 + random() % (length - a);
                    pieces.push_back({bytes, a, b - a, TPieceKind::Dump, last->base});
                }
            } else if (random() % 2 == 0) {
                const TBaseKind base = random() % 4 == 0 ? kBases[random() % 3] : from;
                const std::size_t length = DumpLength(bytes->Size(), base);
                const std::size_t a = random() % length;
                const std::size_t b = a + 1 + random() % (length - a);
                pieces.push_back({bytes, a, b - a, TPieceKind::Dump, base});
            } else {
                std::string run;
                const std::size_t n = 1 + random() % 12;
                for (std::size_t c = 0; c < n; ++c) {
                    run += random() % 200 == 0 ? 'x' : typed[random() % (sizeof typed - 1)];
                }
                pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(run))));
            }
        }
        const TPieceText text = Of(pieces);
        const std::string whole = text.Range(0, text.Size());
        const TConversionResult expected = WholeConversion(from, whole);
        // Every third round, stretches of more than a few characters are made lazily.
        const std::size_t lazy =
            round % 3 == 0 ? static_cast<std::size_t>(1 + round % 11) : kLazyStretch;
        const TPieceConversion got = ConvertToPieces(from, text, {}, lazy);
        ASSERT_EQ(Joined(got.first), expected.first) << round << " " << whole;
        ASSERT_EQ(Joined(got.second), expected.second) << round << " " << whole;
        ASSERT_EQ(got.stop, expected.stop) << round;
        ASSERT_EQ(got.errorStart, expected.errorStart) << round;
        ASSERT_EQ(got.errorLength, expected.errorLength) << round;
        ASSERT_EQ(got.values, expected.values) << round;
        ASSERT_FALSE(got.cancelled);
    }
}

// A dump of whole values in the source's base is handed on as the dumps of the same
// bytes: no character is made, whatever its size.
TEST(TextPieces, WholeValuesOfADumpAreHandedOn) {
    const auto bytes = TByteBlock::AdoptBytes(TBytes(1 << 20, '\x4D'));
    for (const TBaseKind from : kBases) {
        const TPieceText text = Of({DumpPiece(bytes, from), StoredPiece(TByteBlock::Adopt(" 1"))});
        const TPieceConversion got = ConvertToPieces(from, text);
        ASSERT_EQ(got.first.size(), 2U);
        EXPECT_EQ(got.first[0].kind, TPieceKind::Dump);
        EXPECT_EQ(got.first[0].block, bytes);
        EXPECT_EQ(got.first[0].base, BaseInfo(from).firstTarget);
        EXPECT_EQ(got.second[0].base, BaseInfo(from).secondTarget);
        EXPECT_EQ(got.values, (from == TBaseKind::bkHex ? 0U : 1U) + (1U << 20));
    }
}

// A digit typed before a dump still gives exact targets, without writing them out: a
// decimal or binary group ends at the dump's first space and the rest is handed on; a
// waiting hex digit pairs with each next value's high digit, and the targets are the
// dumps of those shifted bytes.
TEST(TextPieces, DigitBeforeADumpKeepsTheTargetsDumps) {
    const auto bytes = TByteBlock::Adopt(AllValues() + AllValues());
    for (const TBaseKind from : kBases) {
        for (const char* before : {"1", "1 ", "10", "\r\n1"}) {
            const TPiece dump = DumpPiece(bytes, from);
            // Whole, and cut so that it starts at a space and ends after one.
            const std::size_t w = DigitCount(from);
            const TPiece cut{bytes, w, (bytes->Size() - 1) * (w + 1) - w, TPieceKind::Dump, from};
            for (const TPiece& piece : {dump, cut}) {
                const TPieceText text = Of({StoredPiece(TByteBlock::Adopt(before)), piece,
                                            StoredPiece(TByteBlock::Adopt(std::string(" 1")))});
                const std::string whole = text.Range(0, text.Size());
                const TConversionResult expected = WholeConversion(from, whole);
                const TPieceConversion got = ConvertToPieces(from, text);
                ASSERT_EQ(Joined(got.first), expected.first) << whole;
                ASSERT_EQ(Joined(got.second), expected.second) << whole;
                ASSERT_EQ(got.values, expected.values) << whole;
                std::size_t made = 0;
                for (const TPiece& p : got.first) {
                    made += p.kind == TPieceKind::Stored ? p.length : 0;
                }
                EXPECT_LT(made, 16U) << whole; // only the edges are written
            }
        }
    }
}

// Edits that cut a dump within a value and so shift every later value: a digit deleted
// first or further on, a digit typed within it, a piece that starts or ends at each
// character of a value, several such cuts. The targets are exact and still the dumps
// of bytes: only the few characters at each cut are walked and written.
TEST(TextPieces, CutsWithinValuesKeepTheTargetsDumps) {
    const auto bytes = TByteBlock::Adopt(AllValues() + AllValues());
    const auto typed = TByteBlock::Adopt("1");
    for (const TBaseKind from : kBases) {
        const std::size_t stride = DigitCount(from) + 1;
        const std::size_t length = DumpLength(bytes->Size(), from);
        auto dump = [&](std::size_t a, std::size_t b) {
            return TPiece{bytes, a, b - a, TPieceKind::Dump, from};
        };
        // Pieces without the characters at `deleted` (in order).
        auto without = [&](std::vector<std::size_t> deleted) {
            TPieceList pieces;
            std::size_t at = 0;
            for (const std::size_t d : deleted) {
                if (d > at) {
                    pieces.push_back(dump(at, d));
                }
                at = d + 1;
            }
            pieces.push_back(dump(at, length));
            return pieces;
        };
        for (std::size_t offset = 0; offset < stride; ++offset) {
            const std::size_t mid = 200 * stride + offset;
            struct Shape {
                const char* name;
                TPieceList pieces;
                std::size_t cuts;
            };
            const Shape shapes[] = {
                {"a character of the first value deleted", without({offset}), 1},
                {"one character deleted", without({mid}), 1},
                {"a digit typed", {dump(0, mid), StoredPiece(typed), dump(mid, length)}, 1},
                {"starts there", {dump(mid, length)}, 1},
                {"ends there, then a digit", {dump(0, mid), StoredPiece(typed)}, 1},
                {"a digit, then a cut both ends",
                 {StoredPiece(typed), dump(mid, mid + 99 * stride)},
                 2},
                {"three characters deleted",
                 without({100 * stride + offset, 250 * stride + (offset + 1) % stride,
                          400 * stride + (offset + 2) % stride}),
                 3},
            };
            for (const Shape& shape : shapes) {
                const TPieceText text = Of(shape.pieces);
                const std::string whole = text.Range(0, text.Size());
                SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(offset) + " from " +
                             std::to_string(static_cast<int>(from)));
                const TConversionResult expected = WholeConversion(from, whole);
                const TPieceConversion got = ConvertToPieces(from, text);
                ASSERT_EQ(Joined(got.first), expected.first);
                ASSERT_EQ(Joined(got.second), expected.second);
                EXPECT_EQ(got.values, expected.values);
                EXPECT_EQ(got.stop, expected.stop);
                EXPECT_EQ(got.errorStart, expected.errorStart);
                if (expected.stop != TConversionStop::Completed) {
                    continue;
                }
                for (const TPieceList* target : {&got.first, &got.second}) {
                    std::size_t made = 0;
                    for (const TPiece& p : *target) {
                        made += p.kind == TPieceKind::Dump ? 0 : p.length;
                    }
                    EXPECT_LE(made, 20 * shape.cuts); // the values at the cuts, and spaces
                }
            }
        }
    }
}

// A long walked text's targets are made when read: any window of them, at every kind
// of place and across the walk's checkpoints, equals the written-out conversion, a
// stop included, in every base; and so do its line breaks when only they are asked for.
TEST(TextPieces, LazyTargetsReadAnywhere) {
    std::mt19937 random(11);
    const char* const digits[] = {"0123456789ABCDEFabcdef", "0123456789", "01"};
    for (const TBaseKind from : kBases) {
        const std::string alphabet = digits[static_cast<int>(from)];
        for (const bool bad : {false, true}) {
            std::string source;
            while (source.size() < 150000) {
                const auto r = random() % 20;
                source += r < 14   ? alphabet[random() % alphabet.size()]
                          : r < 18 ? ' '
                          : r < 19 ? '\r'
                                   : '\n';
            }
            if (bad) {
                source[120000] = 'x';
            }
            const TPieceText text = Of({StoredPiece(TByteBlock::Adopt(std::string(source)))});
            const TConversionResult expected = WholeConversion(from, source);
            const TPieceConversion got = ConvertToPieces(from, text, {}, 1);
            ASSERT_EQ(got.first.size(), 1U);
            ASSERT_EQ(got.first[0].kind, TPieceKind::Converted);
            EXPECT_EQ(got.stop, expected.stop);
            EXPECT_EQ(got.errorStart, expected.errorStart);
            EXPECT_EQ(got.values, expected.values);
            for (const auto& [pieces, want] : {std::pair{&got.first, &expected.first},
                                               std::pair{&got.second, &expected.second}}) {
                const TPieceText target = Of(*pieces);
                ASSERT_EQ(target.Size(), want->size());
                EXPECT_EQ(ReadBySpans(target, 0, target.Size()), *want);
                for (int i = 0; i < 300; ++i) {
                    const std::size_t a = random() % want->size();
                    const std::size_t n = std::min<std::size_t>(random() % 40000, want->size() - a);
                    ASSERT_EQ(target.Range(a, n), want->substr(a, n)) << a << " " << n;
                    ASSERT_EQ(target.At(a), (*want)[a]) << a;
                    // Read for its line breaks only: each break where it stands, in
                    // order.
                    std::string breaks(n, '.');
                    std::size_t next = a;
                    (*pieces)[0].block->Converted()->ForEachLineBreak(
                        (*pieces)[0].base, a, n,
                        [&](std::span<const TConvertedText::TLineBreak> found) {
                            for (const TConvertedText::TLineBreak& b : found) {
                                ASSERT_GE(b.position, next);
                                ASSERT_LT(b.position + (b.lfAfter ? 1 : 0), a + n);
                                breaks[b.position - a] = b.c;
                                if (b.lfAfter) {
                                    breaks[b.position + 1 - a] = '\n';
                                }
                                next = b.position + (b.lfAfter ? 2 : 1);
                            }
                        });
                    std::string expectedBreaks = want->substr(a, n);
                    for (char& c : expectedBreaks) {
                        c = c == '\r' || c == '\n' ? c : '.';
                    }
                    ASSERT_EQ(breaks, expectedBreaks) << a << " " << n;
                }
            }
        }
    }
}

// A number text of `base` of about `size` characters: lines of 16 values, each ended by
// `lineBreak`; with `splitPairs`, one value a line has the break between its digits.
std::string NumberLines(TBaseKind base, std::size_t size, const std::string& lineBreak,
                        bool splitPairs) {
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        for (std::size_t v = 0; v < 16; ++v) {
            const std::string value = Digits(static_cast<unsigned char>(line * 16 + v * 7), base);
            if (splitPairs && v == line % 16) {
                text += value.substr(0, 1) + lineBreak + value.substr(1);
            } else {
                text += value;
            }
            text += v == 15 ? lineBreak : " ";
        }
    }
    return text;
}

// The line breaks of a lazily made target, asked for over every kind of window, stand
// where the whole text's conversion has them, in every base: breaks of every kind,
// between the two digits of a pair, and on the places where the walk kept its state.
TEST(TextPieces, LazyTargetsLineBreaksStandAsWritten) {
    constexpr std::size_t kSpacing = TConvertedText::kSpacing;
    struct BreakRow {
        const char* name;
        std::string lineBreak;
        bool splitPairs;
        bool atCheckpoints; // CR LF, CR and LF put on and around the checkpoints' places
    };
    const BreakRow rows[] = {
        {"CR LF", "\r\n", false, false},
        {"lone CR", "\r", false, false},
        {"lone LF", "\n", false, false},
        {"CR LF between the digits of a pair", "\r\n", true, false},
        {"lone LF between the digits of a pair", "\n", true, false},
        {"breaks at the checkpoints", "\r\n", false, true},
    };
    for (const TBaseKind from : kBases) {
        for (const BreakRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " from " + std::string(BaseInfo(from).name));
            std::string source =
                NumberLines(from, 3 * kSpacing + 500, row.lineBreak, row.splitPairs);
            if (row.atCheckpoints) {
                for (std::size_t k = 1; k <= 3; ++k) {
                    source[k * kSpacing - 1] = '\r';
                    source[k * kSpacing] = k == 2 ? '\r' : '\n';
                    source[k * kSpacing + 1] = k == 3 ? '\r' : source[k * kSpacing + 1];
                }
            }
            const TConversionResult expected = WholeConversion(from, source);
            const TPieceConversion got = ConvertToPieces(
                from, Of({StoredPiece(TByteBlock::Adopt(std::string(source)))}), {}, 1);
            ASSERT_EQ(got.first.size(), 1U);
            for (const auto& [pieces, want] : {std::pair{&got.first, &expected.first},
                                               std::pair{&got.second, &expected.second}}) {
                ASSERT_EQ(Joined(*pieces), *want);
                const TPiece& piece = (*pieces)[0];
                std::vector<std::size_t> places{0, want->size()};
                for (std::size_t k = 1; k <= 3; ++k) {
                    const TConvertedText::TMark mark =
                        piece.block->Converted()->MarkAtOrBefore(piece.base, k * kSpacing * 3);
                    for (const std::size_t d : {0U, 1U, 2U}) {
                        places.push_back(std::min(mark.position + d, want->size()));
                        places.push_back(mark.position >= d ? mark.position - d : 0);
                        // On, between and after a CR and what follows it.
                        const std::size_t cr = want->find('\r', mark.position + 100);
                        if (cr != std::string::npos) {
                            places.push_back(std::min(cr + d, want->size()));
                        }
                    }
                }
                for (const std::size_t a : places) {
                    for (const std::size_t b : places) {
                        if (b < a) {
                            continue;
                        }
                        std::string breaks(b - a, '.');
                        piece.block->Converted()->ForEachLineBreak(
                            piece.base, a, b - a,
                            [&](std::span<const TConvertedText::TLineBreak> found) {
                                for (const TConvertedText::TLineBreak& f : found) {
                                    ASSERT_GE(f.position, a);
                                    ASSERT_LT(f.position + (f.lfAfter ? 1 : 0), b);
                                    breaks[f.position - a] = f.c;
                                    if (f.lfAfter) {
                                        breaks[f.position + 1 - a] = '\n';
                                    }
                                }
                            });
                        std::string expectedBreaks = want->substr(a, b - a);
                        for (char& c : expectedBreaks) {
                            c = c == '\r' || c == '\n' ? c : '.';
                        }
                        ASSERT_EQ(breaks, expectedBreaks) << a << " " << b;
                    }
                }
            }
        }
    }
}

// The progress is told while a long text is walked, and a cancel ends the walk.
TEST(TextPieces, ConversionCanBeCancelled) {
    const TPieceText text = Of({StoredPiece(TByteBlock::Adopt(std::string(8 << 20, '1')))});
    int told = 0;
    const TPieceConversion got =
        ConvertToPieces(TBaseKind::bkBin, text, [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_LE(done, total);
            return ++told < 3;
        });
    EXPECT_TRUE(got.cancelled);
    EXPECT_EQ(told, 3);
}

} // namespace
} // namespace quorvel
