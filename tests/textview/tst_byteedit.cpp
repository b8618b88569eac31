// The text view widget on the keyboard, the mouse, the clipboard and the screen.
#include "engine/FileBytes.h"
#include "textview/ByteEdit.h"
#include "textview/ColourContrast.h"

#include "tests/support/FailingAllocations.h"
#include "tests/support/RecordingDesktop.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

using namespace quorvel;

// The data tables store their cells by metatype, so the column types have to be known to Qt's
// metatype system.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(quorvel::TBaseKind)

namespace {

// A fixed family and a size in pixels keep row heights and wrapping from following the desktop's
// default font or the screen's resolution.
QFont TestFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    return font;
}

// Sends a key written as a key sequence ("Ctrl+Shift+Z"), or types the text after
// "type:".
void Press(QWidget* widget, const QString& keys) {
    // Spaces separate the steps, so "type:xyz Ctrl+Z" types three letters and then undoes. A text
    // to type can therefore hold no space itself.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (key.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(widget, key.mid(5));
            continue;
        }
        // Only the first combination of a sequence is sent; a chord such as "Ctrl+K, Ctrl+C" would
        // lose its second half.
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

// Counts the pixels of `colour` in the widget as drawn.
int CountPixels(QWidget* widget, const QColor& colour) {
    // The widget is painted afresh into an image, so the count does not depend on what is on the
    // screen. Only exact matches count: pixels blended at the edges of letters are left out, which
    // is why callers compare with lower bounds or zero rather than exact numbers.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// Each test function, and each row of its data, gets a new window with two views, made by init()
// and dropped by cleanup(). Most of the work is done on the first view; the second takes the focus
// away, receives drags or serves as a reference. Tests drive the view with the events a user would
// cause and then read its text, selection, scroll position or pixels.
class TestByteEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void keyTable();
    void endOfWrappedRow();
    void tabMovesFocus();
    void wideCharacters();
    void clipboard_data();
    void clipboard();
    void mouse_data();
    void mouse();
    void dragPastTheEdgeScrolls();
    void dragScrollsFasterFartherOut();
    void keyboardSelectionIsOffered();
    void selectionShownOnlyWithFocus();
    void extraHighlights();
    void extraHighlightsLeaveSpacesAndBreaksUnmarked();
    void extraHighlightStandsOut_data();
    void extraHighlightStandsOut();
    void scrollBarMarksAnOffScreenHighlight();
    void failedWriteKeepsView();
    void writeWholeOrNotAtAll();
    void failedEditKeepsView_data();
    void failedEditKeepsView();
    void writeTakesTheString();
    void tooLargeForTheClipboard();
    void writeClearsHistory();
    void writtenTextLaidOutAnew();
    void contextMenu_data();
    void contextMenu();
    void rightClickMenu();
    void fileDrop();
    void textDrop();
    void moveWithinTheView_data();
    void moveWithinTheView();
    void moveKeepsWideCharacters();
    void dragMovesCtrlDragCopies_data();
    void dragMovesCtrlDragCopies();
    void inputMethod();
    void scrollBarOnlyWhenNeeded();
    void selectionApiKeepsPositions_data();
    void selectionApiKeepsPositions();
    void selectionApiScrolls();
    void longLineNavigation();
    void manyLines();
    void wheel();
    void scrollBarDrag();
    void hundredGiBDump_data();
    void hundredGiBDump();

private:
    // The desktop's services, recorded: the X11 selection, drags, failure reports.
    std::unique_ptr<test::TDesktopScope> desktop_;
    // Owns both views as their parent widget. The two pointers below are therefore valid from
    // init() to cleanup() only, and are set again for the next row.
    std::unique_ptr<QWidget> window_;
    TByteEdit* edit_ = nullptr;
    TByteEdit* other_ = nullptr;
};

// The recorder goes in before the views exist, so that nothing they do can reach the real desktop.
// The first view must really hold the keyboard focus when this ends, since the tests rely on it
// for keys and for the selection's colours.
void TestByteEdit::init() {
    desktop_ = std::make_unique<test::TDesktopScope>();
    window_ = std::make_unique<QWidget>();
    window_->setFont(TestFont());
    auto* layout = new QVBoxLayout(window_.get());
    edit_ = new TByteEdit(window_.get());
    other_ = new TByteEdit(window_.get());
    layout->addWidget(edit_);
    layout->addWidget(other_);
    window_->resize(320, 240);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    edit_->SetFocus();
    // Activation is granted by the window system some time after it is requested, so the focus is
    // waited for while events are processed.
    QTRY_VERIFY(edit_->hasFocus());
}

// The reverse order of init(): the views go first, so that anything they still report while being
// destroyed meets the recorder.
void TestByteEdit::cleanup() {
    window_.reset();
    desktop_.reset();
}

// Each row gives a text, the caret's place in it, the keys to press, and the text and selection
// expected afterwards. A length of 0 stands for a caret without a selection. The start is the
// lower end whichever way the selection was made: Ctrl+Shift+Left from 7 to 4 is expected as start
// 4, length 3.
void TestByteEdit::keys_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<std::string>("result");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    const std::string crlf("a\r\nb");
    QTest::newRow("Enter inserts CR LF")
        << std::string("ab") << 1 << "Return" << std::string("a\r\nb") << 3 << 0;
    // Positions count CR and LF one each: in "a\r\nb" the CR is at 1, the LF at 2 and the b at 3.
    // A caret before the pair goes from 1 straight to 3, and back the same way.
    QTest::newRow("Right steps over CR LF") << crlf << 1 << "Right" << crlf << 3 << 0;
    QTest::newRow("Left steps over CR LF") << crlf << 3 << "Left" << crlf << 1 << 0;
    QTest::newRow("Backspace takes CR LF")
        << crlf << 3 << "Backspace" << std::string("ab") << 1 << 0;
    QTest::newRow("Delete takes CR LF") << crlf << 1 << "Del" << std::string("ab") << 1 << 0;
    // The CR at 4 is followed by c, not by an LF, so one character goes; the CR LF at 1 and 2
    // stays whole.
    QTest::newRow("Delete takes a lone CR")
        << std::string("a\r\nb\rc") << 4 << "Del" << std::string("a\r\nbc") << 4 << 0;
    QTest::newRow("Backspace takes a lone LF")
        << std::string("a\nb") << 2 << "Backspace" << std::string("ab") << 1 << 0;
    QTest::newRow("typing keeps a lone CR")
        << std::string("a\rb") << 3 << "type:xy" << std::string("a\rbxy") << 5 << 0;
    QTest::newRow("Ctrl+Backspace")
        << std::string("abc def") << 7 << "Ctrl+Backspace" << std::string("abc ") << 4 << 0;
    QTest::newRow("Ctrl+Delete") << std::string("abc def") << 0 << "Ctrl+Del" << std::string("def")
                                 << 0 << 0;
    QTest::newRow("Ctrl+Right") << std::string("abc def") << 0 << "Ctrl+Right"
                                << std::string("abc def") << 4 << 0;
    // A word longer than a move looks (a line of digits of gigabytes) is crossed in parts.
    const std::string longWord(40000, '7');
    // One move crosses at most 16,384 characters of a word, so from 0 the caret stops at 16,384
    // although the word goes on to 40,000.
    QTest::newRow("Ctrl+Right in a word of 40,000")
        << longWord << 0 << "Ctrl+Right" << longWord << 16384 << 0;
    // The same limit backwards: from 40,000 the selection reaches 23,616 and is 16,384 long.
    QTest::newRow("Ctrl+Shift+Left in a word of 40,000")
        << longWord << 40000 << "Ctrl+Shift+Left" << longWord << 40000 - 16384 << 16384;
    QTest::newRow("Ctrl+Shift+Left")
        << std::string("abc def") << 7 << "Ctrl+Shift+Left" << std::string("abc def") << 4 << 3;
    // The line's end is at 3, before its CR LF, so from 1 two characters are selected and the
    // break is left out.
    QTest::newRow("Shift+End") << std::string("abc\r\ndef") << 1 << "Shift+End"
                               << std::string("abc\r\ndef") << 1 << 2;
    QTest::newRow("Home") << std::string("abc\r\ndef") << 7 << "Home" << std::string("abc\r\ndef")
                          << 5 << 0;
    QTest::newRow("Ctrl+End") << std::string("ab\ncd\re") << 0 << "Ctrl+End"
                              << std::string("ab\ncd\re") << 7 << 0;
    QTest::newRow("Ctrl+Shift+Home")
        << std::string("ab\ncd") << 5 << "Ctrl+Shift+Home" << std::string("ab\ncd") << 0 << 5;
    QTest::newRow("Ctrl+A") << std::string("ab\ncd") << 2 << "Ctrl+A" << std::string("ab\ncd") << 0
                            << 5;
    // The second line starts at 4, so column 1 of it is position 5. Had only the LF been counted
    // as the break, the caret would land at 4.
    QTest::newRow("Down keeps the column")
        << std::string("ab\r\ncd") << 1 << "Down" << std::string("ab\r\ncd") << 5 << 0;
    QTest::newRow("Up over a lone LF")
        << std::string("ab\ncd") << 4 << "Up" << std::string("ab\ncd") << 1 << 0;
    // With no line below, the caret does not stay at 3 but goes to the end of the text, 5.
    QTest::newRow("Down on the last line goes to the end")
        << std::string("ab\ncd") << 3 << "Down" << std::string("ab\ncd") << 5 << 0;
    QTest::newRow("typing replaces the selection")
        << std::string("abc") << 0 << "Ctrl+A type:x" << std::string("x") << 1 << 0;
    QTest::newRow("Shift+Right selects CR LF whole")
        << crlf << 1 << "Shift+Right" << crlf << 1 << 2;
    // Two steps left from 3 select 1 to 3. Left alone then only drops the selection and leaves the
    // caret at its lower end, 1; it does not move on to 0.
    QTest::newRow("Left collapses a selection")
        << std::string("abcd") << 3 << "Shift+Left Shift+Left Left" << std::string("abcd") << 1
        << 0;
    // Characters typed in a run share one undo step, so a single Ctrl+Z removes x, y and z
    // together.
    QTest::newRow("undo typing as one step")
        << std::string("ab") << 1 << "type:xyz Ctrl+Z" << std::string("ab") << 1 << 0;
    // Enter is a step of its own: one undo takes back the break and leaves the x typed before it.
    QTest::newRow("undo step by step")
        << std::string("ab") << 2 << "type:x Return Ctrl+Z" << std::string("abx") << 3 << 0;
    QTest::newRow("redo with Ctrl+Y")
        << std::string("ab") << 2 << "Return Ctrl+Z Ctrl+Y" << std::string("ab\r\n") << 4 << 0;
    QTest::newRow("redo with Ctrl+Shift+Z")
        << std::string("ab") << 0 << "Del Ctrl+Z Ctrl+Shift+Z" << std::string("b") << 0 << 0;
    // After the undo the caret stands behind the character brought back, at 2, not at 1 where
    // Delete was pressed.
    QTest::newRow("undo brings back a lone CR")
        << std::string("a\rb") << 1 << "Del Ctrl+Z" << std::string("a\rb") << 2 << 0;
    // The caret may stand inside a CR LF when it is set there through the API. What is typed goes
    // exactly there and leaves a lone CR and a lone LF.
    QTest::newRow("typing between CR and LF parts them")
        << crlf << 2 << "type:x" << std::string("a\rx\nb") << 3 << 0;
    QTest::newRow("Right from between CR and LF") << crlf << 2 << "Right" << crlf << 3 << 0;
    QTest::newRow("Escape types nothing")
        << std::string("ab") << 1 << "Esc" << std::string("ab") << 1 << 0;
}

