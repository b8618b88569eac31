// The rows of a document at a width, without a widget: every byte 10 px wide, every
// wide character 20 px.
#include "textview/RowLayout.h"

#include <QTest>

#include <memory>
#include <string>

using namespace quorvel;

// Test data columns can hold these types only once they are declared as metatypes, which has to
// happen outside any namespace.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(TTextRow)

namespace {

constexpr std::size_t npos = TTextRow::npos;

// A document holding `text`; a '#' in it stands for the wide character U+0100.
std::unique_ptr<TTextDocument> Document(const std::string& text) {
    // The wide characters go in by edits, since SetText takes bytes only. Each edit puts one byte
    // in place of one, so offsets found in `text` stay right for the document.
    auto doc = std::make_unique<TTextDocument>();
    std::string bytes = text;
    for (char& c : bytes) {
        c = c == '#' ? TTextDocument::kWideByte : c;
    }
    doc->SetText(std::move(bytes));
    for (std::size_t pos = text.find('#'); pos != std::string::npos;
         pos = text.find('#', pos + 1)) {
        doc->Edit(pos, 1, TTextDocument::FromUser(u"\u0100"));
    }
    return doc;
}

// The layout owns its advances but is given the document by reference; the tests keep the document
// in a local declared before the layout.
TRowLayout Layout(const TTextDocument& doc) {
    return TRowLayout(doc, std::make_unique<TAdvances>(10, 20));
}

} // namespace

class TestRowLayout : public QObject {
    Q_OBJECT
private slots:
    void rowAt_data();
    void rowAt();
    void moveRows_data();
    void moveRows();
    void positions_data();
    void positions();
    void longLineInStretches();
    void cacheFollowsTheWidth();
};

// A row covers the bytes from start to end, and next is where the following row starts. next
// equals end where a line wraps, lies one or two bytes further after a break, and is npos for the
// last row.
void TestRowLayout::rowAt_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("pos");
    QTest::addColumn<TTextRow>("row");
    const std::string words("aaaa bbbb cccc");
    QTest::newRow("empty text") << std::string() << 50.0 << 0 << TTextRow{0, 0, npos};
    // Five characters of 10 px fill the 50 px exactly, the space included, so the row is 0 to 5.
    QTest::newRow("first of wrapped rows") << words << 50.0 << 0 << TTextRow{0, 5, 5};
    QTest::newRow("in a middle row") << words << 50.0 << 7 << TTextRow{5, 10, 10};
    QTest::newRow("a row's end is the next row's start")
        << words << 50.0 << 5 << TTextRow{5, 10, 10};
    QTest::newRow("last row") << words << 50.0 << 14 << TTextRow{10, 14, npos};
    QTest::newRow("past the end: the last row") << words << 50.0 << 99 << TTextRow{10, 14, npos};
    // Three characters take 30 px and a fourth would need 40, so the rows start at 0, 3 and 6.
    QTest::newRow("wrapped without a space")
        << std::string("abcdefgh") << 35.0 << 4 << TTextRow{3, 6, 6};
    const std::string lines("ab\r\ncd\ref\ngh");
    // The CR is at 2 and the LF at 3: the row ends before both and the next starts at 4.
    QTest::newRow("CR LF: next row after it") << lines << 100.0 << 1 << TTextRow{0, 2, 4};
    QTest::newRow("at a break: the row it ends") << lines << 100.0 << 2 << TTextRow{0, 2, 4};
    QTest::newRow("between CR and LF: the row the CR ends")
        << lines << 100.0 << 3 << TTextRow{0, 2, 4};
    QTest::newRow("lone CR") << lines << 100.0 << 5 << TTextRow{4, 6, 7};
    QTest::newRow("lone LF") << lines << 100.0 << 7 << TTextRow{7, 9, 10};
    QTest::newRow("last line") << lines << 100.0 << 12 << TTextRow{10, 12, npos};
    // A break at the very end opens one more row, empty and last, and the text's size is a
    // position in it.
    QTest::newRow("empty last line") << std::string("ab\n") << 100.0 << 3 << TTextRow{3, 3, npos};
    // Start and end are both 2, yet the row is not wrapped, because its break puts next at 3.
    QTest::newRow("empty line between") << std::string("a\n\nb") << 100.0 << 2 << TTextRow{2, 2, 3};
    // 10 + 10 + 20 px fill the 40 px, so the first row ends at 3. Counted as 10 px, the wide
    // character would leave room for one more and position 3 would fall in the first row.
    QTest::newRow("wide character takes two")
        << std::string("aa#aa") << 40.0 << 3 << TTextRow{3, 5, npos};
}

