// The text store, its line index and the document on top of them.
#include "textview/TextDocument.h"
#include "textview/TextStore.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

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

// Every query of the store agrees with the slow count over `text`.
void CheckStore(const ITextStore& store, const std::string& text) {
    QCOMPARE(store.Size(), text.size());
    QCOMPARE(store.Range(0, store.Size()), text);
    const Starts expected = ExpectedStarts(text);
    QCOMPARE(StartsOf(store), expected);
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        const auto line = static_cast<std::size_t>(
            std::upper_bound(expected.begin(), expected.end(), pos) - expected.begin() - 1);
        QCOMPARE(store.LineOf(pos), line);
    }
    // The CR LF breaks before each line, and the line of each offset in the text with
    // each CR LF joined into one character.
    std::size_t pairs = 0;
    std::size_t joined = 0;
    for (std::size_t line = 0; line < expected.size(); ++line) {
        const std::size_t start = expected[line];
        if (start >= 2 && text[start - 2] == '\r' && text[start - 1] == '\n') {
            ++pairs;
        }
        QCOMPARE(store.CrLfBefore(line), pairs);
        const std::size_t next = line + 1 < expected.size() ? expected[line + 1] : text.size() + 1;
        const std::size_t nextPairs =
            pairs +
            (next >= 2 && next <= text.size() && text[next - 2] == '\r' && text[next - 1] == '\n'
                 ? 1
                 : 0);
        for (; joined < next - nextPairs; ++joined) {
            QCOMPARE(store.LineOfJoinedOffset(joined), line);
        }
    }
}

const char* const kStores[] = {"gap buffer", "piece table"};

std::unique_ptr<ITextStore> MakeStore(const QString& kind) {
    if (kind == QLatin1String("gap buffer")) {
        return MakeGapTextStore();
    }
    return MakePieceTextStore();
}

// Adds the rows of `rows` once for each kind of store, with its "store" column first.
template <typename AddRows> void ForEachStore(AddRows&& rows) {
    for (const char* kind : kStores) {
        rows([kind](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind);
        });
    }
}

} // namespace

Q_DECLARE_METATYPE(Starts)
Q_DECLARE_METATYPE(std::string)

class TestTextStore : public QObject {
    Q_OBJECT
private slots:
    void buildLines_data();
    void buildLines();
    void replace_data();
    void replace();
    void randomEdits_data();
    void randomEdits();
    void typingKeepsFewPieces();
    void memory_data();
    void memory();
    void lineEnd_data();
    void lineEnd();
    void failedAssignKeepsText_data();
    void failedAssignKeepsText();
    void bytesWithoutCopy_data();
    void bytesWithoutCopy();
    void userText_data();
    void userText();
    void undoRedo();
    void typingJoinsOneStep();
    void widesMoveWithEdits();
};