void TestByteEdit::keys() {
    QFETCH(std::string, text);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(std::string, result);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    edit_->SetText(text);
    edit_->SetSelStart(static_cast<std::size_t>(caret));
    Press(edit_, keys);
    // The text is compared first, since a wrong text would make the differences in the positions
    // below hard to read.
    QCOMPARE(edit_->Text(), result);
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(selStart));
    QCOMPARE(edit_->SelLength(), static_cast<std::size_t>(selLength));
}

// Every key of the view's table, as the platform binds it and as the table adds it, is
// taken before the window's shortcuts, finds its own entry and is handled.
void TestByteEdit::keyTable() {
    // Counts the keys tried, so that an empty table or missing platform bindings cannot let the
    // loops pass without checking anything.
    int checked = 0;
    for (const TKeyBinding& binding : TEditController::KeyTable()) {
        QList<QKeyCombination> keys;
        // A standard key can have several bindings, depending on the platform, or none. Of each
        // sequence the first combination is tried.
        for (const QKeySequence& sequence : QKeySequence::keyBindings(binding.standard)) {
            keys.append(sequence[0]);
        }
        for (const QKeyCombination key : binding.keys) {
            // Places that a table entry leaves unfilled hold Key_unknown and are passed over.
            if (key.key() != Qt::Key_unknown) {
                keys.append(key);
            }
        }
        QVERIFY(!keys.isEmpty());
        for (const QKeyCombination key : keys) {
            const QString name = QKeySequence(key).toString();
            // Set anew for each key, because the one before may have changed the text. The
            // selection from 1 to 5 leaves a character on either side, so moves and deletions in
            // both directions have something to act on.
            edit_->SetText("ab\r\ncd");
            edit_->SetSelection(1, 5);
            // Qt sends this event before it looks for a shortcut. A widget that accepts it gets
            // the key as an ordinary press, even if the window has a shortcut on the same key.
            QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(edit_, &override);
            QVERIFY2(override.isAccepted(), qPrintable(name));
            const TKeyBinding* found = TEditController::Match(&override);
            // Both the command and its selecting variant must match: two entries that share a key
            // would make one of them find the other's entry here.
            QVERIFY2(found != nullptr && found->command == binding.command &&
                         found->select == binding.select,
                     qPrintable(name));
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            // A key press starts out accepted, so it is marked ignored first; it ends up accepted
            // only if something on its way took it.
            press.ignore();
            QApplication::sendEvent(edit_, &press);
            QVERIFY2(press.isAccepted(), qPrintable(name));
            ++checked;
        }
    }
    // A lower bound rather than an exact number, because the count varies with the platform's
    // bindings.
    QVERIFY(checked > 40);
    // Keys outside the table are left to the window.
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_F5, Qt::ControlModifier);
    QApplication::sendEvent(edit_, &other);
    QVERIFY(!other.isAccepted());
}

// End on a row that wraps after a space stops before the space, so that the caret stays
// on the row; on a row that wraps inside a run of digits it goes to the row's end, so
// that what is typed next joins the value instead of splitting it.
void TestByteEdit::endOfWrappedRow() {
    // The text is 80 zeros, a space at position 80, and 400 digits without a space. A row that
    // takes in the space can break after it, while the long run has to break between digits, so
    // both kinds of row end turn up.
    const std::string text = std::string(80, '0') + " " + [] {
        std::string pairs;
        for (int i = 0; i < 200; ++i) {
            pairs += "01";
        }
        return pairs;
    }();
    bool afterSpace = false;
    bool inDigits = false;
    std::size_t start = 0;
    for (int row = 0; row < 4; ++row) {
        edit_->SetText(text);
        // The bounds are the row's first position and the one after its last, so the next row
        // starts where this one ends.
        const auto [from, to] = edit_->RowBounds(start);
        QCOMPARE(from, start);
        const bool space = text[to - 1] == ' ';
        afterSpace = afterSpace || space;
        inDigits = inDigits || !space;
        // For a row that ends at 81, just after the space at 80, End has to stop at 80; for a row
        // that ends among digits it stops at the bound itself.
        const std::size_t end = space ? to - 1 : to;
        edit_->SetSelStart(from);
        Press(edit_, QStringLiteral("Shift+End"));
        QCOMPARE(edit_->SelStart(), from);
        QCOMPARE(edit_->SelLength(), end - from);
        // Left drops the selection at the row's start, then End alone must reach the same place
        // that Shift+End did. The x shows where the caret really stood, and it is why the text is
        // written again in each round.
        Press(edit_, QStringLiteral("Left End type:x"));
        QCOMPARE(edit_->Text(), std::string(text).insert(end, 1, 'x'));
        start = to;
    }
    // Both kinds of row must have occurred among the four, or half of the rule would have gone
    // unchecked.
    QVERIFY(afterSpace && inDigits);
}