void TestRowLayout::rowAt() {
    QFETCH(std::string, text);
    QFETCH(qreal, width);
    QFETCH(int, pos);
    QFETCH(TTextRow, row);
    const auto doc = Document(text);
    const TRowLayout layout = Layout(*doc);
    const TTextRow got = layout.RowAt(static_cast<std::size_t>(pos), width);
    QCOMPARE(got.start, row.start);
    QCOMPARE(got.end, row.end);
    QCOMPARE(got.next, row.next);
    // The last row has npos as next, so it must not count as wrapped.
    QCOMPARE(got.Wrapped(), row.next == row.end);
}

// `rows` is signed, negative for up, while `moved` is the number of rows really passed and never
// negative.
void TestRowLayout::moveRows_data() {
    QTest::addColumn<int>("from"); // a position in the row moved from
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("start"); // the start of the row reached
    // Rows of "aaaa bbbb\ncc\r\n\r\ndd eeee" at 50 px: 0, 5, 10, 14, 16, 19.
    QTest::newRow("down one") << 0 << 1 << 1 << 5;
    QTest::newRow("down over a line break") << 7 << 1 << 1 << 10;
    QTest::newRow("onto an empty line") << 11 << 1 << 1 << 14;
    QTest::newRow("down to the last row") << 0 << 5 << 5 << 19;
    // Six rows leave only five steps down from the first, so asking for nine moves five.
    QTest::newRow("stops at the last row") << 0 << 9 << 5 << 19;
    QTest::newRow("up over CR LF") << 14 << -1 << 1 << 10;
    QTest::newRow("up to the first row") << 20 << -5 << 5 << 0;
    QTest::newRow("stops at the first row") << 20 << -9 << 5 << 0;
    // Position 12 is the CR that ends "cc", so it belongs to the row starting at 10.
    QTest::newRow("nowhere") << 12 << 0 << 0 << 10;
}

void TestRowLayout::moveRows() {
    QFETCH(int, from);
    QFETCH(int, rows);
    QFETCH(int, moved);
    QFETCH(int, start);
    const auto doc = Document("aaaa bbbb\ncc\r\n\r\ndd eeee");
    const TRowLayout layout = Layout(*doc);
    TTextRow row = layout.RowAt(static_cast<std::size_t>(from), 50);
    // MoveRows changes `row` in place and returns how far it got.
    QCOMPARE(layout.MoveRows(row, rows, 50), moved);
    QCOMPARE(row.start, static_cast<std::size_t>(start));
    // Compares end and next too, so a row reached by moving must be the same as one looked up
    // directly.
    QCOMPARE(row, layout.RowAt(row.start, 50));
}

// Each row makes two separate checks on the row holding `rowOf`: the x of `pos`, and the position
// found at the x in `at`.
void TestRowLayout::positions_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("rowOf");
    QTest::addColumn<int>("pos");
    QTest::addColumn<qreal>("x"); // XOf(pos)
    QTest::addColumn<qreal>("at");
    QTest::addColumn<int>("found"); // PositionInRow(at)
    const std::string words("aaaa bbbb cccc");
    QTest::newRow("row start") << words << 5 << 5 << 0.0 << 0.0 << 5;
    // Position 7 is the third character of the row from 5, so it spans 20 to 30 px with its middle
    // at 25: 24 gives 7, and 26 gives 8.
    QTest::newRow("left half of a character") << words << 5 << 7 << 20.0 << 24.0 << 7;
    QTest::newRow("right half: after it") << words << 5 << 7 << 20.0 << 26.0 << 8;
    QTest::newRow("left of the row") << words << 5 << 5 << 0.0 << -30.0 << 5;
    // The row's end, 5, is also the start of the next row, so a point past the edge gives 4 to
    // stay in this row.
    QTest::newRow("past a wrapped row: before its space") << words << 0 << 4 << 40.0 << 900.0 << 4;
    QTest::newRow("past the last row: its end") << words << 10 << 14 << 40.0 << 900.0 << 14;
    QTest::newRow("past a row wrapped in a word: its end")
        << std::string("abcdefgh") << 0 << 3 << 30.0 << 900.0 << 5;
    QTest::newRow("past a line's end: before the break")
        << std::string("ab\r\ncd") << 0 << 2 << 20.0 << 900.0 << 2;
    // 99 is cut to the row's end at 10, five characters in, hence 50 px.
    QTest::newRow("a position clamps to its row") << words << 5 << 99 << 50.0 << 31.0 << 8;
    // The wide character spans 10 to 30 px, so its middle is at 20: 25 falls after it, and 19 in
    // the next row falls before it.
    QTest::newRow("wide character") << std::string("a#b") << 0 << 2 << 30.0 << 25.0 << 2;
    QTest::newRow("left half of a wide character")
        << std::string("a#b") << 0 << 1 << 10.0 << 19.0 << 1;
}

