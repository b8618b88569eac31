// The text store, its line index and the document on top of them.
#include "TextDocument.h"
#include "TextStore.h"

#include <QRandomGenerator>
#include <QTest>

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
    void randomEdits();
    void lineEnd_data();
    void lineEnd();
    void failedAssignKeepsText();
    void bytesWithoutCopy();
    void userText_data();
    void userText();
    void undoRedo();
    void typingJoinsOneStep();
    void widesMoveWithEdits();
};

void TestTextStore::buildLines_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<Starts>("starts");
    QTest::newRow("empty") << std::string() << Starts{0};
    QTest::newRow("one line") << std::string("ab") << Starts{0};
    QTest::newRow("CR LF") << std::string("a\r\nb") << Starts{0, 3};
    QTest::newRow("lone CR") << std::string("a\rb") << Starts{0, 2};
    QTest::newRow("lone LF") << std::string("a\nb") << Starts{0, 2};
    QTest::newRow("LF CR is two breaks") << std::string("\n\r") << Starts{0, 1, 2};
    QTest::newRow("CR CR LF") << std::string("\r\r\n") << Starts{0, 1, 3};
    QTest::newRow("trailing CR") << std::string("ab\r") << Starts{0, 3};
    QTest::newRow("breaks only") << std::string("\r\n\r\n\n\r\r") << Starts{0, 2, 4, 5, 6, 7};
}

void TestTextStore::buildLines() {
    QFETCH(std::string, text);
    QFETCH(Starts, starts);
    TGapTextStore store;
    store.Assign(std::string(text));
    QCOMPARE(StartsOf(store), starts);
    CheckStore(store, text);
}

void TestTextStore::replace_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("removed");
    QTest::addColumn<std::string>("inserted");
    QTest::newRow("type in a line") << std::string("ab\ncd") << 1 << 0 << std::string("x");
    QTest::newRow("insert CR LF") << std::string("abcd") << 2 << 0 << std::string("\r\n");
    QTest::newRow("split CR LF") << std::string("a\r\nb") << 2 << 0 << std::string("x");
    QTest::newRow("LF after CR joins") << std::string("a\rb") << 2 << 0 << std::string("\n");
    QTest::newRow("CR before LF joins") << std::string("a\nb") << 1 << 0 << std::string("\r");
    QTest::newRow("erase between CR and LF") << std::string("a\rx\nb") << 2 << 1 << std::string();
    QTest::newRow("erase LF of CR LF") << std::string("a\r\nb") << 2 << 1 << std::string();
    QTest::newRow("erase at end") << std::string("ab\r\n") << 3 << 1 << std::string();
    QTest::newRow("append LF to CR") << std::string("ab\r") << 3 << 0 << std::string("\n");
    QTest::newRow("replace lines") << std::string("1\n2\n3\n4") << 1 << 4 << std::string("\rx\r");
    QTest::newRow("insert at start") << std::string("\nab") << 0 << 0 << std::string("\r");
    QTest::newRow("erase all") << std::string("a\r\n\rb") << 0 << 5 << std::string();
}

void TestTextStore::replace() {
    QFETCH(std::string, text);
    QFETCH(int, pos);
    QFETCH(int, removed);
    QFETCH(std::string, inserted);
    TGapTextStore store;
    store.Assign(std::string(text));
    const auto p = static_cast<std::size_t>(pos);
    const auto r = static_cast<std::size_t>(removed);
    store.Replace(p, r, inserted);
    text.replace(p, r, inserted);
    CheckStore(store, text);
    // A second edit elsewhere, with the first one's shift still pending.
    store.Insert(0, "\n");
    text = "\n" + text;
    CheckStore(store, text);
}

// Many edits of a text full of breaks, each checked against a fresh count.
void TestTextStore::randomEdits() {
    QRandomGenerator random(42);
    const char alphabet[] = {'a', ' ', '\r', '\n'};
    std::string text = "ab\r\ncd\ref\ngh";
    TGapTextStore store;
    store.Assign(std::string(text));
    for (int round = 0; round < 2000; ++round) {
        const std::size_t pos = random.bounded(static_cast<quint32>(text.size() + 1));
        const std::size_t removed = std::min<std::size_t>(random.bounded(3U), text.size() - pos);
        std::string inserted(random.bounded(4U), 'a');
        for (char& c : inserted) {
            c = alphabet[random.bounded(4U)];
        }
        store.Replace(pos, removed, inserted);
        text.replace(pos, removed, inserted);
        if (round % 50 == 0 || round > 1990) {
            CheckStore(store, text);
        }
    }
    // Typing in one place many times: the pending shift of later lines adds up.
    const std::size_t at = text.size() / 2;
    for (int i = 0; i < 100; ++i) {
        store.Insert(at + static_cast<std::size_t>(i), "x");
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at) + i, 'x');
    }
    CheckStore(store, text);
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

void TestTextStore::failedAssignKeepsText() {
    TTextDocument doc;
    doc.SetText("old\r\ntext");
    doc.Edit(0, 0, TTextDocument::FromUser(u"\U0001F600"));
    TLineIndex::FailNextBuildForTesting(true);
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

void TestTextStore::bytesWithoutCopy() {
    std::string text(100000, 'x');
    const char* data = text.data();
    TTextDocument doc;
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
