// What a screen reader gets of the text view: the text as shown, caret, selection,
// editing and the events of changes.
#include "engine/FileBytes.h"
#include "tests/support/FailingAllocations.h"
#include "textview/ByteEdit.h"
#include "textview/ByteEditAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace quorvel;

// Drives a shown TByteEdit through Qt's accessibility interfaces and compares the replies with its
// bytes, caret, selection and undo state. Two scales run side by side: byte positions in the
// stored text, and offsets in the shown text, where CR LF is a single newline. init builds a fresh
// widget holding kText before each test or data row, and cleanup takes it down again. Tests about
// events call ListenLikeAScreenReader first, clear the shared events list after their preparation,
// act, and then inspect what RecordEvent added. The later tests use generated dumps and failing
// allocations to reach the limits of reply size, int offsets and memory.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

namespace {

// Lines "ab" (CR LF), "cd" (lone CR), "ef" (lone LF), "g"; shown "ab\ncd\nef\ng".
const std::string kText = "ab\r\ncd\ref\ng";

// Holds copies of an event's values, so a test can look at them after the handler has returned and
// the event object is gone.
struct TEventRecord {
    QAccessible::Event type;
    // Stays -1 for event types that RecordEvent does not unpack.
    int position;
    // The inserted text of an insertion or an update, but the removed text of a removal, so read
    // it together with the type.
    QString text;
    QString removed; // of an update
};
// Global because the update handler is a plain function pointer with no place for a context. It
// gathers across steps, so a test clears it just before the action it wants to judge.
std::vector<TEventRecord> events;

// While this handler is installed, Qt hands it the events instead of passing them to the platform.
// The static casts rest on the event type, which Qt fixes for each of these event classes.
void RecordEvent(QAccessibleEvent* event) {
    TEventRecord record{event->type(), -1, {}, {}};
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        record.position = e->changePosition();
        record.text = e->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        record.position = e->changePosition();
        record.text = e->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        record.position = e->changePosition();
        record.text = e->textInserted();
        record.removed = e->textRemoved();
        break;
    }
    // A selection event derives from the cursor event, so one cast serves both. The position kept
    // for a selection is therefore that of its caret.
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        record.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    // Other types are still recorded, by type alone; quietDescription counts DescriptionChanged
    // this way.
    default:
        break;
    }
    events.push_back(record);
}

// Turns on the platform's accessibility as a screen reader would, so that events flow
// (to the recording handler).
void ListenLikeAScreenReader() {
    // Qt drops updates while accessibility is inactive, so the handler by itself would record
    // nothing; the platform has to be switched on as well.
    QAccessible::installUpdateHandler(RecordEvent);
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform != nullptr);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

// Counts what was recorded since the last events.clear(), whatever the order.
int Count(QAccessible::Event type) {
    int n = 0;
    for (const TEventRecord& e : events) {
        n += e.type == type ? 1 : 0;
    }
    return n;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, with init and cleanup around each run.
class TestByteEditAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void identity();
    void text_data();
    void text();
    void caret_data();
    void caret();
    void selection();
    void textAtOffset_data();
    void textAtOffset();
    void editing_data();
    void editing();
    void geometry();
    void attributes();
    void eventsOfEdits();
    void oneEventForAWrite();
    void highlightsRaiseNoEvents();
    void quietDescription();
    void repliesAreBounded_data();
    void repliesAreBounded();
    void longLineInParagraphs();
    void changesToldAsWhatTheyAre_data();
    void changesToldAsWhatTheyAre();
    void offsetsBeyondAnInt_data();
    void offsetsBeyondAnInt();
    void changeToldInFullOrNotMade();

private:
    // Asks for the interface of the present widget. Qt's accessibility cache owns the result, so a
    // caller must not delete it or keep it past cleanup.
    QAccessibleTextInterface* Text() const {
        return QAccessible::queryAccessibleInterface(edit_.get())->textInterface();
    }
    // Rebuilt for each run, so undo steps, highlights and descriptions do not leak from one test
    // into the next.
    std::unique_ptr<TByteEdit> edit_;
};

// A fixed font, pixel size and widget size keep the layout steady for geometry. The widget is
// exposed and focused before the text goes in, since later tests send it keys. Clearing the events
// comes last, which also drops the records of the previous test.
void TestByteEditAccessible::init() {
    edit_ = std::make_unique<TByteEdit>();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    edit_->setFont(font);
    edit_->resize(400, 200);
    edit_->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit_.get()));
    edit_->SetFocus();
    edit_->SetText(kText);
    events.clear();
}

// Runs after failed tests too. Accessibility goes off and the handler is removed before the widget
// dies, so its destruction adds no records and the next test starts silent until it asks to
// listen.
void TestByteEditAccessible::cleanup() {
    if (QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->setActive(false);
    }
    QAccessible::installUpdateHandler(nullptr);
    edit_.reset();
}

