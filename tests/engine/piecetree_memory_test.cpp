// Edits of a text of many pieces that run out of memory at each of their allocations in
// turn: each is applied whole or not at all. A program of its own, whose allocations
// can be made to fail.
#include "engine/TextPieces.h"
#include "tests/support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace quorvel {
namespace {

using test::TFailingAllocations;

// Text full of line breaks in pieces of a block each, so that none joins the next.
struct TManyPieces {
    std::string model;
    TPieceList pieces;
};

TManyPieces ManyPieces(std::size_t count) {
    std::mt19937 random(3);
    TManyPieces made;
    for (std::size_t i = 0; i < count; ++i) {
        std::string piece(1 + random() % 6, 'a');
        for (char& c : piece) {
            const auto r = random() % 4;
            c = r == 0 ? '\r' : r == 1 ? '\n' : 'a';
        }
        made.model += piece;
        made.pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(piece))));
    }
    return made;
}

// What the text answers of its characters, pieces and lines.
struct TAnswers {
    std::string text;
    std::size_t pieces = 0;
    std::vector<std::size_t> lineStarts;
    std::vector<std::size_t> crlf;
    bool operator==(const TAnswers&) const = default;
};

TAnswers AnswersOf(const TPieceText& text) {
    TAnswers answers{text.Range(0, text.Size()), text.PieceCount(), {}, {}};
    for (std::size_t line = 0; line < text.LineCount(); line += 7) {
        answers.lineStarts.push_back(text.LineStart(line));
        answers.crlf.push_back(text.CrLfBefore(line));
    }
    return answers;
}

struct TEditRow {
    const char* name;
    std::function<void(TPieceText&, const TPieceList&)> edit;
};

// Each edit over a text of 3,000 pieces assigned at once, whose leaves are full: one
// that stays in its leaf, one that overfills it, removals and pastes across leaves.
TEST(PieceTreeMemory, EditsOfManyPiecesFailWhole) {
    const TManyPieces many = ManyPieces(3000);
    const TPieceList paste(many.pieces.begin() + 100, many.pieces.begin() + 900);
    const TEditRow rows[] = {
        {"a piece in place of one",
         [](TPieceText& t, const TPieceList& p) { t.Replace(t.StartOf(1500), 1, {p[0]}); }},
        {"a piece inside one",
         [](TPieceText& t, const TPieceList& p) { t.Replace(t.StartOf(100) + 1, 0, {p[1]}); }},
        {"a range across leaves removed",
         [](TPieceText& t, const TPieceList&) { t.Replace(t.StartOf(200) + 1, 2000, {}); }},
        {"many pieces pasted", [](TPieceText& t, const TPieceList& p) { t.Replace(5, 3, p); }},
        {"all removed", [](TPieceText& t, const TPieceList&) { t.Replace(0, t.Size(), {}); }},
    };
    const auto make = [&] {
        TPieceText text;
        text.KeepLines();
        text.Assign(many.pieces);
        return text;
    };
    for (const TEditRow& row : rows) {
        SCOPED_TRACE(row.name);
        TPieceText expected = make();
        long allocations = 0;
        {
            const TFailingAllocations counting(-1);
            row.edit(expected, paste);
            allocations = counting.Made();
        }
        const TAnswers after = AnswersOf(expected);
        for (long failing = 0; failing <= allocations; ++failing) {
            TPieceText text = make();
            const TAnswers before = AnswersOf(text);
            bool failed = false;
            {
                const TFailingAllocations failure(failing);
                try {
                    row.edit(text, paste);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            EXPECT_EQ(AnswersOf(text), failed ? before : after) << failing;
            if (failed) {
                row.edit(text, paste);
                EXPECT_EQ(AnswersOf(text), after) << failing;
            }
        }
    }
}

} // namespace
} // namespace quorvel
