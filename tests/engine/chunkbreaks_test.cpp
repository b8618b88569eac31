// The line breaks of a file shown from disk, kept as counts per chunk, against the full
// list of the same bytes in memory; a file that changed after its breaks were counted;
// and texts of pieces over such a file, edited, against the same texts in memory.
#include "engine/ConvertedText.h"
#include "engine/FileBytes.h"
#include "engine/ImportEngine.h"
#include "engine/LineBreaks.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"
#include "engine/ValueMap.h"

#include "ModelEdits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace quorvel {
namespace {

constexpr std::size_t kChunk = TChunkBreaks::kLeastChunk;

// Characters drawn from `chars` at random.
std::string Drawn(std::size_t n, std::string_view chars, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(n, '0');
    for (char& c : text) {
        c = chars[random() % chars.size()];
    }
    return text;
}

TChunkBreaks::TReader ReaderOf(const std::string& bytes) {
    return [&bytes](std::size_t from, std::size_t count, char* out) {
        std::memcpy(out, bytes.data() + from, count);
        return true;
    };
}

// Counted in runs of random lengths (from 1 character), as a file is streamed.
TChunkBreaks Counted(const std::string& bytes, unsigned seed) {
    std::mt19937 random(seed);
    TChunkBreaks chunked(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + random() % 100'000);
        chunked.ListRun(bytes.data() + at, n);
        at += n;
    }
    return chunked;
}

// The ranges asked of a list: at and around the chunks' edges, and at random.
std::vector<std::pair<std::size_t, std::size_t>> Ranges(std::size_t size, unsigned seed,
                                                        std::size_t count = 300) {
    std::vector<std::size_t> places{0, 1, size - 1, size};
    for (std::size_t edge = kChunk; edge < size; edge += kChunk) {
        for (const std::size_t p : {edge - 2, edge - 1, edge, edge + 1, edge + 2}) {
            places.push_back(std::min(p, size));
        }
    }
    std::mt19937 random(seed);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t a = i % 2 == 0 ? places[random() % places.size()] : random() % (size + 1);
        std::size_t b = i % 3 == 0 ? places[random() % places.size()] : random() % (size + 1);
        if (a == b) {
            continue;
        }
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    return ranges;
}

TEST(ChunkBreaks, AnswerAsTheFullList) {
    const std::size_t n = 5 * kChunk + 777;
    struct TCase {
        const char* name;
        std::string bytes;
    };
    std::vector<TCase> cases;
    cases.push_back({"number text", Drawn(n, "0123456789ABCDEF      \r\n", 1)});
    cases.push_back({"sparse breaks", Drawn(n, std::string(200, '7') + "\r\n", 2)});
    cases.push_back({"only breaks", Drawn(n, "\r\n", 3)});
    cases.push_back({"only LFs", std::string(n, '\n')});
    cases.push_back({"only CRs", std::string(n, '\r')});
    {
        // CR LF across every chunk edge, a lone CR ending one chunk before an LF-less
        // next, an LF starting a chunk after no CR, a chunk with no break, and a CR at
        // the end.
        std::string bytes = Drawn(n, "0123456789ABCDEF  \r\n\n", 4);
        bytes[kChunk - 1] = '\r';
        bytes[kChunk] = '\n';
        bytes[2 * kChunk - 1] = '\r';
        bytes[2 * kChunk] = 'A';
        bytes[3 * kChunk - 1] = 'B';
        bytes[3 * kChunk] = '\n';
        std::fill(bytes.begin() + 3 * kChunk + 1, bytes.begin() + 4 * kChunk + 5, '5');
        bytes.back() = '\r';
        cases.push_back({"edges", std::move(bytes)});
    }
    cases.push_back({"one chunk, CR at the end", Drawn(1000, "01\r\n", 5) + "\r"});
    cases.push_back({"one character", "\r"});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& bytes = c.bytes;
        TBreakList full;
        full.ListBytes(bytes.data(), bytes.size(), false);
        const TChunkBreaks chunked = Counted(bytes, 7);
        ASSERT_EQ(chunked.Listed(), bytes.size());
        const auto read = ReaderOf(bytes);
        for (const auto& [from, to] : Ranges(bytes.size(), 9)) {
            const TLineSum expected = full.In(from, to);
            ASSERT_EQ(chunked.In(from, to, read), expected) << from << ", " << to;
            // Every break, the first ones, the last ones and the CR at the end.
            const std::size_t breaks = expected.breaks;
            for (std::size_t k = 0; k < breaks; k += std::max<std::size_t>(1, breaks / 7)) {
                const TBreakPlace a = chunked.BreakAt(from, to, k, read);
                const TBreakPlace b = full.BreakAt(from, to, k);
                ASSERT_EQ(a.last, b.last) << from << ", " << to << ": " << k;
                ASSERT_EQ(a.crlf, b.crlf) << from << ", " << to << ": " << k;
            }
            if (breaks > 0) {
                const TBreakPlace a = chunked.BreakAt(from, to, breaks - 1, read);
                const TBreakPlace b = full.BreakAt(from, to, breaks - 1);
                ASSERT_EQ(a.last, b.last) << from << ", " << to;
                ASSERT_EQ(a.crlf, b.crlf) << from << ", " << to;
            }
        }
    }
}