// Tab and Shift+Tab go to the window's focus chain; the view types nothing and tells of no edit.
void TestByteEdit::tabMovesFocus() {
    edit_->SetText("ab");
    QSignalSpy edited(edit_, &TByteEdit::TextEdited);
    QTest::keyClick(edit_, Qt::Key_Tab);
    QTRY_VERIFY(other_->hasFocus());
    QTest::keyClick(other_, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(edit_->hasFocus());
    QCOMPARE(edit_->Text(), std::string("ab"));
    QCOMPARE(edited.count(), 0);
}

// Characters beyond 0..255 stay as typed, read as '?' and are one character each.
void TestByteEdit::wideCharacters() {
    // Five characters, though the second takes two UTF-16 units: an emoji, a noncharacter and a
    // line separator between a and b. The line separator is kept as a character and not turned
    // into a CR LF.
    QApplication::clipboard()->setText(QStringLiteral("a\U0001F600\uFDD0\u2028b"));
    edit_->PasteFromClipboard();
    QCOMPARE(edit_->Text(), std::string("a???b"));
    // The caret goes to 1 and one step selects 1 to 2: the surrogate pair of the emoji is crossed
    // as one character.
    Press(edit_, QStringLiteral("Home Right Shift+Right"));
    QCOMPARE(edit_->SelText(), std::string("?"));
    edit_->CopyToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\U0001F600"));
    // Two more steps extend the selection to 4. The copy gives the original characters, not the
    // question marks they read as.
    Press(edit_, QStringLiteral("Shift+Right Shift+Right Ctrl+C"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\U0001F600\uFDD0\u2028"));
    Press(edit_, QStringLiteral("Backspace"));
    QCOMPARE(edit_->Text(), std::string("ab"));
    Press(edit_, QStringLiteral("Ctrl+Z"));
    // The history keeps the characters themselves: had it kept the text as read, the undo would
    // bring back '?' here.
    QCOMPARE(edit_->Document().CharAt(1), U'\U0001F600');
}

// Each row gives the clipboard before and after as well as the text, because a paste must leave
// the clipboard as it was and a copy must leave the text.
void TestByteEdit::clipboard_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<std::string>("result");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::newRow("copy: every break one newline")
        << std::string("a\r\nb\rc\nd") << "Ctrl+A Ctrl+C" << QString()
        << std::string("a\r\nb\rc\nd") << "a\nb\nc\nd";
    QTest::newRow("Ctrl+Insert copies")
        << std::string("ab") << "Ctrl+A Ctrl+Ins" << QString() << std::string("ab") << "ab";
    QTest::newRow("Ctrl+X cuts") << std::string("ab") << "Shift+Right Ctrl+X" << QString()
                                 << std::string("b") << "a";
    QTest::newRow("Shift+Delete cuts")
        << std::string("ab") << "Shift+Right Shift+Del" << QString() << std::string("b") << "a";
    // CR, LF and CR LF each come in as one CR LF, so three breaks of different kinds turn into
    // three alike.
    QTest::newRow("paste: breaks become CR LF")
        << std::string("[]") << "Right Ctrl+V"
        << "x\ry\nz\r\n"
        << std::string("[x\r\ny\r\nz\r\n]") << "x\ry\nz\r\n";
    // The no-break space U+00A0 becomes the single byte A0. The expected literal is split after
    // \xa0 because b and c are hexadecimal digits and would be read as part of the escape.
    QTest::newRow("Shift+Insert pastes over the selection")
        << std::string("abc") << "Shift+Right Shift+Ins"
        << "\t\u00a0"
        << std::string("\t\xa0"
                       "bc")
        << "\t\u00a0";
}

void TestByteEdit::clipboard() {
    QFETCH(std::string, text);
    QFETCH(QString, keys);
    QFETCH(QString, clipboardBefore);
    QFETCH(std::string, result);
    QFETCH(QString, clipboardAfter);
    // The clipboard belongs to the whole application, so each row sets it rather than finding what
    // the last one left.
    QApplication::clipboard()->setText(clipboardBefore);
    edit_->SetText(text);
    Press(edit_, keys);
    QCOMPARE(edit_->Text(), result);
    QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
}

// In the text below, "hello" is 0 to 5, "world" 6 to 11, the CR LF 11 to 13, "second" 13 to 19 and
// "line" 20 to 24. For a single click the second number is not used.
void TestByteEdit::mouse_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("at"); // position clicked or pressed at
    QTest::addColumn<int>("to"); // position released at, for a drag
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    // Text: "hello world\r\nsecond line"
    QTest::newRow("click") << "click" << 3 << 0 << 3 << 0;
    QTest::newRow("click on the second line") << "click" << 15 << 0 << 15 << 0;
    QTest::newRow("double-click selects a word") << "double" << 8 << 0 << 6 << 5;
    // The second line runs from 13 to the end at 24, so 11 characters are selected.
    QTest::newRow("triple-click selects a line") << "triple" << 15 << 0 << 13 << 11;
    QTest::newRow("drag selects") << "drag" << 2 << 16 << 2 << 14;
    QTest::newRow("drag backwards") << "drag" << 16 << 2 << 2 << 14;
    // The selection grows by whole words: from the start of "world" at 6 to the end of "second" at
    // 19, which is 13 characters.
    QTest::newRow("double-click and drag selects words") << "double-drag" << 8 << 16 << 6 << 13;
    // Dragged back, it keeps the word first clicked and takes in "hello": 0 to 11.
    QTest::newRow("double-click and drag back") << "double-drag" << 8 << 2 << 0 << 11;
    // The caret is set to 4 before the click, so the selection runs from 4 to 20.
    QTest::newRow("shift-click extends") << "shift" << 20 << 0 << 4 << 16;
}

void TestByteEdit::mouse() {
    QFETCH(QString, action);
    QFETCH(int, at);
    QFETCH(int, to);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    edit_->SetText("hello world\r\nsecond line");
    QWidget* area = edit_->viewport();
    // The left edge of a character, a little to the right so that it lands before it.
    auto point = [&](int pos) {
        const QRectF r = edit_->CharacterRect(static_cast<std::size_t>(pos));
        return QPoint(static_cast<int>(r.left()) + 1, static_cast<int>(r.center().y()));
    };
    if (action == QLatin1String("click")) {
        QTest::mouseClick(area, Qt::LeftButton, {}, point(at));
    } else if (action == QLatin1String("double")) {
        QTest::mouseDClick(area, Qt::LeftButton, {}, point(at));
    } else if (action == QLatin1String("double-drag")) {
        QTest::mouseDClick(area, Qt::LeftButton, {}, point(at)); // the button stays down
        QTest::mouseMove(area, point(to));
        QTest::mouseRelease(area, Qt::LeftButton, {}, point(to));
    } else if (action == QLatin1String("triple")) {
        // A double click followed at once by a click at the same place is what the view has to
        // take as the third click.
        QTest::mouseDClick(area, Qt::LeftButton, {}, point(at));
        QTest::mouseClick(area, Qt::LeftButton, {}, point(at));
    } else if (action == QLatin1String("drag")) {
        QTest::mousePress(area, Qt::LeftButton, {}, point(at));
        // The first move goes half way, to 9 for a drag from 2 to 16, so the selection has to
        // follow a second move as well.
        QTest::mouseMove(area, point((at + to) / 2));
        QTest::mouseMove(area, point(to));
        QTest::mouseRelease(area, Qt::LeftButton, {}, point(to));
    } else {
        edit_->SetSelStart(4);
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, point(at));
    }
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(selStart));
    QCOMPARE(edit_->SelLength(), static_cast<std::size_t>(selLength));
}

// The pointer moves once and then rests below the view, so the scrolling that follows has to come
// from the view itself and not from further mouse events.
void TestByteEdit::dragPastTheEdgeScrolls() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    edit_->SetText(text);
    QWidget* area = edit_->viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(area, QPoint(5, area->height() + 20));
    // Waiting here also runs the event loop, without which the view's timers could not fire.
    QTRY_VERIFY(edit_->TopPosition() > 100);
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(5, area->height() + 20));
    // The end where the button was pressed stays at 0 even though that row has long left the
    // screen.
    QCOMPARE(edit_->SelStart(), std::size_t{0});
    QVERIFY(edit_->SelLength() > 100);
}

// Selecting past the bottom edge scrolls about ten rows a second just past it and
// hundreds farther out, as Qt's text edits do.
void TestByteEdit::dragScrollsFasterFartherOut() {
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    edit_->SetText(text);
    QWidget* area = edit_->viewport();
    const ITextStore& store = edit_->Document().Store();
    // Starts at the top, holds the pointer the given number of pixels below the view for the given
    // time, and divides the rows scrolled by the seconds. The lines are short enough for one row
    // each, so the line number of the top position is the number of rows.
    auto rowsPerSecond = [&](int distance, int ms) {
        edit_->SetSelStart(0);
        edit_->ScrollTo(0);
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
        const QPoint out(5, area->rect().bottom() + distance);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(area, out);
        QTest::qWait(ms);
        const double rows = static_cast<double>(store.LineOf(edit_->TopPosition()));
        // The time that really passed is used, since a busy machine can wait longer than it was
        // asked to and the view scrolls on meanwhile.
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        QTest::mouseRelease(area, Qt::LeftButton, {}, out);
        return rows / seconds;
    };
    const double near = rowsPerSecond(5, 1000);
    // The range around ten is wide so that a slow machine passes; at 5 pixels it still tells slow
    // scrolling from fast.
    QVERIFY2(near >= 3 && near <= 30, qPrintable(QString::number(near)));
    const double far = rowsPerSecond(120, 300);
    // In 0.3 seconds, 60 rows make 200 a second.
    QVERIFY2(far >= 200, qPrintable(QString::number(far)));
}

