// Wrapping of a stretch of text into rows.
#include "textview/TextLayout.h"

#include <QFont>
#include <QTest>

#include <string>
#include <vector>

using namespace quorvel;

using Rows = std::vector<std::size_t>;
// Registers the list as a meta-type so that it can be a column of a test table; each entry is the
// offset at which a row starts.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(std::string)

class TestWrap : public QObject {
    Q_OBJECT
private slots:
    void fixedAdvances_data();
    void fixedAdvances();
    void windowFont_data();
    void windowFont();
};

// Every byte 10 px, every wide character 20 px.
void TestWrap::fixedAdvances_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("wide"); // position of a wide character, -1: none
    QTest::addColumn<qreal>("width");
    QTest::addColumn<Rows>("rows");
    // Even an empty text has one row, starting at 0.
    QTest::newRow("empty") << std::string() << -1 << 50.0 << Rows{0};
    QTest::newRow("fits") << std::string("abcde") << -1 << 50.0 << Rows{0};
    // "aaaa " takes exactly 50 px, so a row may fill the width to the last pixel.
    QTest::newRow("after a space") << std::string("aaaa bbbb cccc") << -1 << 50.0 << Rows{0, 5, 10};
    QTest::newRow("anywhere without a space")
        << std::string("abcdefghij") << -1 << 35.0 << Rows{0, 3, 6, 9};
    // The five letters fill the 50 px; the space would end at 60 but stays on that row, so the
    // next one starts at 6, not 5.
    QTest::newRow("space past the edge ends the row")
        << std::string("aaaaa bb") << -1 << 50.0 << Rows{0, 6};
    // The break after the space at 3 wins although "cd" would still fit; the ten-letter word then
    // has no space and is cut after five letters, at 8.
    QTest::newRow("long word after a space")
        << std::string("ab cdefghijkl") << -1 << 50.0 << Rows{0, 3, 8};
    QTest::newRow("spaces in a row") << std::string("a b c d e f") << -1 << 40.0 << Rows{0, 4, 8};
    QTest::newRow("wide character") << std::string("aa?aa") << 2 << 40.0 << Rows{0, 3};
    // 20 px never fit into 15, yet the character gets a row to itself: each row takes at least one
    // character, so wrapping moves on.
    QTest::newRow("wide character wider than a row")
        << std::string("?a") << 0 << 15.0 << Rows{0, 1};
    QTest::newRow("narrower than one character")
        << std::string("abc") << -1 << 5.0 << Rows{0, 1, 2};
}

void TestWrap::fixedAdvances() {
    QFETCH(std::string, text);
    QFETCH(int, wide);
    QFETCH(qreal, width);
    QFETCH(Rows, rows);
    std::vector<TWideChar> wides;
    if (wide >= 0) {
        // The text has a one-byte '?' at this position; the entry here makes it count 20 px
        // instead of 10.
        wides.push_back({static_cast<std::size_t>(wide), U'\u0100'});
    }
    const TAdvances advances(10, 20);
    QCOMPARE(WrapRows(text, wides, advances, width), rows);
}

// With the window's proportional font: each row but the last ends after a space, fits
// the width (but for its final space), and the next row's first word would not fit.
void TestWrap::windowFont_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<qreal>("width");
    std::string hex;
    std::string bin;
    for (int i = 0; i < 300; ++i) {
        const char digit = static_cast<char>('0' + i % 10);
        hex.append(1, 'A').append(1, digit).append(1, ' ');
        // Each group ends in a space, the last one too, which the search for the next space in
        // windowFont() relies on.
        bin.append("0101").append(1, digit).append("110 ");
    }
    QTest::newRow("hex pairs, narrow") << hex << 80.0;
    QTest::newRow("hex pairs, wide") << hex << 601.0;
    QTest::newRow("binary groups") << bin << 250.0;
}

void TestWrap::windowFont() {
    QFETCH(std::string, text);
    QFETCH(qreal, width);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const TAdvances advances(font);
    // Sums the advances of the bytes from `from` up to but not including `to`; byte advances
    // suffice because no wide characters are passed.
    auto measure = [&](std::size_t from, std::size_t to) {
        qreal x = 0;
        for (std::size_t i = from; i < to; ++i) {
            x += advances.Byte(static_cast<unsigned char>(text[i]));
        }
        return x;
    };
    const Rows rows = WrapRows(text, {}, advances, width);
    // Without several rows the loop below would check little or nothing.
    QVERIFY(rows.size() > 2);
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const std::size_t end = rows[r + 1];
        QCOMPARE(text[end - 1], ' ');
        QVERIFY(measure(rows[r], end - 1) <= width);
        // `end` is where the next row's first word starts, so measuring up to the space after it
        // gives the row as it would be with one more word.
        const std::size_t nextSpace = text.find(' ', end);
        QVERIFY(measure(rows[r], nextSpace) > width);
    }
}

// QFont needs a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestWrap)
#include "tst_wrap.moc"
