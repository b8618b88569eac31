// The text store, its line index and the document on top of them.
#include "engine/Conversion.h"
#include "engine/PieceConversion.h"
#include "tests/support/FailingAllocations.h"
#include "textview/TextDocument.h"
#include "textview/TextStore.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

using test::TFailingAllocations;

using Starts = std::vector<std::size_t>;

Starts StartsOf(const ITextStore& store) {
    Starts starts;
    for (std::size_t i = 0; i < store.LineCount(); ++i) {
        starts.push_back(store.LineStart(i));
    }
    return starts;
}

// The line starts of `text` counted the slow way.
Starts ExpectedStarts(const std::string& text) {
    Starts starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

// The whole text read run by run.
std::string Spans(const ITextStore& store) {
    std::string out;
    auto add = [&out](std::string_view run) {
        out += run;
        return true;
    };
    store.ForEachSpan(0, store.Size(), add);
    return out;
}

// Every query of the store agrees with the slow count over `text`; `step` > 1 checks
// every step-th position only.
void CheckStore(const ITextStore& store, const std::string& text, std::size_t step = 1) {
    QCOMPARE(store.Size(), text.size());
    QCOMPARE(store.Range(0, store.Size()), text);
    QCOMPARE(Spans(store), text);
    const Starts expected = ExpectedStarts(text);
    QCOMPARE(StartsOf(store), expected);
    std::size_t pairsUpTo = 0; // wholly before pos
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos >= 2 && text[pos - 2] == '\r' && text[pos - 1] == '\n') {
            ++pairsUpTo;
        }
        if (pos % step != 0) {
            continue;
        }
        const auto line = static_cast<std::size_t>(
            std::upper_bound(expected.begin(), expected.end(), pos) - expected.begin() - 1);
        QCOMPARE(store.LineOf(pos), line);
        QCOMPARE(store.CrLfUpTo(pos), pairsUpTo);
    }
    // The CR LF breaks before each line.
    std::size_t pairs = 0;
    for (std::size_t line = 0; line < expected.size(); ++line) {
        const std::size_t start = expected[line];
        if (start >= 2 && text[start - 2] == '\r' && text[start - 1] == '\n') {
            ++pairs;
        }
        QCOMPARE(store.CrLfBefore(line), pairs);
    }
}

const char* const kLayouts[] = {"one piece", "small pieces"};

// Writes `text` into `store`, as one piece or as pieces of one to three bytes, each
// in a block of its own, so that breaks fall on every kind of piece boundary.
void Write(ITextStore& store, const std::string& text, const QString& layout) {
    if (layout == QLatin1String("one piece")) {
        store.Assign(std::string(text));
        return;
    }
    TPieceList pieces;
    for (std::size_t pos = 0, n = 1; pos < text.size(); pos += n, n = n % 3 + 1) {
        const std::size_t length = std::min(n, text.size() - pos);
        pieces.push_back(StoredPiece(TByteBlock::Adopt(text.substr(pos, length))));
    }
    store.Assign(std::move(pieces));
}

// Adds the rows of `rows` once for each layout of the text, with its "layout" column
// first.
template <typename AddRows> void ForEachLayout(AddRows&& rows) {
    for (const char* layout : kLayouts) {
        rows([layout](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", layout, name) << QString::fromLatin1(layout);
        });
    }
}

// A text of `lines` lines of a few characters, ended by every kind of break.
std::string ManyLines(std::size_t lines) {
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += std::string(i % 5, 'a');
        text += breaks[i % 3];
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Starts)
Q_DECLARE_METATYPE(std::string)

class TestTextStore : public QObject {
    Q_OBJECT
private slots:
    void buildLines_data();
    void buildLines();
    void breaksInLongRuns();
    void manyLinesInBlocks();
    void partsMeet_data();
    void partsMeet();
    void convertedTargetLines_data();
    void convertedTargetLines();
    void replace_data();
    void replace();
    void randomEdits_data();
    void randomEdits();
    void typingKeepsFewPieces();
    void memory_data();
    void memory();
    void lineEnd_data();
    void lineEnd();
    void failedAssignKeepsText();
    void failedAssignInPartsKeepsText();
    void writtenTextIsNotCopied();
    void linesAcrossBlocks();
    void editsFailWhole_data();
    void editsFailWhole();
    void undoKeepsPieces();
    void addedTextNeverMoves();
    void clearGivesMemoryBack();
    void userText_data();
    void userText();
    void undoRedo();
    void typingJoinsOneStep();
    void widesMoveWithEdits();
};