TEST(ChunkBreaks, ChunksGrowWithTheSizeAndStayFew) {
    const std::size_t giB = std::size_t{1} << 30;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1000}, giB, 32 * giB, 100 * giB, std::size_t{1} << 44}) {
        SCOPED_TRACE(size);
        const std::size_t chunk = TChunkBreaks::ChunkFor(size);
        EXPECT_GE(chunk, TChunkBreaks::kLeastChunk);
        EXPECT_LE((size + chunk - 1) / chunk, TChunkBreaks::kMostChunks);
        EXPECT_TRUE(chunk == TChunkBreaks::kLeastChunk ||
                    (size + chunk / 2 - 1) / (chunk / 2) > TChunkBreaks::kMostChunks);
    }
}

// Chunks that can no longer be read (the file changed): every answer stays within the
// counts and the range, and the stretches side by side still add up.
TEST(ChunkBreaks, ChunksThatCannotBeReadStayWithinTheCounts) {
    const std::string bytes = Drawn(4 * kChunk + 300, "0123456789ABCDEF   \r\n\n\r", 11);
    const TChunkBreaks chunked = Counted(bytes, 12);
    TBreakList full;
    full.ListBytes(bytes.data(), bytes.size(), false);
    const auto readable = ReaderOf(bytes);
    struct TCase {
        const char* name;
        TChunkBreaks::TReader read;
    };
    const TCase cases[] = {
        {"nothing read", [](std::size_t, std::size_t, char*) { return false; }},
        {"the second chunk lost",
         [&](std::size_t from, std::size_t count, char* out) {
             if (from < 2 * kChunk && from + count > kChunk) {
                 return false;
             }
             return readable(from, count, out);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole chunks keep their counts.
        for (std::size_t edge = 0; edge + kChunk <= bytes.size(); edge += kChunk) {
            const TLineSum whole = chunked.In(edge, edge + kChunk, c.read);
            const TLineSum expected = full.In(edge, edge + kChunk);
            EXPECT_EQ(whole.breaks, expected.breaks) << edge;
            EXPECT_EQ(whole.crlf, expected.crlf) << edge;
        }
        for (const auto& [from, to] : Ranges(bytes.size(), 13, 80)) {
            const TLineSum sum = chunked.In(from, to, c.read);
            ASSERT_LE(sum.crlf, sum.breaks);
            ASSERT_LE(sum.breaks, to - from + 1);
            for (std::size_t k = 0; k <= sum.breaks;
                 k += std::max<std::size_t>(1, sum.breaks / 5)) {
                const TBreakPlace place = chunked.BreakAt(from, to, k, c.read);
                ASSERT_GE(place.last, from);
                ASSERT_LT(place.last, to);
                ASSERT_LE(place.crlf, sum.crlf + 1);
            }
            const std::size_t mid = from + (to - from) / 2;
            if (mid > from) {
                EXPECT_EQ(
                    JoinLines(chunked.In(from, mid, c.read), chunked.In(mid, to, c.read)).breaks,
                    sum.breaks)
                    << from << ", " << mid << ", " << to;
            }
        }
    }
}

// The checkpoints a conversion keeps over a stretch longer than kMostCheckpoints of them
// apart (a text shown from disk): no more than that many, evenly spread from the start,
// so that a walk from the one before any place is as long everywhere.
TEST(ChunkBreaks, CheckpointsOfALongStretchStayFew) {
    constexpr std::size_t kSpacing = TConvertedText::kSpacing;
    constexpr std::size_t kMost = TConvertedText::kMostCheckpoints;
    for (const std::size_t passes : {kMost / 2, kMost, 3 * kMost + 5}) {
        SCOPED_TRACE(passes);
        TConvertedText::TCheckpoints checkpoints;
        TConversionWalk walk(TBaseKind::bkDec);
        TCountingOut count;
        for (std::size_t i = 0; i < passes; ++i) {
            checkpoints.Pass(i * kSpacing, count, walk);
            count.values += 1; // one value of three digits a spacing
            count.separators += kSpacing - 3;
        }
        TConvertedText text(TBaseKind::bkDec, TPieceText(), walk, false);
        text.Adopt(std::move(checkpoints), walk, count);
        // The marks that remain, by the values before them.
        std::vector<std::size_t> marks;
        for (std::size_t v = 0; v < passes; v += std::max<std::size_t>(1, passes / 4096)) {
            marks.push_back(text.MarkBeforeValue(TBaseKind::bkHex, v).values);
            ASSERT_LE(marks.back(), v);
        }
        std::size_t apart = 1;
        while (passes > kMost * apart) {
            apart *= 2;
        }
        for (std::size_t i = 0; i < marks.size(); ++i) {
            ASSERT_EQ(marks[i] % apart, 0U) << i;
            const std::size_t v = i * std::max<std::size_t>(1, passes / 4096);
            ASSERT_LT(v - marks[i], apart) << i;
        }
        EXPECT_LE(text.MemoryBytes(), sizeof(TConvertedText) + kMost * (3 * sizeof(std::size_t) +
                                                                        sizeof(TConversionWalk)));
    }
}

class ChunkBreaksFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "chunkbreaks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(std::string_view bytes) const {
        const std::string path = (dir_ / "text.txt").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path dir_;
};

TPieceText LinedText(TPieceList pieces) {
    TPieceText text;
    text.KeepLines();
    text.Assign(std::move(pieces));
    return text;
}

// Lines of hex values as an export writes them, with CR LF and lone CRs among them.
std::string HexLines(std::size_t size, std::mt19937& random) {
    std::string bytes;
    while (bytes.size() < size) {
        for (int v = 0; v < 16; ++v) {
            bytes += "0123456789ABCDEF"[random() % 16];
            bytes += "0123456789ABCDEF"[random() % 16];
            bytes += v < 15 ? " " : "";
        }
        bytes += random() % 3 == 0 ? "\r\n" : random() % 5 == 0 ? "\r" : "\n";
    }
    return bytes;
}

// The same line questions of two texts.
void ExpectSameLines(const TPieceText& a, const TPieceText& b, std::mt19937& random) {
    ASSERT_EQ(a.LineCount(), b.LineCount());
    for (std::size_t line = 0; line < b.LineCount(); line += 1 + random() % 300) {
        ASSERT_EQ(a.LineStart(line), b.LineStart(line)) << line;
        ASSERT_EQ(a.CrLfBefore(line), b.CrLfBefore(line)) << line;
    }
    for (int i = 0; i < 20; ++i) {
        const std::size_t pos = random() % (b.Size() + 1);
        ASSERT_EQ(a.LineOf(pos), b.LineOf(pos)) << pos;
        ASSERT_EQ(a.CrLfUpTo(pos), b.CrLfUpTo(pos)) << pos;
    }
}

// The targets of a conversion of a text over a file (their breaks counted by chunks),
// edited, against those of the same text in memory.
TEST_F(ChunkBreaksFileTest, TargetsOfATextOverAFileAsInMemory) {
    std::mt19937 random(31);
    const std::string bytes = HexLines(5 * kChunk, random);
    const auto file = TFileBytes::Open(Write(bytes));
    const TPieceText onDisk = LinedText(FromDiskPieces(file, TBaseKind::bkHex, true));
    const TPieceText inMemory = LinedText({StoredPiece(TByteBlock::Adopt(std::string(bytes)))});
    // Made when read, as a long stretch is, for both.
    TPieceConversion fromDisk = ConvertToPieces(TBaseKind::bkHex, onDisk, {}, 1000);
    TPieceConversion fromMemory = ConvertToPieces(TBaseKind::bkHex, inMemory, {}, 1000);
    ASSERT_EQ(fromDisk.stop, TConversionStop::Completed);
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        TPieceText a = LinedText(second ? fromDisk.second : fromDisk.first);
        TPieceText b = LinedText(second ? fromMemory.second : fromMemory.first);
        TAddedText added;
        for (int edit = 0; edit < 6; ++edit) {
            SCOPED_TRACE(edit);
            ExpectSameLines(a, b, random);
            const std::size_t pos = random() % (b.Size() + 1);
            const std::size_t removed = std::min<std::size_t>(random() % 3000, b.Size() - pos);
            const std::string inserted = std::string("\n\r\n12 34\r").substr(random() % 4);
            const TPieceList pieces = added.Add(inserted);
            a.Replace(pos, removed, pieces);
            b.Replace(pos, removed, pieces);
        }
        EXPECT_EQ(a.Range(0, a.Size()), b.Range(0, b.Size()));
    }
}