// A selection made with the keys becomes the X11 selection once it settles: once for a
// run of keys, and not when it is larger than the views offer.
void TestByteEdit::keyboardSelectionIsOffered() {
    QStringList& offered = (*desktop_)->offeredSelections;
    edit_->SetText("ab\r\ncd ef");
    // Three steps take a, b and the CR LF, to position 4, and the word step takes "cd " to 7. The
    // offer holds the break as a single newline.
    Press(edit_, QStringLiteral("Shift+Right Shift+Right Shift+Right Ctrl+Shift+Right"));
    QTRY_COMPARE(offered, QStringList{QStringLiteral("ab\ncd ")});
    // Time for a second, unwanted offer to arrive. Without this wait the count of one would be
    // checked too early to mean anything.
    QTest::qWait(300);
    QCOMPARE(offered.size(), 1);
    offered.clear();
    // Five MiB on one line, which is expected to be more than the views offer.
    edit_->SetText(std::string(5 << 20, 'x'));
    Press(edit_, QStringLiteral("Ctrl+Shift+End"));
    QTest::qWait(300);
    QVERIFY(offered.isEmpty());
}

void TestByteEdit::selectionShownOnlyWithFocus() {
    QPalette palette = edit_->palette();
    // A colour that nothing else in the view is expected to use, so counting its pixels tells
    // whether the selection is painted.
    const QColor highlight(10, 200, 30);
    palette.setColor(QPalette::Highlight, highlight);
    edit_->setPalette(palette);
    edit_->SetText("some text to select");
    edit_->SelectAll();
    QVERIFY(CountPixels(edit_->viewport(), highlight) > 100);
    other_->SetFocus();
    QTRY_VERIFY(!edit_->hasFocus());
    QCOMPARE(CountPixels(edit_->viewport(), highlight), 0);
    QCOMPARE(edit_->SelLength(), std::size_t{19}); // kept, only not shown
    edit_->SetFocus();
    QTRY_VERIFY(edit_->hasFocus());
    QVERIFY(CountPixels(edit_->viewport(), highlight) > 100);
}

void TestByteEdit::extraHighlights() {
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    edit_->setPalette(palette);
    edit_->SetText("AB CD EF");
    other_->SetFocus();
    QTRY_VERIFY(!edit_->hasFocus());
    // A third of the way from the white base to the blue highlight: 255 less a third is 170 for
    // red and green, and blue stays at 255.
    const QColor soft(170, 170, 255);
    QCOMPARE(CountPixels(edit_->viewport(), soft), 0);
    // A highlight is a start and a length, so this one marks "CD" at 3 and 4; the one from 0 with
    // length 8 covers the whole text and must paint more.
    edit_->SetExtraHighlights({{3, 2}});
    const int shown = CountPixels(edit_->viewport(), soft);
    QVERIFY(shown > 20);
    edit_->SetExtraHighlights({{0, 8}});
    QVERIFY(CountPixels(edit_->viewport(), soft) > shown);
    // The highlights are painted only; they neither make nor change a selection.
    QCOMPARE(edit_->SelLength(), std::size_t{0});
}

// Light and dark backgrounds, with highlights darker and lighter than them, because a mix that
// shows on white can vanish on dark grey or swallow the text.
void TestByteEdit::extraHighlightStandsOut_data() {
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("highlight");
    QTest::newRow("light (Fusion)")
        << QColor(255, 255, 255) << QColor(0, 0, 0) << QColor(48, 140, 198);
    QTest::newRow("dark (qt6ct darker)")
        << QColor(61, 61, 61) << QColor(255, 255, 255) << QColor(18, 95, 137);
    QTest::newRow("dark, grey text")
        << QColor(61, 61, 61) << QColor(208, 208, 208) << QColor(18, 95, 137);
    QTest::newRow("dark, light highlight")
        << QColor(30, 30, 30) << QColor(230, 230, 230) << QColor(160, 200, 255);
}

// The linked highlight stands out from the background (WCAG contrast 1.5:1 at least)
// and its text stays readable on it (4.5:1), in light and dark palettes; it is painted
// in that colour.
void TestByteEdit::extraHighlightStandsOut() {
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(QColor, highlight);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, highlight);
    edit_->setPalette(palette);
    // Asked for after the new palette is set, so that it is the colour for this palette, and used
    // below to count what is really painted.
    const QColor soft = edit_->ExtraHighlightColor();
    QVERIFY2(ContrastRatio(soft, base) >= 1.5,
             qPrintable(QString::number(ContrastRatio(soft, base))));
    QVERIFY2(ContrastRatio(soft, text) >= 4.5,
             qPrintable(QString::number(ContrastRatio(soft, text))));
    edit_->SetText("AB CD EF");
    other_->SetFocus();
    QTRY_VERIFY(!edit_->hasFocus());
    edit_->SetExtraHighlights({{3, 2}});
    QVERIFY(CountPixels(edit_->viewport(), soft) > 20);
}

// A highlight over values and the separators between them marks the values only: it
// paints exactly what highlights of the values alone paint.
void TestByteEdit::extraHighlightsLeaveSpacesAndBreaksUnmarked() {
    edit_->SetText("AB CD\r\nEF");
    other_->SetFocus();
    QTRY_VERIFY(!edit_->hasFocus());
    // The values stand at 0, 3 and 7, since the CR LF takes 5 and 6. The single highlight of
    // length 9 set afterwards covers the same values and the space and break between them.
    edit_->SetExtraHighlights({{0, 2}, {3, 2}, {7, 2}});
    const QImage valuesOnly = edit_->viewport()->grab().toImage();
    edit_->SetExtraHighlights({{0, 9}});
    // The two pictures are compared pixel by pixel, so a mark on the space or beyond a line's end
    // would show.
    QCOMPARE(edit_->viewport()->grab().toImage(), valuesOnly);
}

// A highlight outside the rows on screen gets a marker on the scroll bar, at its place
// in the text; once it is on screen the marker goes.
void TestByteEdit::scrollBarMarksAnOffScreenHighlight() {
    QPalette palette = edit_->palette();
    const QColor marker(10, 200, 30);
    palette.setColor(QPalette::Highlight, marker);
    edit_->setPalette(palette);
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "00 11 22 33\r\n";
    }
    edit_->SetText(text);
    QScrollBar* bar = edit_->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    // Shows that the bar's own drawing does not use the marker's colour; otherwise the counts
    // below would prove nothing.
    QCOMPARE(CountPixels(bar, marker), 0);

    // Each row is 13 characters long, so the last of the 400 starts at 5187 and position 5190 is
    // its second value, "11".
    const std::size_t far = text.size() - 10;
    edit_->SetExtraHighlights({{far, 2}});
    QCOMPARE(edit_->OffScreenHighlight(), std::optional<std::size_t>(far));
    const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Ends as the lowest line of the image with the marker's colour, or stays -1 if there is none,
    // which fails the check below.
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == marker) {
                lowest = y;
            }
        }
    }
    QVERIFY2(lowest > image.height() * 3 / 4, "the marker stands near the end of the bar");

    edit_->ScrollTo(far);
    // Waited for, as the rows on screen may be settled only once events are processed.
    QTRY_COMPARE(edit_->OffScreenHighlight(), std::optional<std::size_t>());
    QCOMPARE(CountPixels(bar, marker), 0);
}

void TestByteEdit::failedWriteKeepsView() {
    edit_->SetText("old\r\ntext");
    edit_->SetSelStart(3);
    std::string lines(100000, '\n');
    {
        // The list of the new text's line breaks is its first allocation of that size.
        const auto failure = test::TFailingAllocation::OfAtLeast(2 * lines.size());
        // The limit of 200,000 bytes lies above the string's own 100,000, which was allocated
        // before the guard anyway, so the failure falls inside the write.
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc, edit_->SetText(std::move(lines)));
        // Makes sure that the exception came from the allocation chosen here.
        QVERIFY(failure.Failed());
    }
    QCOMPARE(edit_->Text(), std::string("old\r\ntext"));
    QCOMPARE(edit_->SelStart(), std::size_t{3});
    // Still usable: edits, painting, and the next write.
    QTest::keyClicks(edit_, QStringLiteral("!"));
    // The caret was still at 3, so the character lands before the break.
    QCOMPARE(edit_->Text(), std::string("old!\r\ntext"));
    QVERIFY(!edit_->grab().isNull());
    edit_->SetText("new");
    QCOMPARE(edit_->Text(), std::string("new"));
}