void TestTextStore::buildLines_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<Starts>("starts");
    ForEachStore([](auto row) {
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

void TestTextStore::buildLines() {
    QFETCH(QString, store);
    QFETCH(std::string, text);
    QFETCH(Starts, starts);
    const std::unique_ptr<ITextStore> s = MakeStore(store);
    s->Assign(std::string(text));
    QCOMPARE(StartsOf(*s), starts);
    CheckStore(*s, text);
}

void TestTextStore::replace_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("removed");
    QTest::addColumn<std::string>("inserted");
    ForEachStore([](auto row) {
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
    QFETCH(QString, store);
    QFETCH(std::string, text);
    QFETCH(int, pos);
    QFETCH(int, removed);
    QFETCH(std::string, inserted);
    const std::unique_ptr<ITextStore> s = MakeStore(store);
    s->Assign(std::string(text));
    const auto p = static_cast<std::size_t>(pos);
    const auto r = static_cast<std::size_t>(removed);
    s->Replace(p, r, inserted);
    text.replace(p, r, inserted);
    CheckStore(*s, text);
    // A second edit elsewhere, with the first one's shift still pending.
    s->Insert(0, "\n");
    text = "\n" + text;
    CheckStore(*s, text);
    QCOMPARE(std::string(s->Bytes()), text);
}

// Many edits of a text full of breaks, each checked against a fresh count.
void TestTextStore::randomEdits_data() {
    QTest::addColumn<QString>("store");
    ForEachStore([](auto row) { row("random"); });
}

void TestTextStore::randomEdits() {
    QFETCH(QString, store);
    QRandomGenerator random(42);
    const char alphabet[] = {'a', ' ', '\r', '\n'};
    std::string text = "ab\r\ncd\ref\ngh";
    const std::unique_ptr<ITextStore> s = MakeStore(store);
    s->Assign(std::string(text));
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
        if (round % 500 == 0) {
            QCOMPARE(std::string(s->Bytes()), text); // joins a piece table's pieces
        }
    }
    // Typing in one place many times: the pending shift of later lines adds up.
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
    QCOMPARE(static_cast<const void*>(store.Bytes().data()), static_cast<const void*>(data + 500));
}

// A written text costs little beyond its bytes: a hex dump on one line about nothing,
// every line start a machine word.
void TestTextStore::memory_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<double>("perByte"); // at most, all told
    std::string dump;
    for (int i = 0; i < 1000000; ++i) {
        dump += "4F ";
    }
    std::string lines(2000000, '\n');
    ForEachStore([&](auto row) {
        row("hex dump on one line") << dump << 1.25;
        row("line feeds only") << lines << 1.0 + 48;
    });
}

void TestTextStore::memory() {
    QFETCH(QString, store);
    QFETCH(std::string, text);
    QFETCH(double, perByte);
    const std::unique_ptr<ITextStore> s = MakeStore(store);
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
    TGapTextStore store;
    store.Assign(std::move(text));
    QCOMPARE(store.LineEnd(static_cast<std::size_t>(line)), static_cast<std::size_t>(end));
}

void TestTextStore::failedAssignKeepsText_data() {
    QTest::addColumn<QString>("store");
    ForEachStore([](auto row) { row("document"); });
}

void TestTextStore::failedAssignKeepsText() {
    QFETCH(QString, store);
    TTextDocument doc(MakeStore(store));
    doc.SetText("old\r\ntext");
    doc.Edit(0, 0, TTextDocument::FromUser(u"\U0001F600"));
    TLineIndex::FailNextAllocationForTesting(true);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, doc.SetText(std::string(1000, '\n')));
    QCOMPARE(doc.Text(), std::string("?old\r\ntext"));
    QCOMPARE(doc.CharAt(0), U'\U0001F600');
    QCOMPARE(doc.Store().LineCount(), std::size_t{2});
    QVERIFY(doc.CanUndo());
    // Still usable: a new write takes whole.
    doc.SetText("new\rtext");
    QCOMPARE(doc.Text(), std::string("new\rtext"));
    QCOMPARE(doc.Store().LineCount(), std::size_t{2});
    QVERIFY(!doc.CanUndo());
}

void TestTextStore::bytesWithoutCopy_data() {
    QTest::addColumn<QString>("store");
    ForEachStore([](auto row) { row("document"); });
}

void TestTextStore::bytesWithoutCopy() {
    QFETCH(QString, store);
    std::string text(100000, 'x');
    const char* data = text.data();
    TTextDocument doc(MakeStore(store));
    doc.SetText(std::move(text));
    QCOMPARE(static_cast<const void*>(doc.Bytes().data()), static_cast<const void*>(data));
    // After edits the bytes are one piece again, in the right order.
    doc.Edit(10, 0, TTextDocument::FromUser(u"ab"));
    doc.Edit(5, 1, TTextDocument::FromUser(u"\n"));
    const std::string_view bytes = doc.Bytes();
    QCOMPARE(bytes.size(), std::size_t{100003});
    QCOMPARE(std::string(bytes.substr(0, 13)), std::string("xxxxx\r\nxxxxab"));
    QCOMPARE(std::string(bytes), doc.Text());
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