void TestByteEditAccessible::identity() {
    edit_->setAccessibleName(QStringLiteral("Hex"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit_.get());
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Hex"));
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->editableTextInterface() != nullptr);
    // A short text is given whole as the value; repliesAreBounded expects an empty value for a
    // huge one.
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("ab\ncd\nef\ng"));
}

void TestByteEditAccessible::text_data() {
    QTest::addColumn<std::string>("written");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("every break one newline") << kText << QString() << "ab\ncd\nef\ng";
    // CR LF, LF, CR, CR LF: six bytes make four breaks, so a CR right before a CR LF counts
    // separately.
    QTest::newRow("breaks only") << std::string("\r\n\n\r\r\n") << QString() << "\n\n\n\n";
    QTest::newRow("empty") << std::string() << QString() << QString();
    // U+1F600 takes two UTF-16 units and so two offsets; U+FDD0 takes one.
    QTest::newRow("wide characters as typed") << std::string() << "a\U0001F600\uFDD0\nb"
                                              << "a\U0001F600\uFDD0\nb";
    // The paste goes in front of the written bytes, so its last character meets their "a". After
    // that "a" come CR LF, CR, CR LF and LF, shown as four newlines, then "b" and a final newline
    // from the lone CR.
    QTest::newRow("breaks of every kind with wide characters")
        << std::string("a\r\n\r\r\n\nb\r") << "x\U0001F600\r\ny\U0001F600"
        << "x\U0001F600\ny\U0001F600a\n\n\n\nb\n";
    // Each byte becomes the code point of the same number: 0xa0 is shown as U+00A0 and 0xff as
    // U+00FF.
    QTest::newRow("Latin-1 as itself")
        << std::string("\xa0\t\xff") << QString() << "\u00a0\t\u00ff";
}

// Checks the shown text as a whole, then its tail from each character start, then the mapping
// between byte positions and offsets in both directions.
void TestByteEditAccessible::text() {
    QFETCH(std::string, written);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    edit_->SetText(written);
    // SetText takes bytes, so wide characters have to enter as a QString through ReplaceRange.
    if (!pasted.isEmpty()) {
        edit_->ReplaceRange(0, 0, pasted);
    }
    QAccessibleTextInterface* text = Text();
    // Both sides count UTF-16 units, so a character outside the basic plane adds two.
    QCOMPARE(text->characterCount(), shown.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    // Any piece reads as the same piece of the whole.
    for (int from = 0; from <= shown.size(); ++from) {
        if (from < shown.size() && shown[from].isLowSurrogate()) {
            continue; // not a character's start
        }
        QCOMPARE(text->text(from, static_cast<int>(shown.size())), shown.mid(from));
    }
    // Every caret position maps to an offset and back.
    const std::string bytes = edit_->Text();
    // The end of the text is a caret position too, hence <= in the condition.
    for (std::size_t pos = 0; pos <= bytes.size(); ++pos) {
        // In kText this skips position 3, which lies after the CR at 2 and before the LF at 3. A
        // lone CR is not skipped.
        if (pos > 0 && bytes[pos - 1] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            continue; // between CR and LF: no caret position
        }
        edit_->SetSelStart(pos);
        const int offset = text->cursorPosition();
        // The caret is moved away first; otherwise a setCursorPosition that did nothing would
        // still pass, except at position 0.
        edit_->SetSelStart(0);
        text->setCursorPosition(offset);
        QCOMPARE(edit_->SelStart(), pos);
    }
}

// Positions count bytes of kText and offsets count shown characters. Only the CR LF shrinks, so
// from there on the offset is the position less one: byte 4 is offset 3, byte 11 is offset 10.
void TestByteEditAccessible::caret_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("before CR LF") << 2 << 2;
    QTest::newRow("after CR LF") << 4 << 3;
    QTest::newRow("before a lone CR") << 6 << 5;
    QTest::newRow("after a lone CR") << 7 << 6;
    QTest::newRow("after a lone LF") << 10 << 9;
    QTest::newRow("end") << 11 << 10;
}

// Tests the mapping both ways, from the edit to the interface and back, and that placing the caret
// leaves no selection.
void TestByteEditAccessible::caret() {
    QFETCH(int, position);
    QFETCH(int, offset);
    edit_->SetSelStart(static_cast<std::size_t>(position));
    QCOMPARE(Text()->cursorPosition(), offset);
    edit_->SetSelStart(0);
    Text()->setCursorPosition(offset);
    QCOMPARE(edit_->SelStart(), static_cast<std::size_t>(position));
    QCOMPARE(edit_->SelLength(), std::size_t{0});
}