// Every allocation of a write made to fail in turn, and every one after it: the write
// fails with the text as it was, or it is done whole (a failure of its telling is
// reported, and the rows are made again); never a new text behind a failed write.
void TestByteEdit::writeWholeOrNotAtAll() {
    const std::string text(100000, '\n');
    // The number of the first failing allocation goes up by one each round. No upper limit is
    // needed: once a write makes no more allocations than are let through, the loop ends itself.
    for (long failing = 0;; ++failing) {
        edit_->SetText("old\r\ntext");
        bool failed = false;
        long made = 0;
        {
            test::TFailingAllocations failures(failing);
            try {
                // The copy is made under the guard as well, so in the first round it is the copy
                // that fails, before the view is even called.
                edit_->SetText(std::string(text));
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Read while the guard lives, so that it counts this write alone.
            made = failures.Made();
        }
        // Work that the view put off until the event loop runs is done before its state is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY2(edit_->Text() == (failed ? std::string("old\r\ntext") : text),
                 qPrintable(QStringLiteral("allocation %1 failing").arg(failing)));
        QVERIFY(!edit_->grab().isNull());
        if (!failed) {
            // A write that went through must also have its rows: 100,000 lines need far more than
            // one page.
            QVERIFY(edit_->verticalScrollBar()->maximum() > 0);
        }
        // The allocations are numbered from 0. With 3 made and number 3 set to fail, numbers 0 to
        // 2 went through and none failed.
        if (made <= failing) {
            QVERIFY(!failed); // nothing failed: the write was done
            break;
        }
    }
    edit_->SetText("new");
    QTest::keyClicks(edit_, QStringLiteral("!"));
    // After a write the caret is at 0, so the character typed comes first.
    QCOMPARE(edit_->Text(), std::string("!new"));
}

// Running out of memory while the user edits leaves the text and its history as they
// were, and the next edit works.
void TestByteEdit::failedEditKeepsView_data() {
    // The rows cover the ways an edit reaches the history: going on with typing, a new break, a
    // deletion either way, and both directions through the history itself.
    QTest::addColumn<QString>("keys");
    QTest::newRow("typing on") << "type:y";
    QTest::newRow("Enter") << "Return";
    QTest::newRow("Backspace") << "Backspace";
    QTest::newRow("Delete") << "Del";
    QTest::newRow("undo") << "Ctrl+Z";
    QTest::newRow("redo") << "Ctrl+Y";
}

void TestByteEdit::failedEditKeepsView() {
    QFETCH(QString, keys);
    // The x goes in at 3, Backspace takes it out and the undo brings it back. That leaves
    // "ab\rxcd" with the caret at 4, the typing still to undo and the deletion still to redo.
    auto reset = [this] {
        edit_->SetText("ab\rcd");
        edit_->SetSelStart(3);
        Press(edit_, QStringLiteral("type:x Backspace Ctrl+Z")); // one step to undo, one to redo
    };
    reset();
    const std::string before = edit_->Text();
    QCOMPARE(before, std::string("ab\rxcd"));
    QVERIFY(edit_->CanUndo() && edit_->CanRedo());
    const std::size_t caret = edit_->SelStart();
    // A run without a failure gives the text that the keys should lead to.
    Press(edit_, keys);
    const std::string after = edit_->Text();
    // If the keys changed nothing, an edit kept back could not be told from one done whole.
    QVERIFY(after != before);
    // Every allocation the keys make is made to fail in turn, one at a time. A failure
    // in the edit goes to the application's report of failures (a message), not through
    // the event dispatch, with the view as it was; one before the view (Qt's shortcuts)
    // or after the edit leaves the edit undone or done whole.
    std::vector<std::exception_ptr>& reported = (*desktop_)->failed;
    bool keptOnce = false;
    for (long failing = 0;; ++failing) {
        reset();
        reported.clear();
        bool failed = false;
        bool escaped = false;
        {
            // Only this one allocation fails, so the view has memory again for its report and for
            // putting things back.
            const auto failure = test::TFailingAllocation::Numbered(failing);
            try {
                Press(edit_, keys);
            } catch (const std::bad_alloc&) {
                escaped = true;
            }
            failed = failure.Failed();
        }
        const QByteArray where = QByteArray("allocation ") + QByteArray::number(failing);
        const std::string text = edit_->Text();
        // Either text is allowed after a failure, but nothing between the two. Without a failure
        // only the finished edit will do.
        QVERIFY2(text == after || (failed && text == before), where.constData());
        QVERIFY2(reported.size() <= 1, where.constData());
        for (const std::exception_ptr& failure : reported) {
            QVERIFY_THROWS_EXCEPTION(std::bad_alloc, std::rethrow_exception(failure));
        }
        if (text == before) {
            // Reported by the view, or thrown before the keys reached it.
            QVERIFY2(reported.size() == (escaped ? 0 : 1), where.constData());
            // Counts the rounds in which the view itself met the failure, as opposed to those
            // where it was thrown before the keys arrived.
            keptOnce = keptOnce || !escaped;
            QCOMPARE(edit_->SelStart(), caret);
            QVERIFY(edit_->CanUndo() && edit_->CanRedo());
            // Usable: the same keys work now.
            Press(edit_, keys);
            // The edit kept back must have left no trace: pressed again, the same keys give the
            // same text as in the run without a failure.
            QVERIFY2(edit_->Text() == after, where.constData());
        }
        QVERIFY(!edit_->grab().isNull());
        if (!failed) {
            break; // the keys made fewer allocations
        }
    }
    // Without such a round the loop would only have tried failures outside the edit.
    QVERIFY(keptOnce);
}

// A selection too large for the clipboard is neither copied nor cut: the view says why
// and keeps its text; the clipboard keeps what it held.
void TestByteEdit::tooLargeForTheClipboard() {
    // A byte shows as eight binary digits and a space, the last without the space, so n bytes make
    // 9n - 1 characters. A limit of 100, for example, would give 12 bytes and 107 characters.
    const std::size_t bytes = TByteEdit::kMaxClipboardText / 9 + 1; // its binary dump is larger
    edit_->SetPieces({DumpPiece(TByteBlock::AdoptBytes(TBytes(bytes, '\x01')), TBaseKind::bkBin)});
    QVERIFY(edit_->Document().Size() > TByteEdit::kMaxClipboardText);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    const std::vector<std::exception_ptr>& reported = (*desktop_)->failed;
    edit_->SetFocus();
    Press(edit_, QStringLiteral("Ctrl+A Ctrl+C Ctrl+X"));
    // One report for the copy and one for the cut.
    QCOMPARE(reported.size(), std::size_t{2});
    QVERIFY_THROWS_EXCEPTION(TTooLargeToCopy, std::rethrow_exception(reported.front()));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    // The size is unchanged, so the cut took nothing out after its copy was refused.
    QCOMPARE(edit_->Document().Size(), bytes * 9 - 1);
    // Less goes.
    edit_->SetSelStart(0);
    // Two values of eight digits and the space between them make 17 characters.
    edit_->SetSelLength(17);
    Press(edit_, QStringLiteral("Ctrl+C"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("00000001 00000001"));
}

void TestByteEdit::writeTakesTheString() {
    QSignalSpy written(edit_, &TByteEdit::TextWritten);
    // Long enough to lie on the heap, where moving a string hands over its buffer; a short one
    // would be copied from inside the object.
    std::string text(1 << 20, 'x');
    const char* data = text.data();
    edit_->SetText(std::move(text));
    // The first piece of the document points to the very address the string had, which shows that
    // the megabyte was not copied on its way in.
    QCOMPARE(
        static_cast<const void*>(edit_->Document().Store().Text().AllPieces()[0].block->Data()),
        static_cast<const void*>(data));
    QCOMPARE(written.count(), 1);
    QVERIFY(!edit_->IsEmpty());
    edit_->Clear();
    QVERIFY(edit_->IsEmpty());
}

void TestByteEdit::writeClearsHistory() {
    QSignalSpy edited(edit_, &TByteEdit::TextEdited);
    edit_->SetText("ab");
    QTest::keyClicks(edit_, QStringLiteral("x"));
    // One signal for the typed character and none for the write before it: writing a text does not
    // count as an edit by the user.
    QCOMPARE(edited.count(), 1);
    QVERIFY(edit_->CanUndo());
    edit_->SetText("cd");
    // The old steps refer to positions in a text that is gone, so they must not be left to undo.
    QVERIFY(!edit_->CanUndo());
    edit_->Undo(); // nothing to undo
    QCOMPARE(edit_->Text(), std::string("cd"));
}

// A text written in place of another is wrapped anew, even where its line has the
// length of the old one: its rows are those of a view that showed it alone.
void TestByteEdit::writtenTextLaidOutAnew() {
    // Both texts have 600 characters in groups of 15, but their spaces stand at different places.
    // Rows kept from the first text would have the right total length and break in the wrong
    // spots.
    std::string before;
    std::string after;
    for (int i = 0; i < 40; ++i) {
        before += "aaaa bbbbbbbbb ";
        after += "ccccccccc dddd ";
    }
    edit_->SetText(before);
    QVERIFY(!edit_->grab().isNull()); // laid out and painted
    edit_->SetText(after);
    // This view has shown no other text, so its rows serve as the reference.
    other_->SetText(after);
    // The rows can be compared only if both views wrap at the same width.
    QCOMPARE(edit_->viewport()->width(), other_->viewport()->width());
    QVERIFY(edit_->RowBounds(0).second < after.size()); // it wraps
    // The end of the text is included, as the caret can stand there too.
    for (std::size_t pos = 0; pos <= after.size(); ++pos) {
        QCOMPARE(edit_->RowBounds(pos), other_->RowBounds(pos));
    }
}

void TestByteEdit::contextMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("systemEventFirst");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
    QTest::newRow("Menu key after the system's event")
        << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
}

