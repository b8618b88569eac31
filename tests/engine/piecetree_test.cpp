// The tree of a text's pieces against a plain model: a string with the same edits, its
// pieces found by a walk and its lines by a scan, after random edits of text full of
// line breaks.
#include "ModelEdits.h"
#include "engine/TextPieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// The line starts of `text` found the plain way: after each LF, and after each CR that
// no LF follows.
std::vector<std::size_t> PlainStarts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// Every answer of `text` as the model gives it, at every `step`-th position.
void Check(const TPieceText& text, const std::string& model, std::size_t step) {
    ASSERT_EQ(text.Size(), model.size());
    ASSERT_EQ(text.Range(0, text.Size()), model);
    // The pieces in order: each starts where the one before ends, and holds what Find says.
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.PieceCount(); ++i) {
        ASSERT_EQ(text.StartOf(i), at);
        ASSERT_EQ(text.Find(at), i);
        at += text.Piece(i).length;
        ASSERT_EQ(text.Find(at - 1), i);
    }
    ASSERT_EQ(at, model.size());
    ASSERT_EQ(text.Find(model.size()), text.PieceCount());
    const std::vector<std::size_t> starts = PlainStarts(model);
    ASSERT_EQ(text.LineCount(), starts.size());
    std::size_t crlf = 0;
    for (std::size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(text.LineStart(line), starts[line]) << line;
        ASSERT_EQ(text.CrLfBefore(line), crlf) << line;
        if (line + 1 < starts.size() && starts[line + 1] >= 2 &&
            model.compare(starts[line + 1] - 2, 2, "\r\n") == 0) {
            ++crlf;
        }
    }
    std::size_t line = 0;
    std::size_t pairs = 0; // wholly before pos
    for (std::size_t pos = 0; pos <= model.size(); ++pos) {
        while (line + 1 < starts.size() && starts[line + 1] <= pos) {
            ++line;
        }
        if (pos >= 2 && model.compare(pos - 2, 2, "\r\n") == 0) {
            ++pairs;
        }
        if (pos % step == 0 || pos == model.size()) {
            ASSERT_EQ(text.LineOf(pos), line) << pos;
            ASSERT_EQ(text.CrLfUpTo(pos), pairs) << pos;
        }
    }
}

// Bytes that are mostly line breaks, CR LF pairs cut anywhere.
std::string Breaks(std::mt19937& random, std::size_t length) {
    std::string s(length, 'a');
    for (char& c : s) {
        const auto r = random() % 8;
        c = r < 3 ? '\r' : r < 6 ? '\n' : 'a';
    }
    return s;
}

struct TEditRow {
    const char* name;
    std::size_t start; // characters of the first text
    std::size_t most;  // removed or inserted at a time
    int rounds;
};

const TEditRow kEditRows[] = {
    {"from nothing, typing", 0, 3, 3000},
    {"a large block cut many times", 100000, 40, 3000},
    {"large removals and pastes", 20000, 5000, 400},
};

// Random edits, moves of ranges by their pieces as undo makes them, and a copy taken
// on the way, each checked against the model.
TEST(PieceTree, EditsAgainstAModel) {
    for (const TEditRow& row : kEditRows) {
        SCOPED_TRACE(row.name);
        std::mt19937 random(11);
        std::string model = Breaks(random, row.start);
        TPieceText text;
        text.KeepLines();
        TPieceList first;
        if (!model.empty()) {
            first.push_back(StoredPiece(TByteBlock::Adopt(std::string(model))));
        }
        text.Assign(first);
        TAddedText added;
        TPieceText copy;
        std::string copied;
        for (int round = 0; round < row.rounds; ++round) {
            test::EditBoth(text, model, added, random, row.most, round % 4 == 3,
                           [&] { return Breaks(random, random() % row.most); });
            if (round == row.rounds / 2) {
                copy = text;
                copied = model;
            }
            if (round % 97 == 0) {
                Check(text, model, 7);
            }
        }
        Check(text, model, 1);
        Check(copy, copied, 1);
    }
}

// A text assigned as many pieces, breaks where they meet included, answers as the
// same text in one piece.
TEST(PieceTree, ManyPiecesAssignedAtOnce) {
    std::mt19937 random(5);
    const std::string model = Breaks(random, 30000);
    TPieceList pieces;
    for (std::size_t pos = 0; pos < model.size();) {
        const std::size_t length = std::min<std::size_t>(1 + random() % 20, model.size() - pos);
        pieces.push_back(StoredPiece(TByteBlock::Adopt(model.substr(pos, length))));
        pos += length;
    }
    TPieceText text;
    text.KeepLines();
    text.Assign(pieces);
    EXPECT_EQ(text.PieceCount(), pieces.size());
    Check(text, model, 1);
}

} // namespace
} // namespace quorvel