// A stored piece over a file, edited, against the same bytes in memory edited alike.
TEST_F(ChunkBreaksFileTest, EditedTextOverAFileAsInMemory) {
    std::mt19937 random(21);
    const std::string bytes = HexLines(6 * kChunk, random);
    const auto file = TFileBytes::Open(Write(bytes));
    TPieceText onDisk = LinedText(FromDiskPieces(file, TBaseKind::bkHex, true));
    TPieceText inMemory = LinedText({StoredPiece(TByteBlock::Adopt(std::string(bytes)))});
    std::string model = bytes;
    TAddedText added;
    TAddedText addedInMemory;
    const TValueGrouping grouping{2, false};
    for (int edit = 0; edit <= 40; ++edit) {
        SCOPED_TRACE(edit);
        ASSERT_EQ(onDisk.LineCount(), inMemory.LineCount());
        for (std::size_t line = 0; line < inMemory.LineCount(); line += 1 + random() % 300) {
            ASSERT_EQ(onDisk.LineStart(line), inMemory.LineStart(line)) << line;
            ASSERT_EQ(onDisk.CrLfBefore(line), inMemory.CrLfBefore(line)) << line;
        }
        for (int i = 0; i < 20; ++i) {
            const std::size_t pos = random() % (model.size() + 1);
            ASSERT_EQ(onDisk.LineOf(pos), inMemory.LineOf(pos)) << pos;
            ASSERT_EQ(onDisk.CrLfUpTo(pos), inMemory.CrLfUpTo(pos)) << pos;
            const std::size_t value = random() % (model.size() / 3 + 1);
            ASSERT_EQ(onDisk.ValueStart(grouping, value), inMemory.ValueStart(grouping, value))
                << value;
        }
        // The same edit of both.
        const std::size_t pos = random() % (model.size() + 1);
        const std::size_t removed = std::min<std::size_t>(random() % 3000, model.size() - pos);
        const std::string inserted = std::string("\n\r\nAB CD\r").substr(random() % 4);
        onDisk.Replace(pos, removed, added.Add(inserted));
        inMemory.Replace(pos, removed, addedInMemory.Add(inserted));
        model.replace(pos, removed, inserted);
        ASSERT_EQ(onDisk.Size(), model.size());
    }
    EXPECT_EQ(onDisk.Range(0, model.size()), model);
}

// A file that shrinks after its breaks were counted: every line question is answered
// within the text, and none fails.
TEST_F(ChunkBreaksFileTest, AChangedFileIsAnsweredWithinTheText) {
    // Of more blocks of the cache than the first and the last, which the text's sums read.
    std::string bytes;
    while (bytes.size() < 5 * TFileBytes::kBlockSize) {
        bytes += "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n";
    }
    const std::string path = Write(bytes);
    const auto file = TFileBytes::Open(path);
    const TPieceText text = LinedText(FromDiskPieces(file, TBaseKind::bkHex, true));
    const std::size_t lines = text.LineCount();
    ASSERT_EQ(lines, bytes.size() / 49 + 1);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kChunk / 2)), 0);
    for (std::size_t line = 0; line < lines; line += 101) {
        const std::size_t start = text.LineStart(line);
        ASSERT_LE(start, text.Size()) << line;
        ASSERT_LE(text.CrLfBefore(line), line) << line;
        ASSERT_LT(text.LineOf(std::min(start, text.Size())), lines) << line;
    }
    EXPECT_EQ(file->State(), TFileBytes::TState::Changed);
}

} // namespace
} // namespace quorvel