// The keyboard opens the menu at the caret, once, even when the system also sends a
// context menu event for the same key.
void TestByteEdit::contextMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, systemEventFirst);
    edit_->SetText("abc\r\ndef");
    edit_->SetSelStart(6);
    QSignalSpy requested(edit_, &QWidget::customContextMenuRequested);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // The point differs from the caret's on purpose: the check below can then tell whether the
    // view used its caret or the event's position.
    QContextMenuEvent fromSystem(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
    if (systemEventFirst) {
        QApplication::sendEvent(edit_, &fromSystem);
        QTest::keyClick(edit_, Qt::Key(key), mods);
    } else {
        QTest::keyClick(edit_, Qt::Key(key), mods);
        QApplication::sendEvent(edit_, &fromSystem);
    }
    // The key and the event together make one request, whichever of them comes first.
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toPoint(), edit_->CaretRect().center());
    // Later, a keyboard request on its own (the window sends one) is answered too.
    QCoreApplication::processEvents();
    // Once the event loop has run, the key pressed before no longer counts, and an event without a
    // key opens the menu by itself.
    QContextMenuEvent again(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(edit_->viewport(), &again);
    QCOMPARE(requested.count(), 2);
}

void TestByteEdit::rightClickMenu() {
    edit_->SetText("abc");
    QSignalSpy requested(edit_, &QWidget::customContextMenuRequested);
    const QPoint at(20, 7);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, edit_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit_->viewport(), &click);
    QCOMPARE(requested.count(), 1);
    // With the mouse the menu belongs where the click was, not at the caret.
    QCOMPARE(requested.at(0).at(0).toPoint(), at);
}

void TestByteEdit::fileDrop() {
    edit_->SetText("keep");
    QSignalSpy dropped(edit_, &TByteEdit::FileDropped);
    // The bytes FF and FE are not valid UTF-8, so a path passed on as a QString would lose them.
    // The signal carries the raw bytes instead, and of the two files only the first is told.
    QMimeData data;
    data.setUrls(
        {QUrl::fromEncoded("file:///tmp/bad%FF%FEname"), QUrl::fromEncoded("file:///tmp/second")});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit_->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit_->viewport(), &drop);
    // The signal is allowed to come after the drop event has returned, hence the wait.
    QTRY_COMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).toByteArray(), QByteArray("/tmp/bad\xff\xfename"));
    QCOMPARE(edit_->Text(), std::string("keep"));
}

void TestByteEdit::textDrop() {
    edit_->SetText("ab");
    QMimeData data;
    data.setText(QStringLiteral("X\nY"));
    const QRectF r = edit_->CharacterRect(1);
    // One pixel inside the left edge of b, so the drop falls between a and b.
    const QPoint at(static_cast<int>(r.left()) + 1, static_cast<int>(r.center().y()));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit_->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit_->viewport(), &drop);
    // The newline comes in as a CR LF, as it does in a paste.
    QCOMPARE(edit_->Text(), std::string("aX\r\nYb"));
    QVERIFY(edit_->CanUndo());
}

// The target is a position in the text as it was before the move. Moving forwards, the text that
// was taken out shifts it back: 3 characters moved to 8 end up starting at 5.
void TestByteEdit::moveWithinTheView_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("to");
    QTest::addColumn<std::string>("result");
    QTest::addColumn<int>("newStart");
    QTest::newRow("forwards") << std::string("ab cd ef") << 0 << 3 << 8 << std::string("cd efab ")
                              << 5;
    QTest::newRow("backwards") << std::string("ab cd ef") << 6 << 2 << 0 << std::string("efab cd ")
                               << 0;
    QTest::newRow("a lone CR moves as it is")
        << std::string("a\rb|") << 1 << 1 << 4 << std::string("ab|\r") << 3;
    // The target 2 lies inside the selection from 1 to 4, so nothing moves and no undo step is
    // made.
    QTest::newRow("into itself: nothing")
        << std::string("abcdef") << 1 << 3 << 2 << std::string("abcdef") << 1;
    // Position 3 is between the CR at 2 and the LF. The x goes before the pair instead, and starts
    // at 1 once its old place is closed up.
    QTest::newRow("not into a CR LF")
        << std::string("xy\r\nz") << 0 << 1 << 3 << std::string("yx\r\nz") << 1;
}

void TestByteEdit::moveWithinTheView() {
    QFETCH(std::string, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, to);
    QFETCH(std::string, result);
    QFETCH(int, newStart);
    edit_->SetText(text);
    edit_->SetSelStart(static_cast<std::size_t>(selStart));
    edit_->SetSelLength(static_cast<std::size_t>(selLength));
    const bool moved = edit_->MoveSelection(static_cast<std::size_t>(to));
    // The return value must say whether the text changed, and the undo below is tried only then.
    QCOMPARE(moved, result != text);
    QCOMPARE(edit_->Text(), result);
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(newStart));
    // The moved text is still selected at its new place.
    QCOMPARE(edit_->SelLength(), static_cast<std::size_t>(selLength));
    if (moved) {
        edit_->Undo(); // one step
        QCOMPARE(edit_->Text(), text);
    }
}

void TestByteEdit::moveKeepsWideCharacters() {
    edit_->SetText("ab|");
    // Puts a character beyond one byte in front, so the text reads "?ab|" and its end is at 4.
    edit_->ReplaceRange(0, 0, u"\u0100");
    edit_->SetSelStart(0);
    edit_->SetSelLength(1);
    QVERIFY(edit_->MoveSelection(4));
    QCOMPARE(edit_->Text(), std::string("ab|?"));
    // The move carries the character itself; one done through the text as read would leave a real
    // '?' here.
    QCOMPARE(edit_->Document().CharAt(3), U'\u0100');
    QCOMPARE(edit_->SelText(), std::string("?"));
    edit_->Undo();
    QCOMPARE(edit_->Document().CharAt(0), U'\u0100');
}

void TestByteEdit::dragMovesCtrlDragCopies_data() {
    QTest::addColumn<bool>("toOther");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("target");
    // "cd" is taken out of "ab cd ef" from between its two spaces and put at the end, so both
    // spaces remain side by side.
    QTest::newRow("drag within the view moves")
        << false << false << std::string("ab  efcd") << std::string("XY");
    QTest::newRow("Ctrl+drag within the view copies")
        << false << true << std::string("ab cd efcd") << std::string("XY");
    QTest::newRow("drag to another view moves")
        << true << false << std::string("ab  ef") << std::string("XcdY");
    QTest::newRow("Ctrl+drag to another view copies")
        << true << true << std::string("ab cd ef") << std::string("XcdY");
}

