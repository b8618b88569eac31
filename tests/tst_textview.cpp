// The text-view adapter: what commands read from a view, and where their
// selections land in the widget.
#include "TestSupport.h"
#include "TextView.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace quorvel;
using quorvel::test::Crlf;

namespace {
QByteArray Q(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

class TstTextView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writtenTextReadsBackExactly_data();
    void writtenTextReadsBackExactly();
    void userTextReadsAsEightBit_data();
    void userTextReadsAsEightBit();
    void selectionCoversTheModelCharacters_data();
    void selectionCoversTheModelCharacters();
    void selectionAfterLoneLineFeed();
    void editingAfterAWriteIsSeen();
    void clearEmptiesTheView();

private:
    TMemo* memo_ = nullptr;
    std::unique_ptr<TTextView> view_;
};

void TstTextView::init() {
    memo_ = new TMemo;
    view_ = std::make_unique<TTextView>(memo_);
}

void TstTextView::cleanup() {
    view_.reset();
    delete memo_;
    memo_ = nullptr;
}

void TstTextView::writtenTextReadsBackExactly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("crlf") << QByteArray("01\r\n02\r\n");
    QTest::newRow("lone lf and cr") << QByteArray("01\n02\r03\r\r\n");
    QTest::newRow("latin-1 bytes") << QByteArray("\xA0\xFF\x09 x");
    QTest::newRow("only line breaks") << QByteArray("\r\n\r\n");
}

// Whatever was written last is what a command reads, line breaks of any kind included.
void TstTextView::writtenTextReadsBackExactly() {
    QFETCH(QByteArray, text);
    view_->SetText(text.toStdString());
    QCOMPARE(Q(view_->Text()), text);
}

void TstTextView::userTextReadsAsEightBit_data() {
    QTest::addColumn<QString>("widgetText");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("line breaks are CR LF")
        << QStringLiteral("01\n02\n") << QByteArray("01\r\n02\r\n");
    QTest::newRow("no-break space stays") << QStringLiteral("01\u00A002")
                                          << QByteArray("01\xA0"
                                                        "02");
    QTest::newRow("tab stays") << QStringLiteral("01\t02") << QByteArray("01\t02");
    QTest::newRow("line separator is no break")
        << QStringLiteral("01\u202802") << QByteArray("01?02");
    QTest::newRow("emoji is one character")
        << QStringLiteral("01 \U0001F600 02") << QByteArray("01 ? 02");
    QTest::newRow("euro sign") << QStringLiteral("\u20AC1") << QByteArray("?1");
}

// Text the user typed or pasted, as the widget holds it, read through the adapter.
void TstTextView::userTextReadsAsEightBit() {
    QFETCH(QString, widgetText);
    QFETCH(QByteArray, expected);
    memo_->setPlainText(widgetText);
    QCOMPARE(Q(view_->Text()), expected);
}

void TstTextView::selectionCoversTheModelCharacters_data() {
    QTest::addColumn<bool>("typed");       // text entered by the user rather than written
    QTest::addColumn<QString>("text");     // widget text ("\n" is a line break)
    QTest::addColumn<int>("start");        // model position
    QTest::addColumn<int>("length");       // model length
    QTest::addColumn<QString>("selected"); // what the widget shows selected
    QTest::newRow("first line") << false << QStringLiteral("12 G4") << 3 << 1
                                << QStringLiteral("G");
    QTest::newRow("after two line breaks")
        << false << QStringLiteral("00\n11\nZZ") << 8 << 1 << QStringLiteral("Z");
    QTest::newRow("three digits on line 3")
        << false << QStringLiteral("1\n2\n256 7") << 6 << 3 << QStringLiteral("256");
    QTest::newRow("after an emoji")
        << true << QStringLiteral("\U0001F600\nx") << 3 << 1 << QStringLiteral("x");
    QTest::newRow("the emoji itself")
        << true << QStringLiteral("0 \U0001F600 1") << 2 << 1 << QStringLiteral("\U0001F600");
}

void TstTextView::selectionCoversTheModelCharacters() {
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, selected);
    if (typed) {
        memo_->setPlainText(text);
    } else {
        view_->SetText(Crlf(text.toStdString()));
    }
    view_->SetSelStart(static_cast<std::size_t>(start));
    view_->SetSelLength(static_cast<std::size_t>(length));
    QCOMPARE(memo_->textCursor().selectedText(), selected);
    QCOMPARE(view_->SelStart(), static_cast<std::size_t>(start));
    QCOMPARE(view_->SelLength(), static_cast<std::size_t>(length));
}

// A lone line feed written to the view counts as one character.
void TstTextView::selectionAfterLoneLineFeed() {
    view_->SetText("0\n1x");
    view_->SetSelStart(3);
    view_->SetSelLength(1);
    QCOMPARE(memo_->textCursor().selectedText(), QStringLiteral("x"));
    QCOMPARE(view_->SelStart(), std::size_t{3});
    QCOMPARE(Q(view_->SelText()), QByteArray("x"));
}

// After the user edits, the widget's text is what counts again.
void TstTextView::editingAfterAWriteIsSeen() {
    view_->SetText("AB\nCD");
    QTextCursor cursor = memo_->textCursor();
    cursor.movePosition(QTextCursor::End);
    memo_->setTextCursor(cursor);
    QTest::keyClicks(memo_, "E");
    // The edit is seen; the widget stores every line break as one kind, read as CR LF.
    QCOMPARE(Q(view_->Text()), QByteArray("AB\r\nCDE"));
    QVERIFY(view_->CanUndo());
}

void TstTextView::clearEmptiesTheView() {
    view_->SetText("12 34");
    view_->Clear();
    QCOMPARE(Q(view_->Text()), QByteArray());
    QCOMPARE(memo_->toPlainText(), QString());
}

QTEST_MAIN(TstTextView)
#include "tst_textview.moc"