void TestByteEditAccessible::selection() {
    QAccessibleTextInterface* text = Text();
    QCOMPARE(text->selectionCount(), 0);
    edit_->SetSelStart(1);
    // Bytes 1 to 10, nine of them, but eight shown characters because CR LF is one newline; so the
    // offsets run from 1 to 9.
    edit_->SetSelLength(9); // "b\r\ncd\ref\n"
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 9);
    // Offsets 3 to 6 are bytes 4 to 7. The newline at offset 5 stands for the lone CR, and the
    // selected bytes keep it as it is stored.
    text->setSelection(0, 3, 6); // "cd\n"
    QCOMPARE(edit_->SelStart(), std::size_t{4});
    QCOMPARE(edit_->SelText(), std::string("cd\r"));
    // Drops the selection but leaves the text in place: the whole of kText can still be selected
    // below.
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    text->addSelection(0, 10);
    QCOMPARE(edit_->SelText(), kText);
}

// Offsets refer to "ab\ncd\nef\ng", whose newlines are at 2, 5 and 8. The start and end columns
// are the range reported with the text, the end being exclusive.
void TestByteEditAccessible::textAtOffset_data() {
    QTest::addColumn<QString>("where"); // at, before or after
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("char at a break") << "at" << QAccessible::CharBoundary << 2 << "\n" << 2 << 3;
    QTest::newRow("char before, a break") << "before" << QAccessible::CharBoundary << 3 << "\n"
                                          << 2 << 3;
    QTest::newRow("char after") << "after" << QAccessible::CharBoundary << 2 << "c" << 3 << 4;
    QTest::newRow("word") << "at" << QAccessible::WordBoundary << 4 << "cd" << 3 << 5;
    // A line carries its own break: "cd\n" spans 3 to 6, so the next line starts exactly at 6.
    QTest::newRow("line") << "at" << QAccessible::LineBoundary << 4 << "cd\n" << 3 << 6;
    QTest::newRow("line before") << "before" << QAccessible::LineBoundary << 4 << "ab\n" << 0 << 3;
    QTest::newRow("line after") << "after" << QAccessible::LineBoundary << 4 << "ef\n" << 6 << 9;
    // Offset 10 is the end of the text, past the last character, and still belongs to the last
    // line.
    QTest::newRow("last line") << "at" << QAccessible::LineBoundary << 10 << "g" << 9 << 10;
    // When nothing follows, the answer is an empty range at the end of the text, 10 to 10, and not
    // -1.
    QTest::newRow("nothing after the last line")
        << "after" << QAccessible::LineBoundary << 9 << QString() << 10 << 10;
    QTest::newRow("paragraph") << "at" << QAccessible::ParagraphBoundary << 1 << "ab\n" << 0 << 3;
    QTest::newRow("whole text") << "at" << QAccessible::NoBoundary << 5 << "ab\ncd\nef\ng" << 0
                                << 10;
}

// The range starts out as -1, which no row expects, so a call that leaves it unset fails.
void TestByteEditAccessible::textAtOffset() {
    QFETCH(QString, where);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, offset);
    QFETCH(QString, result);
    QFETCH(int, start);
    QFETCH(int, end);
    QAccessibleTextInterface* text = Text();
    int from = -1;
    int to = -1;
    QString got;
    if (where == QLatin1String("at")) {
        got = text->textAtOffset(offset, boundary, &from, &to);
    } else if (where == QLatin1String("before")) {
        got = text->textBeforeOffset(offset, boundary, &from, &to);
    } else {
        got = text->textAfterOffset(offset, boundary, &from, &to);
    }
    QCOMPARE(got, result);
    QCOMPARE(from, start);
    QCOMPARE(to, end);
}

// Rows give offsets in the shown text and the bytes expected afterwards. For "delete" the new text
// is unused, and for "insert" the end is.
void TestByteEditAccessible::editing_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<std::string>("result");
    // Offset 3 is byte 4, the start of "cd". The newline of the inserted text is stored as CR LF
    // here.
    QTest::newRow("insert a line") << "insert" << 3 << 3 << "X\n"
                                   << std::string("ab\r\nX\r\ncd\ref\ng");
    // One shown character goes, but two bytes: CR and LF leave together, with no stray half.
    QTest::newRow("delete a CR LF")
        << "delete" << 2 << 3 << QString() << std::string("abcd\ref\ng");
    // Offsets 1 to 7 are bytes 1 to 8, "b", CR LF, "cd", CR and "e". What stays is "a" followed by
    // "f", LF and "g".
    QTest::newRow("delete across breaks")
        << "delete" << 1 << 7 << QString() << std::string("af\ng");
    // U+0100 does not fit in a byte, and the bytes read back hold "?" for it. The CR LF, CR and LF
    // around the replaced word keep their kinds.
    QTest::newRow("replace keeps other breaks")
        << "replace" << 3 << 5 << "\u0100" << std::string("ab\r\n?\ref\ng");
}