// A real drag of the selection "cd", dropped at the end of the view or inside the other
// view's "XY": each view changed takes back its change in one undo step.
void TestByteEdit::dragMovesCtrlDragCopies() {
    QFETCH(bool, toOther);
    QFETCH(bool, ctrl);
    QFETCH(std::string, source);
    QFETCH(std::string, target);
    edit_->SetText("ab cd ef");
    other_->SetText("XY");
    edit_->SetSelection(3, 5);
    TByteEdit* into = toOther ? other_ : edit_;
    const QRectF at = into->CharacterRect(toOther ? 1 : 8);
    const QPoint drop(static_cast<int>(at.left()) + 1, static_cast<int>(at.center().y()));
    // The left edge of d, which is the middle of the selection: a press there takes hold of the
    // selected text instead of starting a new selection.
    const QRectF from = edit_->CharacterRect(4);
    const QPoint press(static_cast<int>(from.left()), static_cast<int>(from.center().y()));
    const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // The platform's drag: the drop takes the default action, or a copy with Ctrl.
    (*desktop_)->onDrag = [into, drop, mods](QDrag& drag, Qt::DropActions actions,
                                             Qt::DropAction byDefault) {
        const Qt::DropAction action =
            (mods & Qt::ControlModifier) && (actions & Qt::CopyAction) ? Qt::CopyAction : byDefault;
        QDragEnterEvent enter(drop, actions, drag.mimeData(), Qt::LeftButton, mods);
        QApplication::sendEvent(into->viewport(), &enter);
        QDragMoveEvent move(drop, actions, drag.mimeData(), Qt::LeftButton, mods);
        // The action is proposed to the view as the platform would do it; the view must accept it
        // unchanged for the drop to follow.
        move.setDropAction(action);
        QApplication::sendEvent(into->viewport(), &move);
        if (!move.isAccepted() || move.dropAction() != action) {
            return Qt::IgnoreAction; // the view would not take what the drag offers
        }
        QDropEvent dropped(drop, actions, drag.mimeData(), Qt::LeftButton, mods);
        dropped.setDropAction(action);
        QApplication::sendEvent(into->viewport(), &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    };
    QTest::mousePress(edit_->viewport(), Qt::LeftButton, mods, press);
    // Three times the distance at which a press turns into a drag, so this cannot be taken for a
    // click.
    QTest::mouseMove(edit_->viewport(), press + QPoint(0, 3 * QApplication::startDragDistance()));
    QTest::mouseRelease(edit_->viewport(), Qt::LeftButton, mods,
                        press + QPoint(0, 3 * QApplication::startDragDistance()));
    QCOMPARE(other_->Text(), target);
    QCOMPARE(edit_->Text(), source);
    // Undo is called on both views; for one that the drag left alone there is nothing to take
    // back, and its text stays.
    for (TByteEdit* view : {edit_, other_}) {
        view->Undo();
    }
    QCOMPARE(edit_->Text(), std::string("ab cd ef"));
    QCOMPARE(other_->Text(), std::string("XY"));
}

void TestByteEdit::inputMethod() {
    edit_->SetText("ab");
    edit_->SetSelStart(1);
    QVERIFY(edit_->testAttribute(Qt::WA_InputMethodEnabled));
    // Text still being composed, here an accent waiting for its letter, arrives as a preedit
    // string without a commit.
    QInputMethodEvent compose(QStringLiteral("\u00b4"), {});
    QApplication::sendEvent(edit_, &compose);
    QCOMPARE(edit_->Text(), std::string("ab")); // the preedit is not text
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00e9\uFDD1"));
    QApplication::sendEvent(edit_, &commit);
    QCOMPARE(edit_->Text(), std::string("a\xe9?b"));
    // Two characters were committed at 1, so the caret stands at 3.
    QCOMPARE(edit_->SelStart(), std::size_t{3});
    // The input method gets the real characters, not the '?' that stands for the second one in the
    // text as read.
    QCOMPARE(edit_->inputMethodQuery(Qt::ImSurroundingText).toString(),
             QStringLiteral("a\u00e9\uFDD1b"));
    QCOMPARE(edit_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    // Input methods place their window by this rectangle, so it has to lie within the widget.
    const QRect caret = edit_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(edit_->rect().contains(caret.center()));
}

void TestByteEdit::scrollBarOnlyWhenNeeded() {
    QScrollBar* bar = edit_->verticalScrollBar();
    edit_->SetText("short");
    // Waited for here and below, as showing or hiding the bar may need events to be processed
    // after the write.
    QTRY_VERIFY(!bar->isVisible());
    std::string lines;
    for (int i = 0; i < 50; ++i) {
        lines += "\n";
    }
    edit_->SetText(std::move(lines));
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    edit_->Clear();
    QTRY_VERIFY(!bar->isVisible());
    // One long line wrapped over many rows needs it too.
    edit_->SetText(std::string(5000, 'x'));
    QTRY_VERIFY(bar->isVisible());
    // And it goes again when a short text is written.
    edit_->SetText(std::string(10, 'x'));
    QTRY_VERIFY(!bar->isVisible());
}

// The selection API takes positions as they are, a CR and its LF counting one each.
void TestByteEdit::selectionApiKeepsPositions_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<std::string>("selected");
    // In "ab\r\ncd\ne" the CR is at 2, the LF at 3 and the lone LF at 6. These selections part a
    // CR LF, which moves with the keys do not do.
    QTest::newRow("a CR alone") << 2 << 1 << std::string("\r");
    QTest::newRow("from between CR and LF") << 3 << 2 << std::string("\nc");
    QTest::newRow("a lone LF") << 6 << 1 << std::string("\n");
    // The text has 8 characters, so a length of 100 from 5 is cut to the 3 that remain.
    QTest::newRow("past the end") << 5 << 100 << std::string("d\ne");
}

void TestByteEdit::selectionApiKeepsPositions() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(std::string, selected);
    edit_->SetText("ab\r\ncd\ne");
    edit_->SetSelStart(static_cast<std::size_t>(start));
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(start));
    edit_->SetSelLength(static_cast<std::size_t>(length));
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(start));
    QCOMPARE(edit_->SelText(), selected);
    QCOMPARE(edit_->SelLength(), selected.size());
    // Painting has to cope with a selection that begins or ends inside a break.
    QVERIFY(!edit_->grab().isNull());
}

void TestByteEdit::selectionApiScrolls() {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        // Lone CRs as breaks, so scrolling is tried with lines that do not end in CR LF.
        text += "row " + std::to_string(i) + "\r";
    }
    const std::size_t size = text.size();
    edit_->SetText(text);
    edit_->SetSelStart(size - 10);
    QCOMPARE(edit_->TopPosition(), std::size_t{0}); // setting the start alone does not scroll
    // Setting the length completes the selection, and this is the step that brings it into view.
    edit_->SetSelLength(4);
    QCOMPARE(edit_->SelText(), text.substr(size - 10, 4));
    QVERIFY(edit_->viewport()->rect().contains(edit_->CaretRect().center()));
    // A length past the end stops at the end.
    edit_->SetSelStart(2);
    edit_->SetSelLength(size);
    // From 2 only size - 2 characters are left to select.
    QCOMPARE(edit_->SelLength(), size - 2);
}

// A hex dump of several megabytes on one line: the ends and pages are reached by laying
// out only the stretches around them.
void TestByteEdit::longLineNavigation() {
    std::string text;
    // Three million characters without a break, so the view cannot use line starts to find its
    // way.
    for (int i = 0; i < 1000000; ++i) {
        text += "AB ";
    }
    const std::size_t size = text.size();
    edit_->SetText(std::move(text));
    QTest::keyClick(edit_, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(edit_->SelStart(), size);
    QVERIFY(edit_->viewport()->rect().contains(edit_->CaretRect().center()));
    const std::size_t top = edit_->TopPosition();
    QTest::keyClick(edit_, Qt::Key_PageUp);
    QVERIFY(edit_->TopPosition() < top);
    QVERIFY(edit_->viewport()->rect().contains(edit_->CaretRect().center()));
    QTest::keyClick(edit_, Qt::Key_PageDown);
    // Page Down undoes Page Up exactly: the last page has the same first row as before, although
    // the rows were found from another side.
    QCOMPARE(edit_->TopPosition(), top);
    QTest::keyClicks(edit_, QStringLiteral("CD"));
    QCOMPARE(edit_->Document().Size(), size + 2);
    QTest::keyClick(edit_, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(edit_->TopPosition(), std::size_t{0});
    // Every row on the screen starts after a space, wherever the stretches are cut.
    for (std::size_t pos : {std::size_t{0}, size / 3, size / 2, size - 5}) {
        const auto [start, end] = edit_->RowBounds(pos);
        QVERIFY(start <= pos && pos <= end);
        // Breaking in the middle of a value would show here as a digit before the row's start.
        QVERIFY(start == 0 || edit_->Document().Store().At(start - 1) == ' ');
    }
}

void TestByteEdit::manyLines() {
    // Two million breaks make 2,000,001 lines, the last of them empty; the caret goes to that one
    // at 2,000,000.
    edit_->SetText(std::string(2000000, '\n'));
    QTest::keyClick(edit_, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(edit_->SelStart(), std::size_t{2000000});
    QVERIFY(edit_->viewport()->rect().contains(edit_->CaretRect().center()));
    QTest::keyClick(edit_, Qt::Key_Up);
    QCOMPARE(edit_->SelStart(), std::size_t{1999999});
    QTest::keyClick(edit_, Qt::Key_Backspace);
    // Backspace removed one break, so one line fewer remains.
    QCOMPARE(edit_->Document().Store().LineCount(), std::size_t{2000000});
}

void TestByteEdit::wheel() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line\r\n";
    }
    edit_->SetText(text);
    const QPoint at(10, 10);
    // An angle of 120 is one notch of an ordinary wheel, and negative means downwards.
    QWheelEvent down(at, edit_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit_->viewport(), &down);
    // Each row is "line" and a CR LF, 6 characters. With three lines a notch, for example, the top
    // would be at 18.
    QCOMPARE(edit_->TopPosition(), std::size_t(6 * QApplication::wheelScrollLines()));
    QWheelEvent up(at, edit_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit_->viewport(), &up);
    QCOMPARE(edit_->TopPosition(), std::size_t{0});
}

void TestByteEdit::scrollBarDrag() {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "0123456789 ";
    }
    const std::size_t size = text.size();
    edit_->SetText(std::move(text));
    QScrollBar* bar = edit_->verticalScrollBar();
    // The slider is held while it moves and then let go, as in a drag with the mouse.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 2);
    bar->setSliderDown(false);
    const std::size_t top = edit_->TopPosition();
    const std::size_t wanted = size / 2;
    // The top row starts at or before the position asked for, and by less than 200 characters,
    // since a row has to start at its own beginning.
    QVERIFY(top <= wanted && wanted - top < 200);
    QCOMPARE(edit_->RowBounds(top).first, top);
    bar->setSliderPosition(bar->maximum());
    // At the bottom the last row is on screen and the page is full.
    const std::size_t last = edit_->RowBounds(size).first;
    // The last row is not alone at the top: the rows before it fill the page.
    QVERIFY(edit_->TopPosition() < last);
    QVERIFY(edit_->viewport()->rect().contains(edit_->CharacterRect(last).center().toPoint()));
}