void TestTextStore::buildLines_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<Starts>("starts");
    ForEachLayout([](auto row) {
        row("empty") << std::string() << Starts{0};
        row("one line") << std::string("ab") << Starts{0};
        row("CR LF") << std::string("a\r\nb") << Starts{0, 3};
        row("lone CR") << std::string("a\rb") << Starts{0, 2};
        row("lone LF") << std::string("a\nb") << Starts{0, 2};
        row("LF CR is two breaks") << std::string("\n\r") << Starts{0, 1, 2};
        row("CR CR LF") << std::string("\r\r\n") << Starts{0, 1, 3};
        row("trailing CR") << std::string("ab\r") << Starts{0, 3};
        row("breaks only") << std::string("\r\n\r\n\n\r\r") << Starts{0, 2, 4, 5, 6, 7};
    });
}

// Dense breaks of every kind in runs long enough to be scanned 64 bytes at a time, the
// runs cut anywhere (a CR at the end of one run, its LF at the start of the next).
void TestTextStore::breaksInLongRuns() {
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        std::string text(60 + random() % 400, 'a');
        for (char& c : text) {
            const auto r = random() % 10;
            c = r < 2 ? '\r' : r < 4 ? '\n' : 'a';
        }
        TPieceList pieces;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t length = std::min<std::size_t>(1 + random() % 150, text.size() - pos);
            pieces.push_back(StoredPiece(TByteBlock::Adopt(text.substr(pos, length))));
            pos += length;
        }
        const std::unique_ptr<ITextStore> whole = MakePieceTextStore();
        whole->Assign(std::string(text));
        CheckStore(*whole, text, 5);
        const std::unique_ptr<ITextStore> cut = MakePieceTextStore();
        cut->Assign(std::move(pieces));
        CheckStore(*cut, text, 5);
    }
}