void TestByteEditAccessible::editing() {
    QFETCH(QString, operation);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, newText);
    QFETCH(std::string, result);
    QAccessibleEditableTextInterface* editable =
        QAccessible::queryAccessibleInterface(edit_.get())->editableTextInterface();
    if (operation == QLatin1String("insert")) {
        editable->insertText(start, newText);
    } else if (operation == QLatin1String("delete")) {
        editable->deleteText(start, end);
    } else {
        editable->replaceText(start, end, newText);
    }
    QCOMPARE(edit_->Text(), result);
    // An edit made through the accessibility interface can be undone, like one from the keyboard.
    QVERIFY(edit_->CanUndo());
}

void TestByteEditAccessible::geometry() {
    QAccessibleTextInterface* text = Text();
    // These offsets are letters; the newlines at 2, 5 and 8 are left out.
    for (int offset : {0, 1, 3, 4, 6, 9}) {
        const QRect r = text->characterRect(offset);
        QVERIFY(r.width() > 0 && r.height() > 0);
        // The point lies a quarter of the width left of the centre, well inside the left half of
        // the character, so it has to map back to that same offset.
        QCOMPARE(text->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), offset);
    }
    // Rows go down the screen.
    QVERIFY(text->characterRect(3).top() > text->characterRect(0).top());
    QCOMPARE(text->characterRect(4).top(), text->characterRect(3).top());
    // A point far outside the text gives -1 and is not pulled to the nearest character.
    QCOMPARE(text->offsetAtPoint(QPoint(-1000, -1000)), -1);
}

void TestByteEditAccessible::attributes() {
    // Highlights are given as byte start and length: bytes 4 to 6 are offsets 3 to 5.
    edit_->SetExtraHighlights({{4, 2}}); // "cd"
    QAccessibleTextInterface* text = Text();
    int start = -1;
    int end = -1;
    const QColor soft = edit_->ExtraHighlightColor();
    QCOMPARE(text->attributes(4, &start, &end), QStringLiteral("background-color:rgb(%1,%2,%3);")
                                                    .arg(soft.red())
                                                    .arg(soft.green())
                                                    .arg(soft.blue()));
    QCOMPARE(start, 3);
    QCOMPARE(end, 5);
    // Characters without a highlight form runs too, and such a run goes on across line breaks: 0
    // to 3 holds "ab" and its newline, and 5 to 10 below holds everything after "cd".
    QCOMPARE(text->attributes(1, &start, &end), QString());
    QCOMPARE(start, 0);
    QCOMPARE(end, 3);
    QCOMPARE(text->attributes(7, &start, &end), QString());
    QCOMPARE(start, 5);
    QCOMPARE(end, 10);

    // Over a line break, the characters carry the colour and the break does not.
    edit_->SetExtraHighlights({{0, 6}}); // "ab", CR LF, "cd"
    QVERIFY(!text->attributes(1, &start, &end).isEmpty());
    QCOMPARE(start, 0);
    QCOMPARE(end, 2);
    QCOMPARE(text->attributes(2, &start, &end), QString());
    QCOMPARE(start, 2);
    QCOMPARE(end, 3);
    QVERIFY(!text->attributes(3, &start, &end).isEmpty());
    QCOMPARE(start, 3);
    QCOMPARE(end, 5);
}

// Walks through typing, deleting, selecting and replacing, each step working on the text and caret
// the step before it left behind.
void TestByteEditAccessible::eventsOfEdits() {
    ListenLikeAScreenReader();
    edit_->SetSelStart(4);
    events.clear();
    QTest::keyClicks(edit_.get(), QStringLiteral("x"));
    QCOMPARE(Count(QAccessible::TextInserted), 1);
    // The insertion is expected first, with the caret's move after it. Byte 4 is offset 3, where
    // the "x" lands.
    QCOMPARE(events.front().position, 3);
    QCOMPARE(events.front().text, QStringLiteral("x"));
    QCOMPARE(Count(QAccessible::TextCaretMoved), 1);
    events.clear();
    QTest::keyClick(edit_.get(), Qt::Key_Backspace);
    // The first Backspace takes the "x", the second the whole CR LF. That joins "ab" and "cd" and
    // puts the caret at offset 2.
    QTest::keyClick(edit_.get(), Qt::Key_Backspace);
    QCOMPARE(Count(QAccessible::TextRemoved), 2);
    QCOMPARE(events.back().type, QAccessible::TextCaretMoved);
    QCOMPARE(events.back().position, 2); // before the "\n" of CR LF
    events.clear();
    QTest::keyClick(edit_.get(), Qt::Key_Right, Qt::ShiftModifier);
    // Extending the selection moves the caret as well, yet one selection event has to tell both.
    QCOMPARE(events.size(), std::size_t{1});
    QCOMPARE(events.front().type, QAccessible::TextSelectionChanged);
    events.clear();
    QTest::keyClick(edit_.get(), Qt::Key_Return);
    // Replacing the selected "c" counts as one update, not as a removal followed by an insertion.
    QCOMPARE(Count(QAccessible::TextUpdated), 1); // the selection became "\n"
}