// The hex dump of 100 GiB (300 GiB of text, billions of rows, as a file shown from disk
// makes it; here one block of 4 MiB dumped over and over): the scroll bar's range and
// value stay in range and map back to the row they stand for, Ctrl+End lands on the
// last value, Page Down, a click and typing stay where they were asked to.
void TestByteEdit::hundredGiBDump_data() {
    QTest::addColumn<TBaseKind>("base");
    QTest::addColumn<int>("perRow"); // values a row; 0: wrapped at the width
    QTest::addColumn<bool>("fromDisk");
    QTest::newRow("hex, wrapped") << TBaseKind::bkHex << 0 << false;
    QTest::newRow("bin, wrapped") << TBaseKind::bkBin << 0 << false;
    QTest::newRow("hex, rows of 16 with offsets") << TBaseKind::bkHex << 16 << false;
    QTest::newRow("dec, rows of 3 with offsets") << TBaseKind::bkDec << 3 << false;
    QTest::newRow("hex of a sparse file, wrapped") << TBaseKind::bkHex << 0 << true;
    QTest::newRow("bin of a sparse file, rows of 8") << TBaseKind::bkBin << 8 << true;
}

void TestByteEdit::hundredGiBDump() {
    QFETCH(TBaseKind, base);
    QFETCH(int, perRow);
    QFETCH(bool, fromDisk);
    // 107,374,182,400 bytes, beyond what 32 bits can count.
    constexpr std::size_t kBytes = std::size_t{100} << 30;
    std::size_t blockLength = 0; // of the dump that repeats
    QTemporaryDir dir;
    if (fromDisk) {
        // A file of 100 GiB with no data written, read through the cache of blocks.
        const QString path = dir.filePath(QStringLiteral("sparse.bin"));
        QFile file(path);
        // Extending the file writes no data: the range reads back as zeros, and on file systems
        // with sparse files it takes hardly any space.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(static_cast<qint64>(kBytes)));
        file.close();
        blockLength = DumpLength(kBytes, base);
        edit_->SetPieces(
            {DumpPiece(TByteBlock::OverFile(TFileBytes::Open(path.toStdString())), base)});
    } else {
        std::string bytes(std::size_t{4} << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Multiplying by 37 makes neighbouring bytes differ, and the slow term i / 251 keeps
            // the pattern from repeating every 256 bytes.
            bytes[i] = static_cast<char>(i * 37 + i / 251);
        }
        blockLength = DumpLength(bytes.size(), base);
        const TPiece dump = DumpPiece(TByteBlock::Adopt(std::move(bytes)), base);
        const TPiece space = StoredPiece(TByteBlock::Adopt(std::string(" ")));
        TPieceList pieces;
        // 25,600 copies of the 4 MiB dump make up the 100 GiB.
        for (std::size_t i = 0; i < kBytes / (std::size_t{4} << 20); ++i) {
            // A dump ends without a space, so one is put between two of them. The whole then has
            // the length of a single dump of all the bytes; in hex 25,600 times 12,582,911
            // characters and 25,599 spaces, 322,122,547,199 in all.
            if (i > 0) {
                pieces.push_back(space);
            }
            pieces.push_back(dump);
        }
        edit_->SetPieces(std::move(pieces));
    }
    if (perRow > 0) {
        edit_->SetValueRows({base, static_cast<std::size_t>(perRow)});
        edit_->SetRowMargins({true, true, true});
    }
    const std::size_t size = edit_->Document().Size();
    QCOMPARE(size, DumpLength(kBytes, base));
    QScrollBar* bar = edit_->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto shown = [&](std::size_t pos) {
        return edit_->viewport()->rect().contains(edit_->CharacterRect(pos).center().toPoint());
    };

    Press(edit_, QStringLiteral("Ctrl+End"));
    QCOMPARE(edit_->CaretPosition(), size);
    QVERIFY(bar->maximum() - bar->value() <= bar->pageStep()); // the last page
    QVERIFY(shown(size - 1));
    // The text ends with the last value of the repeated block, so its last two digits must be
    // those at the end of the first copy.
    QCOMPARE(edit_->Document().Store().Range(size - 2, 2),
             edit_->Document().Store().Range(blockLength - 2, 2));
    if (perRow > 0) {
        // The last row's offset, beyond 32 bits.
        const auto [start, end] = edit_->RowBounds(size);
        // The offset of the row is that of the last byte rounded down to a full row: with 16
        // values a row 0x18FFFFFFF0. Only the digits are put in upper case, the x of the prefix is
        // not.
        QCOMPARE(edit_->OffsetText({start, end, end}),
                 QStringLiteral("0x") +
                     QString::number((kBytes - 1) / static_cast<std::size_t>(perRow) *
                                         static_cast<std::size_t>(perRow),
                                     16)
                         .toUpper());
    }
    Press(edit_, QStringLiteral("Ctrl+Home"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(edit_->TopPosition(), std::size_t{0});

    // The bar anywhere: the top row holds the position the bar stands for.
    for (const double fraction : {0.25, 0.5, 2.0 / 3, 0.999999, 1.0}) {
        // The bar's values are ints while the text has hundreds of billions of positions, so each
        // value stands for a stretch of the text.
        const int value = static_cast<int>(fraction * bar->maximum());
        bar->setSliderPosition(value);
        const std::size_t top = edit_->TopPosition();
        QVERIFY(bar->value() >= 0 && bar->value() <= bar->maximum());
        QCOMPARE(edit_->RowBounds(top).first, top);
        const double at = static_cast<double>(top) / static_cast<double>(size);
        // A millionth of the text is allowed as the difference, which for the hex dump is about
        // 322,000 characters.
        QVERIFY2(std::abs(at - static_cast<double>(value) / bar->maximum()) < 1e-6,
                 qPrintable(QStringLiteral("%1 at %2").arg(top).arg(value)));
        QVERIFY(shown(top));
    }

    // Page Down from the middle: the next page, the caret on it.
    bar->setSliderPosition(bar->maximum() / 2);
    const std::size_t middle = edit_->TopPosition();
    // A click near the top left corner puts the caret on one of the first rows, so it has to lie
    // less than 200 characters after the top.
    QTest::mouseClick(edit_->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 8));
    const std::size_t clicked = edit_->CaretPosition();
    QVERIFY(clicked >= middle && clicked < middle + 200);
    Press(edit_, QStringLiteral("PgDown"));
    // The upper bound shows that the view went on by one page; a position rounded through the
    // bar's value could be off by far more.
    QVERIFY(edit_->TopPosition() > middle && edit_->TopPosition() < middle + 4000);
    QVERIFY(shown(edit_->CaretPosition()));
    Press(edit_, QStringLiteral("type:7"));
    QCOMPARE(edit_->Document().Size(), size + 1);
    // The caret stands right behind the 7, so the character went in where the caret was, even this
    // deep in the text.
    QCOMPARE(edit_->Document().CharAt(edit_->CaretPosition() - 1), char32_t('7'));
    QVERIFY(shown(edit_->CaretPosition()));
}

// Makes a main() with a QApplication that runs the class. The moc output is included after it
// because a class with Q_OBJECT declared in a source file needs its meta-object code in the same
// file.
QTEST_MAIN(TestByteEdit)
#include "tst_byteedit.moc"