// A text of hundreds of thousands of lines, its index built in blocks while it is
// scanned: every block and count as the slow count says, in one piece and in pieces.
void TestTextStore::manyLinesInBlocks() {
    const std::string text = ManyLines(200'003);
    const std::unique_ptr<ITextStore> whole = MakePieceTextStore();
    whole->Assign(std::string(text));
    CheckStore(*whole, text, 997);
    TPieceList pieces;
    for (std::size_t pos = 0; pos < text.size(); pos += 100'001) {
        pieces.push_back(StoredPiece(TByteBlock::Adopt(text.substr(pos, 100'001))));
    }
    const std::unique_ptr<ITextStore> cut = MakePieceTextStore();
    cut->Assign(std::move(pieces));
    CheckStore(*cut, text, 997);
}

void TestTextStore::partsMeet_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<std::string>("middle"); // the bytes around it, '|' at the middle
    ForEachLayout([](auto row) {
        row("CR | LF") << std::string("\r|\n");
        row("CR | a") << std::string("\r|a");
        row("CR | CR") << std::string("\r|\r");
        row("LF | a") << std::string("\n|a");
        row("CR LF | a") << std::string("\r\n|a");
        row("a | LF") << std::string("a|\n");
        row("a | CR LF") << std::string("a|\r\n");
        row("CR LF | CR LF") << std::string("\r\n|\r\n");
    });
}

// A text long enough to have its index built in parts at once: whatever stands where
// one part meets the next, each line starts where the slow count says, once.
void TestTextStore::partsMeet() {
    QFETCH(QString, layout);
    QFETCH(std::string, middle);
    // Long enough for the most threads; the bytes stand at the middle of every cut into
    // two or four parts.
    std::string text(TBreakList::kThreadsFrom / 2 * TBreakList::kMostThreads, 'a');
    for (std::size_t at = 1000; at < text.size(); at += 100'003) {
        text.replace(at, 5, "\r\n\n\r\r");
    }
    const std::size_t bar = middle.find('|');
    std::vector<std::size_t> cuts{0};
    for (std::size_t k = 1; k < TBreakList::kMostThreads; ++k) {
        const std::size_t at = text.size() / TBreakList::kMostThreads * k;
        text.replace(at - bar, bar, middle.substr(0, bar));
        text.replace(at, middle.size() - bar - 1, middle.substr(bar + 1));
        cuts.insert(cuts.end(), {at - 1, at, at + 2});
    }
    cuts.push_back(text.size());
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    if (layout == QLatin1String("one piece")) {
        s->Assign(std::string(text));
    } else {
        // Pieces that end right at each middle, and around it.
        TPieceList pieces;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            pieces.push_back(
                StoredPiece(TByteBlock::Adopt(text.substr(cuts[i], cuts[i + 1] - cuts[i]))));
        }
        s->Assign(std::move(pieces));
    }
    CheckStore(*s, text, 9973);
}

void TestTextStore::convertedTargetLines_data() {
    QTest::addColumn<std::string>("lineBreak");
    QTest::addColumn<bool>("splitPairs");
    QTest::newRow("CR LF") << std::string("\r\n") << false;
    QTest::newRow("lone CR") << std::string("\r") << false;
    QTest::newRow("lone LF") << std::string("\n") << false;
    QTest::newRow("CR LF between the digits of a pair") << std::string("\r\n") << true;
}

// The targets of a long hex text are made when read, and their line breaks from the
// source's: a store of them answers every question of lines as the written-out text
// does, the binary target (long enough to be indexed in two halves) as well as the
// decimal one.
void TestTextStore::convertedTargetLines() {
    QFETCH(std::string, lineBreak);
    QFETCH(bool, splitPairs);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string source;
    for (std::size_t line = 0; source.size() < (std::size_t{6} << 20); ++line) {
        for (std::size_t v = 0; v < 16; ++v) {
            source += kDigits[(line + v) % 16];
            if (splitPairs && v == line % 16) {
                source += lineBreak;
            }
            source += kDigits[(line * 5 + v * 3) % 16];
            source += v == 15 ? lineBreak : " ";
        }
    }
    const TConversionResult whole = ConvertHexText(source);
    TPieceText text;
    text.Assign({StoredPiece(TByteBlock::Adopt(std::string(source)))});
    TPieceConversion lazy = ConvertToPieces(TBaseKind::bkHex, text);
    QCOMPARE(lazy.first.size(), std::size_t{1});
    QCOMPARE(lazy.first[0].kind, TPieceKind::Converted);
    QVERIFY(whole.second.size() >= TBreakList::kThreadsFrom);
    const std::unique_ptr<ITextStore> dec = MakePieceTextStore();
    dec->Assign(std::move(lazy.first));
    CheckStore(*dec, whole.first, 997);
    const std::unique_ptr<ITextStore> bin = MakePieceTextStore();
    bin->Assign(std::move(lazy.second));
    CheckStore(*bin, whole.second, 997);
}

void TestTextStore::buildLines() {
    QFETCH(QString, layout);
    QFETCH(std::string, text);
    QFETCH(Starts, starts);
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    Write(*s, text, layout);
    QCOMPARE(StartsOf(*s), starts);
    CheckStore(*s, text);
}

void TestTextStore::replace_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("removed");
    QTest::addColumn<std::string>("inserted");
    ForEachLayout([](auto row) {
        row("type in a line") << std::string("ab\ncd") << 1 << 0 << std::string("x");
        row("insert CR LF") << std::string("abcd") << 2 << 0 << std::string("\r\n");
        row("split CR LF") << std::string("a\r\nb") << 2 << 0 << std::string("x");
        row("LF after CR joins") << std::string("a\rb") << 2 << 0 << std::string("\n");
        row("CR before LF joins") << std::string("a\nb") << 1 << 0 << std::string("\r");
        row("erase between CR and LF") << std::string("a\rx\nb") << 2 << 1 << std::string();
        row("erase LF of CR LF") << std::string("a\r\nb") << 2 << 1 << std::string();
        row("erase at end") << std::string("ab\r\n") << 3 << 1 << std::string();
        row("append LF to CR") << std::string("ab\r") << 3 << 0 << std::string("\n");
        row("replace lines") << std::string("1\n2\n3\n4") << 1 << 4 << std::string("\rx\r");
        row("insert at start") << std::string("\nab") << 0 << 0 << std::string("\r");
        row("erase all") << std::string("a\r\n\rb") << 0 << 5 << std::string();
        row("into an empty text") << std::string() << 0 << 0 << std::string("a\rb");
    });
}

void TestTextStore::replace() {
    QFETCH(QString, layout);
    QFETCH(std::string, text);
    QFETCH(int, pos);
    QFETCH(int, removed);
    QFETCH(std::string, inserted);
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    Write(*s, text, layout);
    const auto p = static_cast<std::size_t>(pos);
    const auto r = static_cast<std::size_t>(removed);
    s->Replace(p, r, inserted);
    text.replace(p, r, inserted);
    CheckStore(*s, text);
    // A second edit elsewhere, with the first one's move of later lines.
    s->Insert(0, "\n");
    text = "\n" + text;
    CheckStore(*s, text);
}

// Many edits of a text full of breaks, each checked against a fresh count.
void TestTextStore::randomEdits_data() {
    QTest::addColumn<QString>("layout");
    ForEachLayout([](auto row) { row("random"); });
}

void TestTextStore::randomEdits() {
    QFETCH(QString, layout);
    QRandomGenerator random(42);
    const char alphabet[] = {'a', ' ', '\r', '\n'};
    std::string text = "ab\r\ncd\ref\ngh";
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    Write(*s, text, layout);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t pos = random.bounded(static_cast<quint32>(text.size() + 1));
        const std::size_t removed = std::min<std::size_t>(random.bounded(3U), text.size() - pos);
        std::string inserted(random.bounded(4U), 'a');
        for (char& c : inserted) {
            c = alphabet[random.bounded(4U)];
        }
        s->Replace(pos, removed, inserted);
        text.replace(pos, removed, inserted);
        if (round % 50 == 0 || round > 1990) {
            CheckStore(*s, text);
        }
    }
    // Typing in one place many times: the moves of later lines add up.
    const std::size_t at = text.size() / 2;
    for (int i = 0; i < 100; ++i) {
        s->Insert(at + static_cast<std::size_t>(i), "x");
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at) + i, 'x');
    }
    CheckStore(*s, text);
}