// Highlights change what the attributes say, nothing else: no event, no caret move.
void TestByteEditAccessible::highlightsRaiseNoEvents() {
    ListenLikeAScreenReader();
    edit_->SetSelStart(4);
    events.clear();
    // The ranges overlap one another. The one at 2 covers exactly the CR LF, and the one at 3
    // starts between its two bytes.
    for (std::size_t start = 0; start < 8; ++start) {
        edit_->SetExtraHighlights({{start, 2}});
    }
    edit_->SetExtraHighlights({});
    QVERIFY(events.empty());
    QCOMPARE(Text()->cursorPosition(), 3); // position 4 is after the CR LF: offset 3
}

// The description its owner sets quietly is what a reader reads when it asks, told by
// no event (Qt's own description is told at each change, which a reader speaks at once
// for the focused object); without one the widget's own description stands.
void TestByteEditAccessible::quietDescription() {
    ListenLikeAScreenReader();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit_.get());
    edit_->setAccessibleDescription(QStringLiteral("Hex digits"));
    // Qt's own description does raise an event, which proves the handler works; without that, the
    // empty lists below would prove nothing.
    QCOMPARE(Count(QAccessible::DescriptionChanged), 1);
    events.clear();
    // The second text must replace the first without an event, as the first replaced the widget's
    // own description.
    for (const QString& text : {QStringLiteral("Offset 0"), QStringLiteral("Offset 1")}) {
        edit_->SetQuietDescription(text);
        QCOMPARE(accessible->text(QAccessible::Description), text);
    }
    QVERIFY(events.empty());
    edit_->SetQuietDescription({});
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Hex digits"));
    QVERIFY(events.empty());
}

void TestByteEditAccessible::oneEventForAWrite() {
    ListenLikeAScreenReader();
    // The caret already stands at the start, so the write has no move of it to report and the
    // update can be the sole event.
    edit_->SetSelStart(0);
    events.clear();
    std::string big;
    for (int i = 0; i < 500000; ++i) {
        big += "0F\r\n";
    }
    edit_->SetText(std::move(big));
    QCOMPARE(events.size(), std::size_t{1});
    QCOMPARE(events.front().type, QAccessible::TextUpdated);
    // Each line has four bytes but three shown characters, so 500000 lines make 1500000 characters
    // and not 2000000.
    QCOMPARE(Text()->characterCount(), 1500000);
}

// A one-line dump of `bytes` bytes, as an import shows a binary file: three
// characters a byte, made on demand.
void WriteDump(TByteEdit& edit, std::size_t bytes) {
    edit.SetPieces({DumpPiece(TByteBlock::Adopt(std::string(bytes, '\x4d')), TBaseKind::bkHex)});
}

// No reply carries more than a bounded amount of text, whatever is asked: the range it
// tells is the range of the text it gives.
void TestByteEditAccessible::repliesAreBounded_data() {
    QTest::addColumn<QString>("ask");
    QTest::newRow("text of everything") << "text";
    QTest::newRow("whole text as a unit") << "none";
    QTest::newRow("paragraph of a one-line dump") << "paragraph";
    QTest::newRow("sentence after it") << "sentence after";
    QTest::newRow("value") << "value";
    QTest::newRow("attributes in a long highlighted word") << "attributes";
}

