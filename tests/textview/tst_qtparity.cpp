// The text view beside Qt's own QPlainTextEdit, fed the same keys and clicks: the text,
// the caret and the selection must come out the same. The texts break lines with LF
// only, so that positions count the same in both.
#include "textview/ByteEdit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

using namespace quorvel;

namespace {

// A size in pixels, not points, keeps the glyph sizes the same whatever the screen's resolution.
QFont TestFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    return font;
}

// The defaulted comparison covers all three fields, so a selection with the same range but its
// caret at the other end counts as a mismatch.
struct TState {
    QString text;
    int anchor;
    int caret;
    friend bool operator==(const TState&, const TState&) = default;
};

// Breaks show as '|' to keep a report on one line, and only the first 60 characters are printed,
// so a difference further on does not show here. The text goes in last, so a '%' in it is not
// taken for a placeholder.
QString Describe(const TState& s) {
    QString text = s.text;
    text.replace(QLatin1Char('\n'), QLatin1Char('|'));
    return QStringLiteral("anchor %1 caret %2 \"%3\"")
        .arg(s.anchor)
        .arg(s.caret)
        .arg(text.left(60));
}

// For QCOMPARE's report of a mismatch, which frees the string.
char* toString(const TState& s) {
    // qPrintable's buffer dies with this statement, so the caller needs a copy of its own.
    return qstrdup(qPrintable(Describe(s)));
}

} // namespace

class TestQtParity : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void doubleClick_data();
    void doubleClick();

private:
    // Latin-1 turns each byte into exactly one QChar, so a byte offset in the text view is also an
    // index into this string.
    TState Ours() const {
        return {QString::fromLatin1(edit_->Text()), static_cast<int>(edit_->AnchorPosition()),
                static_cast<int>(edit_->CaretPosition())};
    }
    TState Qts() const {
        const QTextCursor cursor = plain_->textCursor();
        // The raw text: the plain text turns no-break spaces into spaces.
        QString text = plain_->document()->toRawText();
        // The raw text separates paragraphs by U+2029; one LF for each keeps the length, so the
        // cursor's positions still fit.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return {text, cursor.anchor(), cursor.position()};
    }
    // Texts must stay within Latin-1, or the view would get other characters than Qt's editor. The
    // text goes in before the caret, which is a position in the new text.
    void SetBoth(const QString& text, int caret) {
        edit_->SetText(text.toLatin1().toStdString());
        edit_->SetSelStart(static_cast<std::size_t>(caret));
        plain_->setPlainText(text);
        QTextCursor cursor = plain_->textCursor();
        cursor.setPosition(caret);
        // textCursor() hands out a copy, so the move takes effect only once it is set back.
        plain_->setTextCursor(cursor);
    }

    std::unique_ptr<QWidget> window_;
    // Both editors are children of window_, which deletes them; the pointers are valid only
    // between init() and cleanup().
    TByteEdit* edit_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
};

// Qt Test runs this before every data row, so no selection, undo history or remembered column
// carries over from one row to the next.
void TestQtParity::init() {
    window_ = std::make_unique<QWidget>();
    window_->setFont(TestFont());
    auto* layout = new QHBoxLayout(window_.get());
    edit_ = new TByteEdit(window_.get());
    plain_ = new QPlainTextEdit(window_.get());
    layout->addWidget(edit_);
    layout->addWidget(plain_);
    window_->resize(640, 240);
    window_->show();
    // The layout must have given both editors their real size before page keys and clicks are
    // tried on them.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestQtParity::cleanup() {
    window_.reset();
}