// Typing on at one place of a written text extends one piece, and the written string
// is used as it was, never copied.
void TestTextStore::typingKeepsFewPieces() {
    TPieceTextStore store;
    std::string text(1000, 'x');
    const char* data = text.data();
    store.Assign(std::move(text));
    for (std::size_t i = 0; i < 100; ++i) {
        store.Insert(500 + i, "y");
    }
    QCOMPARE(store.PieceCount(), std::size_t{3});
    store.Erase(0, 10);
    QCOMPARE(store.PieceCount(), std::size_t{3});
    QCOMPARE(store.Range(488, 4), std::string("xxyy"));
    store.Erase(0, 490); // the first piece goes whole
    QCOMPARE(store.PieceCount(), std::size_t{2});
    store.Erase(0, 100);
    QCOMPARE(store.PieceCount(), std::size_t{1});
    const TPiece& left = store.Text().Piece(0);
    QCOMPARE(static_cast<const void*>(left.block->Data() + left.start),
             static_cast<const void*>(data + 500));
}

// A written text costs little beyond its bytes: a hex dump on one line about nothing,
// every line start a machine word.
void TestTextStore::memory_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<double>("perByte"); // at most, all told
    std::string dump;
    for (int i = 0; i < 1000000; ++i) {
        dump += "4F ";
    }
    std::string lines(2000000, '\n');
    QTest::newRow("hex dump on one line") << dump << 1.25;
    QTest::newRow("line feeds only") << lines << 1.0 + 9;
}

void TestTextStore::memory() {
    QFETCH(std::string, text);
    QFETCH(double, perByte);
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    const std::size_t size = text.size();
    s->Assign(std::move(text));
    QVERIFY(static_cast<double>(s->MemoryBytes()) <= perByte * static_cast<double>(size));
    // Edits in a few places do not copy the text.
    for (std::size_t i = 1; i <= 4; ++i) {
        s->Insert(i * size / 5, "\r\nAB");
    }
    QVERIFY(static_cast<double>(s->MemoryBytes()) <= perByte * static_cast<double>(size));
}