void TestRowLayout::positions() {
    QFETCH(std::string, text);
    QFETCH(int, rowOf);
    QFETCH(int, pos);
    QFETCH(qreal, x);
    QFETCH(qreal, at);
    QFETCH(int, found);
    const auto doc = Document(text);
    const TRowLayout layout = Layout(*doc);
    const TTextRow row = layout.RowAt(static_cast<std::size_t>(rowOf), 50);
    QCOMPARE(layout.XOf(row, static_cast<std::size_t>(pos)), x);
    QCOMPARE(layout.PositionInRow(row, at), static_cast<std::size_t>(found));
}

// A line several stretches long: the rows found from any position are the rows met by
// walking from the start, every row but the last ends after a space, and the walk
// back meets them again.
void TestRowLayout::longLineInStretches() {
    std::string text;
    // The extra 100 bytes make the line run on past its third stretch.
    while (text.size() < 3 * TRowLayout::kStretchLength + 100) {
        text += "AB CDE F0 ";
    }
    text += "\nend";
    const auto doc = Document(text);
    const TRowLayout layout = Layout(*doc);
    const qreal width = 333;
    std::vector<TTextRow> rows;
    // NextRow returns an empty optional after the last row, which ends the walk.
    for (std::optional<TTextRow> row = layout.RowAt(0, width); row;
         row = layout.NextRow(*row, width)) {
        // Each row must start where the one before said, so the walk skips no text and repeats
        // none.
        QVERIFY(rows.empty() || rows.back().next == row->start);
        rows.push_back(*row);
    }
    QCOMPARE(rows.back().start, text.size() - 3);
    // The last two rows are left out: the one ended by the line feed and the "end" row after it,
    // neither of which wraps.
    for (std::size_t i = 0; i + 2 < rows.size(); ++i) {
        QVERIFY(rows[i].Wrapped());
        QCOMPARE(text[rows[i].end - 1], ' ');
        // This measures the left edge of the closing space, so the space itself may reach past the
        // width.
        QVERIFY(layout.XOf(rows[i], rows[i].end - 1) <= width);
    }
    for (std::size_t i = 0; i < rows.size(); i += 37) {
        const TTextRow& row = rows[i];
        // Looks the row up from its middle, without the walk that first found it.
        QCOMPARE(layout.RowAt((row.start + row.end) / 2, width), row);
        // A row must lie wholly within the stretch its start belongs to.
        const auto [from, to] = layout.StretchBounds(row.start);
        QVERIFY(from <= row.start && row.end <= to);
    }
    TTextRow row = rows.back();
    // Asks for one row more than there are above, so the move must stop at the first row and
    // report one less.
    QCOMPARE(layout.MoveRows(row, -static_cast<int>(rows.size()), width),
             static_cast<int>(rows.size()) - 1);
    QCOMPARE(row, rows.front());
}

// Rows laid out at one width are not taken for another, nor kept over a new font.
void TestRowLayout::cacheFollowsTheWidth() {
    const auto doc = Document("aaaa bbbb cccc");
    TRowLayout layout = Layout(*doc);
    // At 50 px position 7 is in the second row; at 200 px all 14 characters take 140 px and share
    // one row. Going back to 50 must give 5 again.
    QCOMPARE(layout.RowAt(7, 50).start, std::size_t{5});
    QCOMPARE(layout.RowAt(7, 200).start, std::size_t{0});
    QCOMPARE(layout.RowAt(7, 50).start, std::size_t{5});
    layout.SetAdvances(std::make_unique<TAdvances>(5, 5));
    QCOMPARE(layout.RowAt(12, 50).start, std::size_t{10});
}

QTEST_MAIN(TestRowLayout)
#include "tst_rowlayout.moc"