// The attributes row works on plain text and ends early. The others ask about one huge dump and
// share the checks at the end: at most 1 << 20 characters, a range as long as the text, and the
// same text when that range is asked for.
void TestByteEditAccessible::repliesAreBounded() {
    QFETCH(QString, ask);
    QAccessibleTextInterface* text = Text();
    if (ask == QLatin1String("attributes")) {
        // One run of a highlight's characters, six million of them.
        edit_->SetText(std::string(6 << 20, '7'));
        edit_->SetExtraHighlights({{0, edit_->Document().Size()}});
        int from = -1;
        int to = -1;
        // Asks at the middle of 6291456 highlighted characters. The run told may be cut to 1048576
        // characters, but it must still contain the offset asked about.
        QVERIFY(!text->attributes(3 << 20, &from, &to).isEmpty());
        QVERIFY(from <= 3 << 20 && 3 << 20 < to);
        QVERIFY(to - from <= 1 << 20);
        return;
    }
    WriteDump(*edit_, 2 << 20); // six million characters on one line
    // 2097152 bytes give 6291455 characters: three for each, less the missing last separator.
    QCOMPARE(text->characterCount(), 3 * (2 << 20) - 1);
    int from = -1;
    int to = -1;
    QString got;
    if (ask == QLatin1String("text")) {
        got = text->text(0, text->characterCount());
        // text() reports no range, so one is made from the length of the reply. The comparison at
        // the end then checks that a cut reply is the beginning of the text.
        from = 0;
        to = static_cast<int>(got.size());
    } else if (ask == QLatin1String("none")) {
        got = text->textAtOffset(7, QAccessible::NoBoundary, &from, &to);
    } else if (ask == QLatin1String("paragraph")) {
        got = text->textAtOffset(3 << 20, QAccessible::ParagraphBoundary, &from, &to);
    } else if (ask == QLatin1String("sentence after")) {
        got = text->textAfterOffset(5, QAccessible::SentenceBoundary, &from, &to);
    } else {
        got = QAccessible::queryAccessibleInterface(edit_.get())->text(QAccessible::Value);
        // An empty range lets the shared checks below hold for the empty value too.
        from = to = 0;
        QVERIFY(got.isEmpty()); // read through the text interface instead
    }
    QVERIFY(got.size() <= (1 << 20));
    QCOMPARE(to - from, static_cast<int>(got.size()));
    QCOMPARE(got, text->text(from, to));
}

// A long line is read as paragraphs of a bounded length that follow each other.
void TestByteEditAccessible::longLineInParagraphs() {
    WriteDump(*edit_, 10000);
    QAccessibleTextInterface* text = Text();
    int from = -1;
    int to = -1;
    const QString first = text->textAtOffset(10, QAccessible::ParagraphBoundary, &from, &to);
    QCOMPARE(from, 0);
    // The first paragraph must stop before the line does, or there would be no second one to
    // compare.
    QVERIFY(to > 0 && to < text->characterCount());
    int nextFrom = -1;
    int nextTo = -1;
    text->textAfterOffset(10, QAccessible::ParagraphBoundary, &nextFrom, &nextTo);
    QCOMPARE(nextFrom, to);
    int before = -1;
    int beforeEnd = -1;
    // Asked from the start of the second paragraph, the one before must be the first again: the
    // cuts may not depend on the direction of reading.
    QCOMPARE(text->textBeforeOffset(nextFrom, QAccessible::ParagraphBoundary, &before, &beforeEnd),
             first);
    // The last one ends the line.
    const int last = text->characterCount() - 1;
    text->textAtOffset(last, QAccessible::ParagraphBoundary, &from, &to);
    // The last paragraph reaches the end of the text exactly, so no characters are left out of the
    // reading.
    QCOMPARE(to, text->characterCount());
}

// Each change is told as what it is: what went and what came, at its place, bounded.
void TestByteEditAccessible::changesToldAsWhatTheyAre_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");
    const QString big(59999, QLatin1Char('7'));
    QTest::newRow("undo of typing")
        << "undo" << int(QAccessible::TextRemoved) << 59999 << QStringLiteral("A") << QString();
    QTest::newRow("redo of typing")
        << "redo" << int(QAccessible::TextInserted) << 59999 << QString() << QStringLiteral("A");
    QTest::newRow("clear") << "clear" << int(QAccessible::TextRemoved) << 0
                           << big.left(int(kMaxEventText)) << QString();
    QTest::newRow("write") << "write" << int(QAccessible::TextUpdated) << 0
                           << big.left(int(kMaxEventText)) << QStringLiteral("12 34");
    // The "A" is still there in this row, so the text deleted is one character longer than in the
    // rows for clear and write.
    QTest::newRow("delete of everything")
        << "delete all" << int(QAccessible::TextRemoved) << 0
        << (big + QLatin1Char('A')).left(int(kMaxEventText)) << QString();
}

