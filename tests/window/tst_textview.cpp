// The text-view adapter: what commands read from a view, and where their
// selections land in the widget.
#include "TestSupport.h"
#include "TextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace quorvel;
using quorvel::test::Crlf;
using quorvel::test::Q;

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
    void longLinesAreShownInPieces();
    void piecesAreNeverPartOfTheText();
    void editingALongLineKeepsItsText();
    void pastedLongLinesAreShownInPieces();
    void undoBringsPiecesBack_data();
    void undoBringsPiecesBack();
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

namespace {
// A hex dump line of `pairs` byte values, the kind of line an import writes.
std::string HexLine(int pairs) {
    std::string line;
    for (int i = 0; i < pairs; ++i) {
        line += (i == 0 ? "" : " ");
        line += "AB";
    }
    return line;
}
} // namespace

// A line longer than a piece is laid out in several blocks, cut after spaces, and
// still reads back as one line.
void TstTextView::longLinesAreShownInPieces() {
    const std::string text = HexLine(5000) + "\r\n" + std::string(9000, '1');
    view_->SetText(text);
    QVERIFY(memo_->document()->blockCount() >= 6);
    const QTextBlock first = memo_->document()->firstBlock();
    QVERIFY(first.text().endsWith(QLatin1Char(' ')));
    QVERIFY(first.text().size() <= static_cast<int>(TTextView::kMaxPieceLength));
    QCOMPARE(Q(view_->Text()), Q(text));
}

// Selections, the clipboard and the user's own reading never see a piece break.
void TstTextView::piecesAreNeverPartOfTheText() {
    const std::string text = HexLine(3000) + " ZZ";
    view_->SetText(text);
    // A selection across the first piece break.
    const std::size_t start = TTextView::kMaxPieceLength - 10;
    view_->SetSelStart(start);
    view_->SetSelLength(20);
    QCOMPARE(Q(view_->SelText()), Q(text.substr(start, 20)));
    view_->CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(text.substr(start, 20)));
    // A selection of nothing but a piece break holds no text.
    QTextCursor cursor(memo_->document()->firstBlock().next());
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
    QVERIFY(!view_->HasSelection());
    QCOMPARE(Q(view_->SelText()), QByteArray());
    // The last character, after every piece break.
    view_->SetSelStart(text.size() - 1);
    view_->SetSelLength(1);
    QCOMPARE(memo_->textCursor().selectedText(), QStringLiteral("Z"));
    QCOMPARE(view_->SelStart(), text.size() - 1);
}

// Typing in a long line changes what was typed and nothing else: Enter adds a line
// break, Backspace at the start of a piece deletes the character before it.
void TstTextView::editingALongLineKeepsItsText() {
    std::string text = HexLine(3000);
    view_->SetText(text);
    QTextBlock second = memo_->document()->firstBlock().next();
    QTextCursor cursor(second);
    memo_->setTextCursor(cursor);
    memo_->setFocus();
    QTest::keyClick(memo_, Qt::Key_Backspace);
    const std::size_t cut = static_cast<std::size_t>(memo_->document()->firstBlock().length());
    text.erase(cut - 1, 1); // the space before the piece break
    QCOMPARE(Q(view_->Text()), Q(text));

    cursor = memo_->textCursor();
    cursor.setPosition(100);
    memo_->setTextCursor(cursor);
    QTest::keyClick(memo_, Qt::Key_Return);
    QTest::keyClicks(memo_, "CD");
    text.insert(100, "\r\nCD");
    QCOMPARE(Q(view_->Text()), Q(text));

    memo_->undo();
    memo_->undo();
    memo_->undo();
    QCOMPARE(Q(view_->Text()), Q(HexLine(3000)));
}

// Text the user pastes is laid out in pieces too, and reads back as pasted.
void TstTextView::pastedLongLinesAreShownInPieces() {
    const std::string line = HexLine(4000);
    view_->SetText("<>");
    QGuiApplication::clipboard()->setText(QString::fromStdString(line + "\n" + line));
    memo_->setFocus();
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(1);
    memo_->setTextCursor(cursor);
    QTest::keySequence(memo_, QKeySequence::Paste);
    const std::string expected = "<" + line + "\r\n" + line + ">";
    QVERIFY(memo_->document()->blockCount() >= 6);
    QCOMPARE(Q(view_->Text()), Q(expected));
    QTest::keySequence(memo_, QKeySequence::Undo);
    QCOMPARE(Q(view_->Text()), QByteArray("<>"));
    QTest::keySequence(memo_, QKeySequence::Redo);
    QCOMPARE(Q(view_->Text()), Q(expected));
}

void TstTextView::undoBringsPiecesBack_data() {
    QTest::addColumn<bool>("byKeys"); // Ctrl+Z / Ctrl+Shift+Z rather than the adapter
    QTest::newRow("keys") << true;
    QTest::newRow("context menu's undo") << false;
}

// Deleting a selection across piece breaks and undoing it gives the text back as it
// was, one line; redoing deletes it again.
void TstTextView::undoBringsPiecesBack() {
    QFETCH(bool, byKeys);
    const std::string text = HexLine(6000);
    view_->SetText(text);
    memo_->setFocus();
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(100);
    cursor.setPosition(12000, QTextCursor::KeepAnchor); // across two piece breaks
    memo_->setTextCursor(cursor);
    const std::string selected = view_->SelText();
    QTest::keyClick(memo_, Qt::Key_Delete);
    std::string deleted = text;
    deleted.erase(100, selected.size());
    QCOMPARE(Q(view_->Text()), Q(deleted));

    if (byKeys) {
        QTest::keySequence(memo_, QKeySequence::Undo);
    } else {
        view_->Undo();
    }
    QCOMPARE(Q(view_->Text()), Q(text));
    if (byKeys) {
        QTest::keySequence(memo_, QKeySequence::Redo);
        QCOMPARE(Q(view_->Text()), Q(deleted));
    }
}

QTEST_MAIN(TstTextView)
#include "tst_textview.moc"