// The rows hold no expected result: whatever Qt's editor does with the keys is the answer. `keys`
// lists key names separated by spaces, pressed in turn.
void TestQtParity::keys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    const QString blank = QStringLiteral("ab  \n\n  cd ef");
    const QString punct = QStringLiteral("ab, cd.ef  gh");
    const QString rows = QStringLiteral("abcdef\nxyzw");
    // Position 151 is just after the break at 150, so the first key meets the break and the second
    // the run of F's.
    QTest::newRow("Ctrl+Backspace at a line's start takes the break only")
        << QString(150, QLatin1Char('F')) + QStringLiteral("\n12 34") << 151
        << "Ctrl+Backspace Ctrl+Backspace";
    QTest::newRow("Ctrl+Delete stops before the breaks")
        << QStringLiteral("0B   \n\nFFFF") << 0 << "Ctrl+Del Ctrl+Del Ctrl+Del";
    QTest::newRow("Ctrl+Delete in trailing spaces")
        << QStringLiteral("ab  \ncd") << 3 << "Ctrl+Del Ctrl+Del";
    QTest::newRow("Ctrl+Backspace after leading spaces")
        << QStringLiteral("ab  \n\n  cd") << 8 << "Ctrl+Backspace Ctrl+Backspace Ctrl+Backspace";
    QTest::newRow("Ctrl+Right stops at line ends and blank lines")
        << blank << 0 << "Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right";
    QTest::newRow("Ctrl+Left stops at line ends and blank lines")
        << blank << 13 << "Ctrl+Left Ctrl+Left Ctrl+Left Ctrl+Left Ctrl+Left Ctrl+Left";
    QTest::newRow("Ctrl+Shift+Right and Left select to the break")
        << QStringLiteral("ab cd\nef") << 3
        << "Ctrl+Shift+Right Ctrl+Shift+Right Ctrl+Shift+Left Ctrl+Shift+Left";
    QTest::newRow("punctuation makes words of its own")
        << punct << 0
        << "Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Left Ctrl+Left "
           "Ctrl+Left Ctrl+Left";
    QTest::newRow("Ctrl+Backspace and Ctrl+Delete by punctuation")
        << punct << 6 << "Ctrl+Backspace Ctrl+Del Ctrl+Backspace";
    QTest::newRow("tab and no-break space are white space")
        << QStringLiteral("a\tb\u00a0c d_e") << 0 << "Ctrl+Right Ctrl+Right Ctrl+Right Ctrl+Right";
    QTest::newRow("Up on the first row stays") << rows << 4 << "Up";
    QTest::newRow("Shift+Up on the first row selects to the start") << rows << 4 << "Shift+Up";
    QTest::newRow("Up on the first row keeps the selection") << rows << 4 << "Shift+Left Up";
    // Position 9 is column 2 of the second row; Shift+Left leaves the anchor at 9 and the caret at
    // 8 before Up is pressed.
    QTest::newRow("Up collapses a selection, keeping the column") << rows << 9 << "Shift+Left Up";
    QTest::newRow("Page Up on the first page keeps the column") << rows << 9 << "PgUp";
    QTest::newRow("Shift+Page Up on the first page") << rows << 9 << "Shift+PgUp";
    QTest::newRow("Page Up on the first row stays") << rows << 4 << "Shift+Left PgUp";
    // Column 5 lies beyond the four characters of the second row, so this shows whether the column
    // survives a shorter row.
    QTest::newRow("Down and Up keep the column") << rows << 5 << "Down Up";
    QTest::newRow("Home and End of a line") << rows << 9 << "Home Shift+End";
}

void TestQtParity::keys() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    SetBoth(text, caret);
    // Both must agree before the first key, so that a later mismatch comes from a key.
    QCOMPARE(Ours(), Qts());
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(edit_, combination.key(), combination.keyboardModifiers());
        QTest::keyClick(plain_, combination.key(), combination.keyboardModifiers());
        // Checking after each key makes the report name the first one where the two part.
        QVERIFY2(Ours() == Qts(), qPrintable(key + QStringLiteral(": ") + Describe(Ours()) +
                                             QStringLiteral(" but Qt: ") + Describe(Qts())));
    }
}

void TestQtParity::doubleClick_data() {
    QTest::addColumn<int>("pos"); // clicked just right of the left edge of this position
    // Text: "ab   cd\n\nef  \n  gh"
    QTest::newRow("on a word") << 5;
    QTest::newRow("on the spaces after a word") << 3;
    QTest::newRow("on the first space after a word") << 2;
    // The break at 7 ends the first line, so 8 is the empty line's start and its own break at
    // once.
    QTest::newRow("on an empty line") << 8;
    QTest::newRow("on trailing spaces") << 12;
    QTest::newRow("past a line's end") << 13;
    QTest::newRow("on leading spaces") << 15;
}

void TestQtParity::doubleClick() {
    QFETCH(int, pos);
    SetBoth(QStringLiteral("ab   cd\n\nef  \n  gh"), 0);
    // Each editor is asked for its own rectangle, as the same position need not lie at the same
    // pixel in both.
    const QRectF ours = edit_->CharacterRect(static_cast<std::size_t>(pos));
    QTest::mouseDClick(
        edit_->viewport(), Qt::LeftButton, {},
        QPoint(static_cast<int>(ours.left()) + 1, static_cast<int>(ours.center().y())));
    // This copy is only moved to measure a position and is never set back, so Qt's own caret stays
    // at 0 until the click.
    QTextCursor cursor = plain_->textCursor();
    cursor.setPosition(pos);
    const QRect theirs = plain_->cursorRect(cursor);
    QTest::mouseDClick(plain_->viewport(), Qt::LeftButton, {},
                       QPoint(theirs.left() + 1, theirs.center().y()));
    QCOMPARE(Ours(), Qts());
}

QTEST_MAIN(TestQtParity)
#include "tst_qtparity.moc"