// Brings the edit to the state each change starts from, clears the events of that preparation,
// makes the change and looks for the event that tells it.
void TestByteEditAccessible::changesToldAsWhatTheyAre() {
    QFETCH(QString, change);
    QFETCH(int, type);
    QFETCH(int, position);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);
    ListenLikeAScreenReader();
    edit_->SetText(std::string(59999, '7'));
    edit_->SetSelStart(59999);
    QTest::keyClicks(edit_.get(), QStringLiteral("A"));
    // Redo needs something undone, and this undo has to come before the clearing so that its own
    // removal is not taken for the answer.
    if (change == QLatin1String("redo")) {
        QTest::keyClick(edit_.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    events.clear();
    if (change == QLatin1String("undo")) {
        QTest::keyClick(edit_.get(), Qt::Key_Z, Qt::ControlModifier);
    } else if (change == QLatin1String("redo")) {
        QTest::keyClick(edit_.get(), Qt::Key_Y, Qt::ControlModifier);
    } else if (change == QLatin1String("clear")) {
        // Takes the typed "A" back first, so that the text removed is the 59999 digits alone. The
        // events of this undo are dropped before the change under test.
        edit_->Undo();
        events.clear();
        edit_->Clear();
    } else if (change == QLatin1String("write")) {
        edit_->Undo();
        events.clear();
        edit_->SetText("12 34");
    } else {
        QTest::keyClick(edit_.get(), Qt::Key_A, Qt::ControlModifier);
        events.clear();
        QTest::keyClick(edit_.get(), Qt::Key_Delete);
    }
    // Caret and selection events may stand beside the change, so the search looks for the first
    // event that tells of text.
    const auto told = std::find_if(events.begin(), events.end(), [](const TEventRecord& e) {
        return e.type == QAccessible::TextInserted || e.type == QAccessible::TextRemoved ||
               e.type == QAccessible::TextUpdated;
    });
    QVERIFY(told != events.end());
    QCOMPARE(int(told->type), type);
    QCOMPARE(told->position, position);
    // An update fills both fields, while a removal and an insertion share the text field; the
    // expected column is chosen accordingly.
    if (told->type == QAccessible::TextUpdated) {
        QCOMPARE(told->removed, removed);
        QCOMPARE(told->text, inserted);
    } else {
        QCOMPARE(told->text, told->type == QAccessible::TextRemoved ? removed : inserted);
    }
    // Exactly one event in total: a replacement told as a removal plus an insertion would fail
    // here.
    QCOMPARE(Count(QAccessible::TextInserted) + Count(QAccessible::TextRemoved) +
                 Count(QAccessible::TextUpdated),
             1);
}

// Offsets past what an int holds cannot be asked for: the view tells the truth for
// those it can address, and never wraps around; a caret, a selection or a change beyond
// them is told at the last offset, or not at all.
void TestByteEditAccessible::offsetsBeyondAnInt_data() {
    QTest::addColumn<bool>("fromDisk"); // a sparse file of 100 GiB, else 260 MiB in memory
    QTest::addColumn<bool>("rows");     // rows of 16 values with offsets and characters
    QTest::newRow("260 dumps of 1 MiB") << false << false;
    QTest::newRow("a sparse file of 100 GiB") << true << false;
    QTest::newRow("a sparse file of 100 GiB, in rows") << true << true;
}

// Builds a document whose positions exceed INT_MAX, reads around the last int offset, then selects
// and edits beyond it. The view has to stop at INT_MAX without wrapping to negative numbers.
void TestByteEditAccessible::offsetsBeyondAnInt() {
    QFETCH(bool, fromDisk);
    QFETCH(bool, rows);
    QTemporaryDir dir;
    if (fromDisk) {
        const QString path = dir.filePath(QStringLiteral("sparse.bin"));
        QFile file(path);
        // Resizing sets the length without writing any data, and the file is closed before
        // TFileBytes opens it by its path.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64{100} << 30));
        file.close();
        edit_->SetPieces({DumpPiece(TByteBlock::OverFile(TFileBytes::Open(path.toStdString())),
                                    TBaseKind::bkBin)});
    } else {
        // 260 dumps of one mebibyte in binary: over 2^31 characters from 1 MiB of memory.
        const auto block = TByteBlock::Adopt(std::string(1 << 20, '\x5a'));
        // The pieces are built from the same block, so the document grows without its bytes being
        // copied. 260 MiB at eight binary digits a byte is already 2181038080 characters, above
        // the 2147483647 of INT_MAX.
        TPieceList pieces(260, DumpPiece(block, TBaseKind::bkBin));
        edit_->SetPieces(std::move(pieces));
    }
    if (rows) {
        edit_->SetValueRows({TBaseKind::bkBin, 16});
        edit_->SetRowMargins({true, true, true});
    }
    const std::size_t size = edit_->Document().Size();
    // Guards the test itself: with a smaller document, the checks below would not reach the limit.
    QVERIFY(size > static_cast<std::size_t>(INT_MAX));
    // A highlight over all of it, as the linked selection of Select all makes one.
    edit_->SetExtraHighlights({{0, size}});
    QAccessibleTextInterface* text = Text();
    // The count stops at INT_MAX although the document is longer.
    QCOMPARE(text->characterCount(), INT_MAX);
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
        // The offsets lie shortly before the limit, on the last one that still has a character
        // after it, and on the limit itself, which serves as the end of the text.
        for (const int offset : {INT_MAX - 9, INT_MAX - 1, INT_MAX}) {
            for (const int side : {-1, 0, 1}) { // text before, at and after the offset
                int from = -1;
                int to = -1;
                QString got = side < 0    ? text->textBeforeOffset(offset, boundary, &from, &to)
                              : side == 0 ? text->textAtOffset(offset, boundary, &from, &to)
                                          : text->textAfterOffset(offset, boundary, &from, &to);
                QVERIFY(from >= 0 && from <= to);
                if (rows && boundary == QAccessible::LineBoundary && from < to) {
                    // The row as shown: its offset before the text, its characters after.
                    got = got.section(QLatin1Char(' '), 1, -2);
                }
                QCOMPARE(to - from, static_cast<int>(got.size()));
                QCOMPARE(got, text->text(from, to));
            }
            int from = -1;
            int to = -1;
            text->attributes(offset, &from, &to);
            // The offset may equal the end of the run here, because INT_MAX is itself the end of
            // what can be addressed.
            QVERIFY(from >= 0 && from <= offset && offset <= to);
            QVERIFY(to - from <= 1 << 20);
        }
    }
    text->setCursorPosition(INT_MAX - 1);
    QCOMPARE(text->cursorPosition(), INT_MAX - 1);

    // Beyond the last offset: the caret, the selection and the events stay at it.
    ListenLikeAScreenReader();
    // Five positions are selected, but both ends lie past the limit, so start and end are both
    // told as INT_MAX.
    edit_->SetSelection(size - 10, size - 5);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, INT_MAX);
    QCOMPARE(end, INT_MAX);
    QCOMPARE(text->cursorPosition(), INT_MAX);
    // Without this check the loop below would pass on an empty list.
    QVERIFY(Count(QAccessible::TextSelectionChanged) > 0);
    for (const TEventRecord& e : events) {
        if (e.type == QAccessible::TextSelectionChanged || e.type == QAccessible::TextCaretMoved) {
            QCOMPARE(e.position, INT_MAX);
        }
    }
    events.clear();
    // The edit itself succeeds. As its place has no offset that could be told, no text event is
    // raised, rather than one at a wrong position.
    QVERIFY(edit_->ReplaceRange(size - 10, 1, QStringLiteral("1")));
    QCOMPARE(Count(QAccessible::TextInserted) + Count(QAccessible::TextRemoved) +
                 Count(QAccessible::TextUpdated),
             0);
    QCOMPARE(text->cursorPosition(), INT_MAX);
}