void TestTextStore::lineEnd_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("end");
    QTest::newRow("CR LF") << std::string("ab\r\ncd") << 0 << 2;
    QTest::newRow("lone CR") << std::string("ab\rcd") << 0 << 2;
    QTest::newRow("lone LF") << std::string("ab\ncd") << 0 << 2;
    QTest::newRow("last line") << std::string("ab\ncd") << 1 << 5;
    QTest::newRow("empty line before LF") << std::string("\n\n") << 1 << 1;
    QTest::newRow("LF after CR line") << std::string("\r\r\n") << 1 << 1;
}

void TestTextStore::lineEnd() {
    QFETCH(std::string, text);
    QFETCH(int, line);
    QFETCH(int, end);
    TPieceTextStore store;
    store.Assign(std::move(text));
    QCOMPARE(store.LineEnd(static_cast<std::size_t>(line)), static_cast<std::size_t>(end));
}

void TestTextStore::failedAssignKeepsText() {
    TTextDocument doc;
    doc.SetText("old\r\ntext");
    doc.Edit(0, 0, TTextDocument::FromUser(u"\U0001F600"));
    // Every allocation of the write in turn runs out of memory, until it goes through.
    long failing = 0;
    for (;; ++failing) {
        bool thrown = false;
        {
            const TFailingAllocations failures(failing);
            try {
                doc.SetText(std::string(1000, '\n'));
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!thrown) {
            break;
        }
        QCOMPARE(doc.Text(), std::string("?old\r\ntext"));
        QCOMPARE(doc.CharAt(0), U'\U0001F600');
        QCOMPARE(doc.Store().LineCount(), std::size_t{2});
        QVERIFY(doc.CanUndo());
    }
    QVERIFY(failing > 0);
    // Still usable: a new write takes whole.
    doc.SetText("new\rtext");
    QCOMPARE(doc.Text(), std::string("new\rtext"));
    QCOMPARE(doc.Store().LineCount(), std::size_t{2});
    QVERIFY(!doc.CanUndo());
}

// A written text is kept as it was written, and read in runs without joining it,
// however it was edited.
// A text indexed in parts on threads of their own that runs out of memory at any of
// its allocations, on any of the threads, leaves the store as it was.
void TestTextStore::failedAssignInPartsKeepsText() {
    const std::string old = ManyLines(3000);
    const std::string text = ManyLines(TBreakList::kThreadsFrom / 2 * TBreakList::kMostThreads / 3);
    QVERIFY(text.size() >= TBreakList::kThreadsFrom / 2 * TBreakList::kMostThreads);
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    s->Assign(std::string(old));
    long made = 0;
    {
        const std::unique_ptr<ITextStore> probe = MakePieceTextStore();
        const TFailingAllocations counting(-1);
        probe->Assign(std::string(text));
        made = counting.Made();
    }
    // Every one of the first allocations (the parts, the threads), and some made while
    // the threads index.
    std::vector<long> failings{made / 3, made / 2, made - 2};
    for (long failing = 0; failing < std::min(24L, made - 1); ++failing) {
        failings.push_back(failing);
    }
    for (const long failing : failings) {
        std::string copy = text;
        bool thrown = false;
        {
            const TFailingAllocations failures(failing);
            try {
                s->Assign(std::move(copy));
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        QVERIFY2(thrown, qPrintable(QString::number(failing)));
        CheckStore(*s, old, 7);
    }
}

void TestTextStore::writtenTextIsNotCopied() {
    std::string text(100000, 'x');
    const char* data = text.data();
    TTextDocument doc;
    doc.SetText(std::move(text));
    doc.Edit(10, 0, TTextDocument::FromUser(u"ab"));
    doc.Edit(5, 1, TTextDocument::FromUser(u"\n"));
    QCOMPARE(doc.Size(), std::size_t{100003});
    const TPieceList& pieces = doc.Store().Text().AllPieces();
    QCOMPARE(static_cast<const void*>(pieces.front().block->Data()),
             static_cast<const void*>(data));
    QCOMPARE(static_cast<const void*>(pieces.back().block->Data()), static_cast<const void*>(data));
    const std::string read = Spans(doc.Store());
    QCOMPARE(read.substr(0, 13), std::string("xxxxx\r\nxxxxab"));
    QCOMPARE(read, doc.Text());
}

// Thousands of lines, so that the index holds many blocks: edits within a block, across
// blocks and across all of them, checked against a fresh count.
void TestTextStore::linesAcrossBlocks() {
    std::string text = ManyLines(5 * 1024);
    const std::unique_ptr<ITextStore> s = MakePieceTextStore();
    s->Assign(std::string(text));
    CheckStore(*s, text, 7);
    QRandomGenerator random(7);
    for (int round = 0; round < 60; ++round) {
        const std::size_t pos = random.bounded(static_cast<quint32>(text.size() + 1));
        const std::size_t most = round % 10 == 9 ? text.size() : 3000;
        const std::size_t removed =
            std::min<std::size_t>(random.bounded(static_cast<quint32>(most)), text.size() - pos);
        const std::string inserted = round % 4 == 0 ? ManyLines(random.bounded(3000U)) : "\r";
        s->Replace(pos, removed, inserted);
        text.replace(pos, removed, inserted);
        CheckStore(*s, text, 13);
    }
}

// An edit, an undo, a redo or a write that runs out of memory at any of its
// allocations is applied whole or not at all; after a failure the document is as it
// was, and the same step then succeeds.
void TestTextStore::editsFailWhole_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("typing on") << 0;
    QTest::newRow("replace with wide characters") << 1;
    QTest::newRow("new lines in a CR LF") << 2;
    QTest::newRow("remove all") << 3;
    QTest::newRow("undo") << 4;
    QTest::newRow("redo") << 5;
    QTest::newRow("write") << 6;
}

void TestTextStore::editsFailWhole() {
    QFETCH(int, step);
    // A document with lines in many index blocks, wide characters and a history.
    auto make = [] {
        auto doc = std::make_unique<TTextDocument>();
        doc->SetText(ManyLines(3000));
        doc->Edit(0, 0, TTextDocument::FromUser(u"\U0001F600\u20ac"));
        doc->Edit(5, 0, TTextDocument::FromUser(u"a"), TTextDocument::TEditKind::Typing);
        doc->Edit(9, 2, TTextDocument::FromUser(u"\n"));
        doc->Undo();
        return doc;
    };
    const std::function<void(TTextDocument&)> steps[] = {
        [](TTextDocument& d) {
            d.Edit(6, 0, TTextDocument::FromUser(u"b"), TTextDocument::TEditKind::Typing);
        },
        [](TTextDocument& d) { d.Edit(1, 4, TTextDocument::FromUser(u"\u0100x\U0001F601")); },
        [](TTextDocument& d) { d.Edit(d.Size() / 2, 0, TTextDocument::FromUser(u"\r\r\n\n")); },
        [](TTextDocument& d) { d.Edit(0, d.Size(), {}); },
        [](TTextDocument& d) { d.Undo(); },
        [](TTextDocument& d) { d.Redo(); },
        [](TTextDocument& d) { d.SetText(ManyLines(10)); },
    };
    const auto& run = steps[step];
    // What the step does when memory does not run out, and how often it allocates.
    const std::unique_ptr<TTextDocument> expected = make();
    long allocations = 0;
    {
        const TFailingAllocations counting(-1);
        run(*expected);
        allocations = counting.Made();
    }
    QVERIFY(allocations > 0);
    for (long failing = 0; failing < allocations; ++failing) {
        const std::unique_ptr<TTextDocument> doc = make();
        const std::string before = doc->Text();
        const std::vector<TWideChar> wides = doc->WidesIn(0, doc->Size());
        const bool canUndo = doc->CanUndo();
        const bool canRedo = doc->CanRedo();
        bool failed = false;
        {
            const TFailingAllocations failure(failing);
            try {
                run(*doc);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (failed) {
            // Not applied at all: as it was, and the step can be taken again.
            CheckStore(doc->Store(), before, 11);
            QCOMPARE(doc->WidesIn(0, doc->Size()), wides);
            QCOMPARE(doc->CanUndo(), canUndo);
            QCOMPARE(doc->CanRedo(), canRedo);
            run(*doc);
        }
        // Applied whole (a failure may also fall where the step can do without, such as
        // giving back spare room).
        CheckStore(doc->Store(), expected->Text(), 11);
        QCOMPARE(doc->WidesIn(0, doc->Size()), expected->WidesIn(0, expected->Size()));
        QCOMPARE(doc->CanUndo(), expected->CanUndo());
        QCOMPARE(doc->CanRedo(), expected->CanRedo());
    }
}

// Undo keeps removed text as the pieces it was: deleting a whole text and undoing it
// costs next to nothing beyond the text.
void TestTextStore::undoKeepsPieces() {
    const std::size_t size = 8 << 20;
    TTextDocument doc;
    doc.SetText(std::string(size, '7'));
    doc.Edit(100, 0, TTextDocument::FromUser(u"\r\n"));
    const double perChar = 1.1 * static_cast<double>(size);
    doc.Edit(0, doc.Size(), {});
    QCOMPARE(doc.Size(), std::size_t{0});
    QVERIFY(static_cast<double>(doc.MemoryBytes()) <= perChar);
    doc.Undo();
    QCOMPARE(doc.Size(), size + 2);
    QCOMPARE(doc.Store().LineCount(), std::size_t{2});
    QVERIFY(static_cast<double>(doc.MemoryBytes()) <= perChar);
    doc.Redo();
    doc.Undo();
    QVERIFY(static_cast<double>(doc.MemoryBytes()) <= perChar);
}

// Added text goes to blocks that never move: a big paste costs its size once, and
// typing after it costs no more than typing before it.
void TestTextStore::addedTextNeverMoves() {
    TTextDocument doc;
    doc.SetText("ab");
    const std::string paste(4 << 20, '5');
    doc.Edit(1, 0, TTextDocument::FromUser(QString::fromLatin1(paste)));
    const std::size_t afterPaste = doc.MemoryBytes();
    QVERIFY(afterPaste < paste.size() + paste.size() / 16);
    for (int i = 0; i < 100; ++i) {
        doc.Edit(doc.Size() - 1, 0, TTextDocument::FromUser(u"x"),
                 TTextDocument::TEditKind::Typing);
    }
    QVERIFY(doc.MemoryBytes() < afterPaste + 2 * TAddedText::kBlockSize);
    QCOMPARE(doc.Text().substr(doc.Size() - 4), std::string("xxxb"));
    QVERIFY(doc.Store().Text().PieceCount() <= 4);
}

// A new text, an empty one included, gives back the memory of the old one and of its
// history.
void TestTextStore::clearGivesMemoryBack() {
    TTextDocument doc;
    doc.SetText(std::string(4 << 20, '1'));
    const std::weak_ptr<const TByteBlock> written = doc.Store().Text().AllPieces().front().block;
    doc.Edit(10, 5, TTextDocument::FromUser(QString(100000, QLatin1Char('2'))));
    doc.Edit(0, doc.Size(), {});
    doc.Undo();
    doc.SetText({});
    QVERIFY(written.expired());
    QVERIFY(doc.MemoryBytes() < 1024);
    QVERIFY(!doc.CanRedo());
}
void TestTextStore::userText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("breaks become CR LF")
        << QStringLiteral("a\rb\nc\r\nd") << std::string("a\r\nb\r\nc\r\nd")
        << QStringLiteral("a\nb\nc\nd");
    QTest::newRow("Latin-1 stays") << QStringLiteral("\u00a0\t\u00ff") << std::string("\xa0\t\xff")
                                   << QStringLiteral("\u00a0\t\u00ff");
    QTest::newRow("noncharacters")
        << QStringLiteral("\ufdd0\ufdd1") << std::string("??") << QStringLiteral("\ufdd0\ufdd1");
    QTest::newRow("line separator")
        << QStringLiteral("a\u2028b") << std::string("a?b") << QStringLiteral("a\u2028b");
    // Long enough to be taken in blocks: breaks and wide characters at a block's edges.
    const QString plain = QString(63, QLatin1Char('a'));
    QTest::newRow("blocks with breaks and wide characters at their edges")
        << plain + "\r\n" + plain + "\r" + QString(62, QLatin1Char('b')) + "\u0100\n" + plain +
               plain + "\U0001F600" + plain
        << std::string(63, 'a') + "\r\n" + std::string(63, 'a') + "\r\n" + std::string(62, 'b') +
               "?\r\n" + std::string(126, 'a') + "?" + std::string(63, 'a')
        << plain + "\n" + plain + "\n" + QString(62, QLatin1Char('b')) + "\u0100\n" + plain +
               plain + "\U0001F600" + plain;
    QTest::newRow("surrogate pair is one")
        << QStringLiteral("\U0001F600x") << std::string("?x") << QStringLiteral("\U0001F600x");
}

void TestTextStore::userText() {
    QFETCH(QString, typed);
    QFETCH(std::string, bytes);
    QFETCH(QString, shown);
    TTextDocument doc;
    doc.SetText("[]");
    doc.Edit(1, 0, TTextDocument::FromUser(typed));
    QCOMPARE(doc.Text(), "[" + bytes + "]");
    QCOMPARE(doc.Shown(1, bytes.size()), shown);
}

void TestTextStore::undoRedo() {
    TTextDocument doc;
    doc.SetText("one\rtwo\nthree");
    doc.Edit(3, 1, TTextDocument::FromUser(u"\u20ac")); // the lone CR becomes a wide char
    doc.Edit(0, 3, TTextDocument::FromUser(u"1\n"));
    QCOMPARE(doc.Text(), std::string("1\r\n?two\nthree"));
    QCOMPARE(doc.CharAt(3), U'\u20ac');
    QCOMPARE(doc.Undo(), std::make_pair(std::size_t{0}, std::size_t{3}));
    QCOMPARE(doc.Text(), std::string("one?two\nthree"));
    QCOMPARE(doc.Undo(), std::make_pair(std::size_t{3}, std::size_t{1}));
    QCOMPARE(doc.Text(), std::string("one\rtwo\nthree")); // the lone CR is back as it was
    QCOMPARE(doc.Store().LineCount(), std::size_t{3});
    QVERIFY(!doc.CanUndo());
    QVERIFY(doc.CanRedo());
    doc.Redo();
    QCOMPARE(doc.CharAt(3), U'\u20ac');
    doc.Redo();
    QCOMPARE(doc.Text(), std::string("1\r\n?two\nthree"));
    doc.Undo();
    // A new edit forgets what could be redone.
    doc.Edit(0, 0, TTextDocument::FromUser(u"x"));
    QVERIFY(!doc.CanRedo());
    doc.SetText("fresh");
    QVERIFY(!doc.CanUndo());
}

void TestTextStore::typingJoinsOneStep() {
    TTextDocument doc;
    doc.SetText("ab");
    for (const char16_t* c : {u"x", u"y", u"\U0001F600"}) {
        doc.Edit(1 + doc.Size() - 2, 0, TTextDocument::FromUser(c),
                 TTextDocument::TEditKind::Typing);
    }
    doc.Edit(0, 1, TTextDocument::FromUser(u"A"), TTextDocument::TEditKind::Typing);
    QCOMPARE(doc.Text(), std::string("Axy?b"));
    doc.Undo();
    QCOMPARE(doc.Text(), std::string("axy?b"));
    doc.Undo();
    QCOMPARE(doc.Text(), std::string("ab"));
    doc.Redo();
    QCOMPARE(doc.CharAt(3), U'\U0001F600');
}

void TestTextStore::widesMoveWithEdits() {
    TTextDocument doc;
    doc.SetText("....");
    doc.Edit(2, 0, TTextDocument::FromUser(u"\u0100\u0101"));
    doc.Edit(0, 1, TTextDocument::FromUser(u"\r\n\r\n"));
    doc.Edit(5, 1, {});
    QCOMPARE(doc.Text(), std::string("\r\n\r\n.?.."));
    const std::vector<TWideChar> expected{{5, U'\u0101'}};
    QCOMPARE(doc.WidesIn(0, doc.Size()), expected);
    QCOMPARE(doc.Shown(0, doc.Size()), QStringLiteral("\n\n.\u0101.."));
}

QTEST_GUILESS_MAIN(TestTextStore)
#include "tst_textstore.moc"