// With a screen reader listening, an edit that runs out of memory anywhere is either
// not made at all, or made and told in full: the signal that ends the link, the undo
// step, and the text.
void TestByteEditAccessible::changeToldInFullOrNotMade() {
    ListenLikeAScreenReader();
    const std::string start(5000, '1');
    // Brings text, selection and undo history back to the same start, so that the rounds are alike
    // and the count from the first run applies to them. A fresh SetText leaves nothing to undo,
    // which the check of CanUndo below relies on.
    auto reset = [&] {
        edit_->SetText(start);
        edit_->SetSelStart(100);
        edit_->SetSelLength(10);
    };
    const QString paste = QStringLiteral("AB\r\nCD");
    reset();
    long allocations = 0;
    {
        // With -1 no allocation is made to fail; this pass just counts them. The inner block ends
        // the object's life before the text is read.
        const test::TFailingAllocations counting(-1);
        edit_->ReplaceRange(edit_->SelStart(), edit_->SelLength(), paste);
        allocations = counting.Made();
    }
    // The result of the undisturbed edit is the standard for the rounds in which the edit goes
    // through.
    const std::string changed = edit_->Text();
    for (long failing = 0; failing < allocations; ++failing) {
        reset();
        // Created after reset, so signals from preparing the text are not counted, and outside the
        // failing block, so its own allocations are not hit.
        QSignalSpy edited(edit_.get(), &TByteEdit::TextEdited);
        bool failed = false;
        {
            const test::TFailingAllocations failure(failing);
            try {
                edit_->ReplaceRange(edit_->SelStart(), edit_->SelLength(), paste);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        // Unchanged text is accepted only together with an exception, no signal and no undo step;
        // a silent failure would not pass.
        if (edit_->Text() == start) {
            QVERIFY(failed);
            QCOMPARE(edited.count(), 0);
            QVERIFY(!edit_->CanUndo());
        } else {
            // Changed text must be the complete result, signalled once and undoable. Whether an
            // exception was also thrown is left open here.
            QCOMPARE(edit_->Text(), changed);
            QCOMPARE(edited.count(), 1);
            QVERIFY(edit_->CanUndo());
        }
        // Painting the widget after the failure checks that the edit can still lay out and draw
        // its text.
        QVERIFY(!edit_->grab().isNull()); // usable
    }
}

// Supplies a main that creates the QApplication, which must exist before init builds a widget.
QTEST_MAIN(TestByteEditAccessible)
#include "tst_byteedit_accessible.moc"
