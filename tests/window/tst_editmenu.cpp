// Where the caret stands (the status bar's caret field), Go to offset, Find with Find
// next and Find previous, and the zoom of the views, driven as a user would.
#include "main/CaretStatus.h"
#include "main/MenuItemAccessible.h"
#include "main/ViewZoom.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Indexed by base: 0 is Hex, 1 Dec, 2 Bin. The button names below, Base() and the casts of a row's
// number to TBaseKind count on the same order, so a change here must be made in all of them.
const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};
const char* const kButtonNames[] = {"BtnConvFromHex", "BtnConvFromDec", "BtnConvFromBin"};

// Any name but "hex" and "dec" gives 2, so a misspelt base in a data row drives the Bin view
// without an error.
int Base(const QString& name) {
    return name == "hex" ? 0 : name == "dec" ? 1 : 2;
}

// Counts the times a widget is shown: a notice tells screen readers each time.
class TShowCounter : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so a counter on the stack
    // stops counting at the end of its scope and needs no removal.
    explicit TShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shown;
        }
        // The base class returns false, so the Show event still reaches the widget: counting
        // changes nothing in what is shown or told.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// QtTest runs the private slots and takes the rows of each from the slot of the same name ending
// in _data; the helpers above them are plain methods, so they aren't run as tests. A helper that
// opens a window registers its handler before it presses the key, because the key press comes back
// only when the window has closed.
class Tst_editmenu : public TWindowTest {
    Q_OBJECT

private:
    TByteEdit& ViewNamed(const QString& name) { return View(*form_, kViewNames[Base(name)]); }

    // The caret field's text as screen readers get it: whole, however narrow the field.
    QString Field() const {
        // The label's text() may be a shortened form, so the expected strings are compared with
        // the accessible name instead; CheckShown() is what looks at text().
        return QAccessible::queryAccessibleInterface(Child<QLabel>(*form_, "StatusCaret"))
            ->text(QAccessible::Name);
    }
    // Whether the field shows `whole` or a shorter form of it, in the room it has.
    void CheckShown(const QString& whole) const {
        // The QVERIFY2 checks in here return from this helper only: a failure marks the test as
        // failed, but the caller goes on with its next line.
        const auto* field = Child<QLabel>(*form_, "StatusCaret");
        const QString shown = field->text();
        // The text has to fit the label's inner width in pixels, so the outcome depends on the
        // font and on the window's size at that moment.
        QVERIFY2(field->fontMetrics().horizontalAdvance(shown) <= field->contentsRect().width(),
                 qPrintable(shown));
        // A shorter form leaves parts out and adds none.
        QVERIFY2(shown.size() <= whole.size() && shown.isEmpty() == whole.isEmpty(),
                 qPrintable(shown + QStringLiteral(" | ") + whole));
        // Words are compared one by one, without brackets and colons: "(3 bytes)" gives "3" and
        // "bytes", and both must occur in the whole text. Case is ignored, so a shorter form may
        // begin with another word. An empty field splits into one empty word, which passes.
        for (QString word : shown.split(QLatin1Char(' '))) {
            word.remove(QRegularExpression(QStringLiteral("[():]")));
            QVERIFY2(whole.contains(word, Qt::CaseInsensitive),
                     qPrintable(word + QStringLiteral(" | ") + whole));
        }
    }

    // Types `text` into the view of `base` ("\n" is Enter), and converts it unless told.
    void Type(int base, const QByteArray& text, bool convert = true) {
        // The click gives the view the focus and puts the caret near its top left corner.
        // Characters go in one by one because Enter needs a key click of its own; in the view it
        // becomes CR LF, two positions, which the carets in the data rows count.
        TByteEdit& view = View(*form_, kViewNames[base]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        for (const char c : text) {
            if (c == '\n') {
                QTest::keyClick(&view, Qt::Key_Return);
            } else {
                QTest::keyClicks(&view, QString(QLatin1Char(c)));
            }
        }
        // Without the conversion the other two views keep what they held, and bad input stays in
        // the view without an error message.
        if (convert) {
            QTest::mouseClick(Child<QPushButton>(*form_, kButtonNames[base]), Qt::LeftButton);
        }
    }

    // Imports `bytes` as a file into the view of `kind`, with its conversion.
    void Import(const QByteArray& bytes, TBaseKind kind = TBaseKind::bkHex) {
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("in.bin"), bytes);
        // The file name is queued before this call because the import asks for it while it runs.
        // The conversion has ended when the call returns, so callers can check errors and views
        // right after it.
        form_->ImportFromFile(kind);
    }

    // Makes the main window active again after a window of its own was closed, as the
    // window manager of a desktop does (the offscreen platform leaves none active).
    void Reactivate() {
        // Shortcuts and hasFocus() work only in an active window, so a test that presses a key or
        // checks the focus after a window has closed needs this first.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // Opens Go to offset with Ctrl+G in `view`, types `typed` and presses Enter. Returns
    // the error the window showed, if any (the window is then closed with Escape).
    QString GoTo(TByteEdit& view, const QString& typed) {
        // Messages pile up in one list during a test. Its length from before tells a message of
        // this call from an older one, which back() alone would return as if it were new.
        const std::size_t errors = (*dialogs_)->errors.size();
        bool ran = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            ran = true;
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditOffset"));
            QVERIFY(edit != nullptr);
            edit->clear();
            QTest::keyClicks(edit, typed);
            // A good offset closes the window here. If it is still visible afterwards, the offset
            // was refused, and the Escape below has to end the modal window or the key press that
            // opened it would not return.
            QTest::keyClick(edit, Qt::Key_Return);
            if (modal->isVisible()) {
                QCOMPARE(edit->selectedText(), typed); // ready to be typed over
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
        // QVERIFY contains a plain return, which would not compile in a function that returns a
        // string. Inside a lambda it records the failure and this function goes on.
        [&] { QVERIFY(ran); }();
        Reactivate();
        return (*dialogs_)->errors.size() > errors ? (*dialogs_)->errors.back() : QString();
    }

    // Opens Find with Ctrl+F in `view`, types `pattern`, picks how it is written and
    // presses Find next or Find previous. Returns the error shown, if any, and the
    // selection of the pattern field then.
    std::pair<QString, QString> Find(TByteEdit& view, const QString& pattern, const char* kind,
                                     bool next) {
        // As in GoTo(), the count from before the window opens separates a new message from the
        // older ones.
        const std::size_t errors = (*dialogs_)->errors.size();
        QString selected;
        bool ran = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            ran = true;
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditPattern"));
            // The field may still hold the last pattern; with everything selected, both typing and
            // insert() replace it instead of adding to it.
            edit->selectAll();
            if (pattern.toLatin1() == pattern.toUtf8()) {
                QTest::keyClicks(edit, pattern);
            } else {
                edit->insert(pattern); // as an input method or a paste gives it
            }
            QTest::mouseClick(modal->findChild<QRadioButton*>(QLatin1String(kind)), Qt::LeftButton);
            QTest::mouseClick(
                modal->findChild<QPushButton*>(next ? QStringLiteral("BtnFindNext")
                                                    : QStringLiteral("BtnFindPrevious")),
                Qt::LeftButton);
            // A search that was carried out closes the window and leaves `selected` empty. After
            // an error the window stays, and the selection is read before Escape closes it, while
            // the field still exists.
            if (modal->isVisible()) {
                selected = edit->selectedText();
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        [&] { QVERIFY(ran); }();
        Reactivate();
        const QString error =
            (*dialogs_)->errors.size() > errors ? (*dialogs_)->errors.back() : QString();
        return {error, selected};
    }

private slots:
    // ---- The caret field ----------------------------------------------------------------

    void caretField_data() {
        QTest::addColumn<QString>("from");    // the base typed in and converted from
        QTest::addColumn<QByteArray>("text"); // "\n" is Enter
        QTest::addColumn<bool>("convert");
        QTest::addColumn<QString>("in"); // the view the caret or selection is in
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length"); // 0: a caret
        QTest::addColumn<QString>("field");

        // In the Hex view this is 4D at 0, 5A at 3, CR LF at 5 and 6, 00 at 7 and FF at 10. The
        // carets and lengths of the rows that use it are positions in that text, or in its Dec or
        // Bin form.
        const QByteArray text = "4D 5A\n00 FF";
        QTest::newRow("hex, caret before the first value")
            << "hex" << text << true << "hex" << 0 << 0
            << "Offset 0 (0x0) of 4 bytes: 4D = 077 = 01001101";
        // Position 5 is the end of 5A and the start of the line break. A caret that touches the
        // end of a value still belongs to that value.
        QTest::newRow("hex, caret just after a value")
            << "hex" << text << true << "hex" << 5 << 0
            << "Offset 1 (0x1) of 4 bytes: 5A = 090 = 01011010";
        QTest::newRow("hex, caret after a line break")
            << "hex" << text << true << "hex" << 7 << 0
            << "Offset 2 (0x2) of 4 bytes: 00 = 000 = 00000000";
        // From 1 to 9, the selection starts in the middle of 4D and ends after 00. A value
        // selected in part counts whole, so the offsets are 0 to 2.
        QTest::newRow("hex, a selection")
            << "hex" << text << true << "hex" << 1 << 8 << "Offsets 0–2 (3 bytes)";
        // The selection holds the space at 9 and the first F at 10. One value is touched, so the
        // field uses the words for a caret and not those for a range.
        QTest::newRow("hex, a selection of one value")
            << "hex" << text << true << "hex" << 9 << 2
            << "Offset 3 (0x3) of 4 bytes: FF = 255 = 11111111";
        // The Dec text is 077 at 0, 090 at 4, CR LF at 7, 000 at 9 and 255 at 13: the line break
        // is carried over from the Hex text.
        QTest::newRow("dec target") << "hex" << text << true << "dec" << 13 << 0
                                    << "Offset 3 (0x3) of 4 bytes: FF = 255 = 11111111";
        QTest::newRow("bin target, all of it")
            << "hex" << text << true << "bin" << 0 << 37 << "Offsets 0–3 (4 bytes)";
        // 4D ends at 2 and 5A starts at 4, so a caret at 3 touches neither of them and the field
        // is empty. With a single space there would be no such position.
        QTest::newRow("between two spaces")
            << "hex" << QByteArray("4D  5A") << true << "hex" << 3 << 0 << "";
        // The spaces are at 2, 3 and 4 and the selection covers 3 and 4. It ends where 5A starts,
        // but takes none of its digits, so it holds no value.
        QTest::newRow("a selection of spaces only")
            << "hex" << QByteArray("4D   5A") << true << "hex" << 3 << 2 << "";
        QTest::newRow("one byte") << "bin" << QByteArray("101") << true << "bin" << 1 << 0
                                  << "Offset 0 (0x0) of 1 byte: 05 = 005 = 00000101";
        // Digits without spaces are split into threes from the left: 1234 is 123 and 4. The caret
        // at 4 therefore belongs to the second value, 04.
        QTest::newRow("decimal groups of a run")
            << "dec" << QByteArray("1234") << true << "dec" << 4 << 0
            << "Offset 1 (0x1) of 2 bytes: 04 = 004 = 00000100";
        // AB is a value, but C has no second digit yet, so a caret after it stands at no byte and
        // the field stays empty.
        QTest::newRow("hex digit without its pair")
            << "hex" << QByteArray("ABC") << false << "hex" << 3 << 0 << "";
        // 256 is at 2 to 4 and still counts as a value, so offset and total are told as usual;
        // only the three ways to write the byte are replaced.
        QTest::newRow("decimal value above 255, not converted")
            << "dec" << QByteArray("7 256") << false << "dec" << 3 << 0
            << "Offset 1 (0x1) of 2 bytes: not a byte";
        // The first 1 is a whole value because a line break ends it. CR LF takes positions 1 and
        // 2, so 3 is the start of the second value. The field reads this from the view's own text,
        // with no conversion before it.
        QTest::newRow("typed, not converted")
            << "bin" << QByteArray("1\n11111111") << false << "bin" << 3 << 0
            << "Offset 1 (0x1) of 2 bytes: FF = 255 = 11111111";
        QTest::newRow("empty view") << "hex" << QByteArray() << false << "dec" << 0 << 0 << "";
    }

    // One path for all rows: fill the view of `from`, convert if the row says so, then place the
    // caret in the view of `in`, which may be another one.
    void caretField() {
        QFETCH(QString, from);
        QFETCH(QByteArray, text);
        QFETCH(bool, convert);
        QFETCH(QString, in);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, field);

        Type(Base(from), text, convert);
        TByteEdit& view = ViewNamed(in);
        // The field tells of the view that has the focus, and Type() may have left it on a button
        // or in another view. The click also moves the caret, so the selection has to be set after
        // it.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        const auto s = static_cast<std::size_t>(start);
        view.SetSelection(s, s + static_cast<std::size_t>(length));
        // The field is brought up to date some time after the caret moves, so the comparison is
        // repeated until it holds or times out.
        QTRY_COMPARE(Field(), field);
        CheckShown(field);
        // A screen reader that asks the view where its caret is hears the field.
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Description),
                 field);
    }

    // Counts of many values are written in groups of three digits; the field follows
    // the keys and the focus.
    void caretFieldFollowsKeysAndFocus() {
        QByteArray bytes;
        for (int i = 0; i < 1301; ++i) {
            // Byte i is i * 7, cut to eight bits: at 1234 that is 8638, which leaves 190 or BE.
            // Different values near each other make a wrong offset show up as a wrong byte too.
            bytes += static_cast<char>(i * 7);
        }
        Import(bytes);
        TByteEdit& hex = View(*form_, "MemoHex");
        hex.SetFocus();
        // The imported values stand on one line, two digits and a space each, so value n starts at
        // 3 * n.
        hex.SetSelection(1234 * 3, 1234 * 3);
        QTRY_COMPARE(Field(), QStringLiteral("Offset 1,234 (0x4D2) of 1,301 bytes: BE = 190 = "
                                             "10111110"));
        CheckShown(Field());
        // The selection runs from value 1,234 to value 1,300, the last one: 1,300 - 1,234 + 1 is
        // 67.
        QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(Field(), QStringLiteral("Offsets 1,234–1,300 (67 bytes)"));
        TByteEdit& dec = View(*form_, "MemoDec");
        // The link brought the selected values into Dec's sight: its start is a
        // Ctrl+Home away.
        QTest::mouseClick(dec.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(&dec, Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(Field(), QStringLiteral("Offset 0 (0x0) of 1,301 bytes: 00 = 000 = 00000000"));
        // An edit changes what the field tells.
        QTest::keyClick(&dec, Qt::Key_Delete);
        // The Delete took one digit of 000. The two left are still a value of 0, so neither the
        // byte nor the count changes.
        QTRY_COMPARE(Field(), QStringLiteral("Offset 0 (0x0) of 1,301 bytes: 00 = 000 = 00000000"));
        // The 2 goes in front of the two zeros left by the Delete, which makes 200, or C8.
        QTest::keyClicks(&dec, QStringLiteral("2"));
        QTRY_COMPARE(Field(), QStringLiteral("Offset 0 (0x0) of 1,301 bytes: C8 = 200 = 11001000"));
        // The focus on a button keeps the field of the view focused last.
        Child<QPushButton>(*form_, "BtnClear")->setFocus();
        // The text must stay the same here. A comparison that retries would pass at once, before a
        // late update could spoil it, so the test waits first.
        QTest::qWait(20);
        QCOMPARE(Field(), QStringLiteral("Offset 0 (0x0) of 1,301 bytes: C8 = 200 = 11001000"));
    }

    // Screen readers are told the field once the caret rests, and at a calm rate while
    // a key repeats: not at every move.
    void caretFieldIsToldCalmly() {
        // 400 digits make 200 values, so the caret can move on for a long time with the field
        // changing as it goes. Nothing is converted, since only the Hex view matters.
        Type(0, QByteArray(400, '1'), false);
        TByteEdit& hex = View(*form_, "MemoHex");
        QWidget* notice = Child<QWidget>(*form_, "CaretNotice");
        QTest::keyClick(&hex, Qt::Key_Home, Qt::ControlModifier);
        // The typing and the Ctrl+Home have a telling of their own still to come. It has to pass
        // before the counter is made, or it would be counted with those of the repeated key.
        QTest::qWait(TCaretStatus::kAnnounceMs * 2);
        TShowCounter counter(notice);
        QElapsedTimer clock;
        clock.start();
        int moves = 0;
        while (clock.elapsed() < TCaretStatus::kAnnounceMs * 3) {
            QTest::keyClick(&hex, Qt::Key_Right);
            ++moves;
            QTest::qWait(15);
        }
        // Without many moves the upper limit below would prove nothing: a field told at each move
        // could stay within it too.
        QVERIFY(moves > 20);
        // The key repeats for three intervals, so about three tellings are due; one more or less
        // is allowed for where the timer falls.
        QVERIFY2(counter.shown >= 2 && counter.shown <= 4,
                 qPrintable(QString::number(counter.shown)));
        // Moves made after the last telling must not be lost: once the key rests, the notice has
        // to catch up with the field.
        QTRY_COMPARE(notice->accessibleName(), Field());
        QVERIFY(!Field().isEmpty());
    }

    // Where a conversion stopped, told by the field until the caret moves, and heard by
    // screen readers once the error dialog has closed; lines and columns as the command
    // line counts them (line breaks as the view holds them: CR LF, or a lone CR or LF
    // of an imported file).
    void caretFieldTellsAStop_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("how"); // "typed" ("\n" is Enter), "pasted" or "imported"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");

        QTest::newRow("hex letter on line 2")
            << 0 << "typed"
            << "01\n0G"
            << "Stopped at line 2, column 2: G is not a Hex digit";
        // A tab has nothing to show in a message, so the field gives its code. The rows with a
        // no-break space and a soft hyphen expect the same.
        QTest::newRow("hex tab") << 0 << "pasted"
                                 << "00\t01"
                                 << "Stopped at line 1, column 3: U+0009 is not a Hex digit";
        QTest::newRow("dec no-break space")
            << 1 << "pasted" << QStringLiteral("1\u00A02")
            << "Stopped at line 1, column 2: U+00A0 is not a decimal digit";
        QTest::newRow("dec soft hyphen")
            << 1 << "pasted" << QStringLiteral("1 \u00AD")
            << "Stopped at line 1, column 3: U+00AD is not a decimal digit";
        // This character takes two UTF-16 units in a QString. It must be told as one whole
        // character, and as itself, since it can be seen.
        QTest::newRow("bin emoji") << 2 << "pasted" << QStringLiteral("1 \U0001F600")
                                   << QStringLiteral("Stopped at line 1, column 3: \U0001F600 is "
                                                     "not a binary digit");
        QTest::newRow("bin digit 2") << 2 << "typed"
                                     << "1\n\n 102"
                                     << "Stopped at line 3, column 4: 2 is not a binary digit";
        // A value that is too large is told by the column of its first digit and by its whole
        // number, not by the digit that took it over 255.
        QTest::newRow("dec above 255") << 1 << "typed"
                                       << "12 256"
                                       << "Stopped at line 1, column 4: 256 is not a byte";
        QTest::newRow("dec above 255 after a lone CR and a lone LF")
            << 1 << "imported"
            << "1\n2\r 300"
            << "Stopped at line 3, column 2: 300 is not a byte";
    }

    void caretFieldTellsAStop() {
        QFETCH(int, from);
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QString, field);

        TByteEdit& view = View(*form_, kViewNames[from]);
        QWidget* notice = Child<QWidget>(*form_, "CaretNotice");
        if (how == "imported") {
            // An import converts by itself, so this branch presses no button; the stop comes from
            // the import.
            Import(text.toLatin1(), static_cast<TBaseKind>(from));
        } else {
            if (how == "typed") {
                Type(from, text.toLatin1(), false);
            } else {
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
                // The view is still empty, so replacing the empty range at 0 puts the text in as
                // it is, with characters that key clicks can't type.
                view.ReplaceRange(0, 0, text);
            }
            QTest::mouseClick(Child<QPushButton>(*form_, kButtonNames[from]), Qt::LeftButton);
        }
        // Exactly one message: the stop must not be told twice, and a row whose text converts
        // without an error fails here.
        QCOMPARE((*dialogs_)->errors.size(), std::size_t{1});
        // The notice is set only after the error dialog has closed, so it is waited for. The field
        // is compared after it, without waiting.
        QTRY_COMPARE(notice->accessibleName(), field);
        QCOMPARE(Field(), field);
        CheckShown(field);
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Description),
                 field);
        // It stays while the caret does, wherever the focus goes but to another view.
        Child<QPushButton>(*form_, "BtnClear")->setFocus();
        QTest::qWait(20);
        QCOMPARE(Field(), field);
        // The key has to go to a view with the focus, which the button took above. Getting the
        // focus back must not clear the stop; moving the caret does.
        view.SetFocus();
        QTest::keyClick(&view, Qt::Key_Left);
        QTRY_VERIFY(Field() != field);
        QVERIFY(!Field().startsWith(QStringLiteral("Stopped")));
    }

    // At the window's default size the field shows what fits of its text, for a view of
    // 4 GiB too; screen readers get the whole text.
    void caretFieldFitsAt4GiB() {
        // 4 GiB of values, from 1 MiB of memory.
        const auto block = TByteBlock::Adopt(std::string(std::size_t{1} << 20, '\x5A'));
        // Hex starts out empty here, and SetPieces() gives it its whole text at once: typing or
        // importing this much would take far more memory and time.
        TByteEdit& hex = View(*form_, "MemoHex");
        hex.SetFocus();
        // All 4096 pieces use the one block of 1 MiB, so together they stand for 2^32 bytes while
        // the data is in memory once.
        hex.SetPieces(TPieceList(4096, DumpPiece(block, TBaseKind::bkHex)));
        const std::size_t size = hex.Document().Size();
        // A piece has no space after its last value: 3 * 1,048,576 - 1 is 3,145,727 characters,
        // and 4096 times that is this size. Where two pieces meet, the digits read 5A5A, which is
        // still two values.
        QCOMPARE(size, std::size_t{12'884'897'792});
        hex.SetSelection(size, size);
        QTRY_COMPARE(Field(), QStringLiteral("Offset 4,294,967,295 (0xFFFFFFFF) of 4,294,967,296 "
                                             "bytes: 5A = 090 = 01011010"));
        CheckShown(Field());
        // Position 3 is the start of value 1, so only value 0 is left out and the count is one
        // less than 2^32. Neither it nor the positions would fit in a signed 32-bit number.
        hex.SetSelection(3, size);
        QTRY_COMPARE(Field(), QStringLiteral("Offsets 1–4,294,967,295 (4,294,967,295 bytes)"));
        CheckShown(Field());
        // A stop at its end.
        hex.SetSelection(size, size);
        // The whole text is one line. The space goes to column 12,884,897,793 and the G to the one
        // after it.
        QTest::keyClicks(&hex, QStringLiteral(" G"));
        QTest::mouseClick(Child<QPushButton>(*form_, "BtnConvFromHex"), Qt::LeftButton);
        QTRY_COMPARE(Field(), QStringLiteral("Stopped at line 1, column 12,884,897,794: G is not a "
                                             "Hex digit"));
        CheckShown(Field());
    }

    // ---- Go to offset -------------------------------------------------------------------

    void goTo_data() {
        // A caret is a position in the view of `in`, while the lit range is always one in Bin,
        // where the same byte stands elsewhere. Byte 2, for one, is at 9 in Hex, 11 in Dec and 21
        // in Bin.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret"); // -1: the caret stays
        QTest::addColumn<QString>("error");
        QTest::addColumn<Ranges>("lit"); // in the Bin view

        // "4D 5\r\nA  00 FF 13": a value split by a line break, two spaces.
        QTest::newRow("first") << "hex"
                               << "0" << 0 << "" << Ranges{{0, 8}};
        // 5A starts at 3 and goes on at 6, after CR LF. In Bin the value can't be split, so the
        // line break stands before it: 8 digits, a space and CR LF put it at 11.
        QTest::newRow("across a line break and spaces") << "hex"
                                                        << "1" << 3 << "" << Ranges{{11, 8}};
        QTest::newRow("hexadecimal") << "hex"
                                     << "0x2" << 9 << "" << Ranges{{21, 8}};
        // -1 is the last of five bytes, so offset 4, which is at 15 in the Hex text.
        QTest::newRow("last, counted back") << "hex"
                                            << "-1" << 15 << "" << Ranges{{39, 8}};
        QTest::newRow("blanks around, in Dec") << "dec"
                                               << " 3 " << 15 << "" << Ranges{{30, 8}};
        QTest::newRow("in Dec") << "dec"
                                << "4" << 19 << "" << Ranges{{39, 8}};
        // Offsets count from 0, so 4 is the last one in five bytes and 5 is the first to be
        // refused.
        QTest::newRow("past the end")
            << "hex"
            << "5" << -1 << "Offset 5 lies past the end: the Hex view holds 5 bytes." << Ranges{};
        // -5 would still be the first byte; -6 is the first one refused on this side.
        QTest::newRow("before the start")
            << "bin"
            << "-6" << -1 << "Offset -6 lies before the start: the Bin view holds 5 bytes."
            << Ranges{};
        // Without 0x in front, digits are read as decimal, so the a is an error and not a reason
        // to take the number as hexadecimal.
        QTest::newRow("not an offset")
            << "hex"
            << "12a" << -1
            << "Not an offset: 12a\rWrite it in decimal (1234), in hexadecimal after 0x (0x4D2), "
               "or counted back from the end after a minus (-1 is the last byte)."
            << Ranges{};
    }

    void goTo() {
        QFETCH(QString, in);
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(QString, error);
        QFETCH(Ranges, lit);

        Type(0, "4D 5\nA  00 FF 13");
        TByteEdit& view = ViewNamed(in);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        // A caret at 1 is inside the first value but not at its start, so a caret that stayed can
        // be told from one sent to offset 0.
        view.SetSelection(1, 1);
        QCOMPARE(GoTo(view, typed), error);
        QCOMPARE(view.SelStart(), caret < 0 ? 1U : static_cast<std::size_t>(caret));
        QCOMPARE(view.SelLength(), 0U);
        QVERIFY(view.hasFocus());
        // The highlights come from the link, which lights a value in the views other than the one
        // with the caret; for rows in Bin there is nothing to compare. After an error the caret is
        // still in the first value, so that value stays lit, whatever the row's `lit` says.
        if (in != "bin") {
            QCOMPARE(View(*form_, "MemoBin").ExtraHighlights(), (caret < 0 ? Ranges{{0, 8}} : lit));
        }
    }

    // Go to tells where it went, in the caret field's words, in place of what the last
    // command told; a Go to that goes nowhere leaves that.
    void goToTellsWhereItWent() {
        QByteArray bytes(1100, '\0');
        // All other bytes are 0, so AB CD occurs once, and the search leaves a known text in the
        // status bar for Go to offset to replace.
        bytes[814] = '\xAB';
        bytes[815] = '\xCD';
        Import(bytes);
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        hex.SetSelection(0, 0);
        QCOMPARE(Find(hex, QStringLiteral("AB CD"), "RadHex", true).first, QString());
        QCOMPARE(StatusText(*form_), QStringLiteral("Found at offset 814"));
        QCOMPARE(GoTo(hex, QStringLiteral("1000")), QString());
        QCOMPARE(StatusText(*form_), QStringLiteral("Went to offset 1,000 (0x3E8)"));
        QTRY_VERIFY2(Field().startsWith(QStringLiteral("Offset 1,000 (0x3E8) of ")),
                     qPrintable(Field()));
        // 1,100 bytes end at offset 1,099, so this is the first offset past the end. The status
        // must still be that of the jump before it.
        QVERIFY(!GoTo(hex, QStringLiteral("1100")).isEmpty());
        QCOMPARE(StatusText(*form_), QStringLiteral("Went to offset 1,000 (0x3E8)"));
        QCOMPARE(GoTo(hex, QStringLiteral("-1")), QString());
        QCOMPARE(StatusText(*form_), QStringLiteral("Went to offset 1,099 (0x44B)"));
    }

    // The window offers what was typed last.
    void goToOffersTheLastOffset() {
        Type(0, "01 02 03");
        TByteEdit& hex = View(*form_, "MemoHex");
        QCOMPARE(GoTo(hex, QStringLiteral("2")), QString());
        QString offered;
        WhenModalAppears(this, [&](QWidget* modal) {
            // Reading the selection and not the text also checks that the offer is selected, so
            // that typing replaces it.
            offered = modal->findChild<QLineEdit*>(QStringLiteral("EditOffset"))->selectedText();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(&hex, Qt::Key_G, Qt::ControlModifier);
        Reactivate();
        QTRY_COMPARE(offered, QStringLiteral("2"));
        // Value 2 starts at 6, where the first Go to offset put the caret. Escape in the second
        // window must not have moved it.
        QCOMPARE(hex.SelStart(), 6U);
    }

    // ---- Find ---------------------------------------------------------------------------

    void find_data() {
        QTest::addColumn<QByteArray>("text"); // typed in Hex and converted
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("kind"); // the radio button
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("start"); // the selection found; -1: none
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("errorSelected"); // in the pattern field

        const QByteArray text = "4D 5A 00 FF 4D";
        // The match starts at the caret itself, and Find next takes it; a search that began one
        // value later would give offset 4.
        QTest::newRow("first") << text << "hex" << 0 << "4D"
                               << "RadHex" << true << 0 << 2 << "Found at offset 0"
                               << ""
                               << "";
        // The caret is just after the first 4D, so that one is behind it. Letters in the pattern
        // may be small.
        QTest::newRow("last") << text << "hex" << 2 << "4d"
                              << "RadHex" << true << 12 << 2 << "Found at offset 4"
                              << ""
                              << "";
        // No 5A follows the caret at the end, so the search starts over. A pattern without spaces
        // is read as the two bytes 5A and 00, and the selection of 5 includes the space between
        // them in the view.
        QTest::newRow("wrapped to the start")
            << text << "hex" << 14 << "5A00"
            << "RadHex" << true << 3 << 5 << "Found at offset 1, going on from the start"
            << ""
            << "";
        QTest::newRow("previous, wrapped to the end")
            << text << "hex" << 0 << "4D"
            << "RadHex" << false << 12 << 2 << "Found at offset 4, going on from the end"
            << ""
            << "";
        // The selection runs from the 5 at 3 to the end of 00 at 11, with the line break and both
        // spaces in it: 8 positions for two bytes.
        QTest::newRow("across a line break and spaces")
            << QByteArray("4D 5\nA  00 FF") << "hex" << 0 << "5A 00"
            << "RadHex" << true << 3 << 8 << "Found at offset 1"
            << ""
            << "";
        // The pattern is read in its own base and looked for as bytes, FF and 4D. In Bin each
        // value takes 9 positions with its space, so offset 3 is at 27, and two values with one
        // space are 17 long.
        QTest::newRow("decimal values in the Bin view")
            << text << "bin" << 0 << "255 77"
            << "RadDec" << true << 27 << 17 << "Found at offset 3"
            << ""
            << "";
        // 0 and 255 are found at offset 2, or 4 * 2 = 8 in Dec, where two values and a space take
        // 7 positions.
        QTest::newRow("binary values in the Dec view")
            << text << "dec" << 0 << "0 11111111"
            << "RadBin" << true << 8 << 7 << "Found at offset 2"
            << ""
            << "";
        QTest::newRow("text") << QByteArray("48 69 21") << "hex" << 0 << "i!"
                              << "RadText" << true << 3 << 5 << "Found at offset 1"
                              << ""
                              << "";
        // 4D is the first byte and the last one. Starting over at the end must not join them into
        // a match.
        QTest::newRow("not found") << text << "hex" << 0 << "4D 4D"
                                   << "RadHex" << true << -1 << 0 << "Not found"
                                   << ""
                                   << "";
        // With a bad pattern no search begins, so the status is still that of the conversion done
        // by Type(). The field then has just the bad part selected: one character here, the whole
        // value 300 in the next row.
        QTest::newRow("bad hex value in the pattern")
            << text << "hex" << 0 << "4D 5G"
            << "RadHex" << true << -1 << 0 << "Finished conversion from Hex to Dec and Bin"
            << "Invalid character in the Hex string.\rOnly the characters '0'..'9', 'A', 'B', 'C', "
               "'D', 'E', 'F', space and enter are accepted."
            << "G";
        QTest::newRow("decimal value above 255 in the pattern")
            << text << "hex" << 0 << "12 300"
            << "RadDec" << true << -1 << 0 << "Finished conversion from Hex to Dec and Bin"
            << "A decimal value cannot exceed 255!"
            << "300";
        QTest::newRow("text beyond one byte")
            << text << "hex" << 0 << "a\u20ACb"
            << "RadText" << true << -1 << 0 << "Finished conversion from Hex to Dec and Bin"
            << "Only characters of one byte (codes 0 to 255) "
               "can be found as text."
            << "\u20AC";
        QTest::newRow("nothing to find")
            << text << "hex" << 0 << " "
            << "RadHex" << true << -1 << 0 << "Finished conversion from Hex to Dec and Bin"
            << "Nothing to find..."
            << " ";
    }

    void find() {
        QFETCH(QByteArray, text);
        QFETCH(QString, in);
        QFETCH(int, caret);
        QFETCH(QString, pattern);
        QFETCH(QString, kind);
        QFETCH(bool, next);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(QString, errorSelected);

        Type(0, text);
        TByteEdit& view = ViewNamed(in);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        const auto at = static_cast<std::size_t>(caret);
        view.SetSelection(at, at);
        // The Latin-1 copy is a temporary that lives until the whole statement has ended, so the
        // pointer into it stays valid while Find() runs.
        const auto [shown, selected] = Find(view, pattern, kind.toLatin1().constData(), next);
        QCOMPARE(shown, error);
        QCOMPARE(selected, errorSelected);
        QCOMPARE(StatusText(*form_), status);
        QVERIFY(view.hasFocus());
        // A search that finds nothing, or isn't begun, must leave the caret where it was, with no
        // selection.
        QCOMPARE(view.SelStart(), start < 0 ? at : static_cast<std::size_t>(start));
        QCOMPARE(view.SelLength(), static_cast<std::size_t>(start < 0 ? 0 : length));
    }

    // F3 and Shift+F3 find the same bytes again from the match, in the focused view, and
    // the link lights each match in the other views.
    void findNextAndPrevious() {
        // The byte 01 is at offsets 0, 2 and 4, so at 0, 6 and 12 in Hex. The steps below go
        // through these three in both directions and over both ends.
        Type(0, "01 02 01 02 01");
        TByteEdit& hex = View(*form_, "MemoHex");
        // With nothing to find yet, F3 asks for it, its pattern written in the view's base.
        bool asked = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            asked = modal->findChild<QRadioButton*>(QStringLiteral("RadHex"))->isChecked();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        hex.SetSelection(0, 0);
        QTest::keyClick(&hex, Qt::Key_F3);
        QVERIFY(asked);
        Reactivate();

        // Written as decimal values: 1 is the byte 01. Enter is Find next.
        WhenModalAppears(this, [&](QWidget* modal) {
            QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("EditPattern")),
                             QStringLiteral("1"));
            QTest::mouseClick(modal->findChild<QRadioButton*>(QStringLiteral("RadDec")),
                              Qt::LeftButton);
            QTest::keyClick(modal->findChild<QLineEdit*>(QStringLiteral("EditPattern")),
                            Qt::Key_Return);
        });
        QTest::keyClick(&hex, Qt::Key_F, Qt::ControlModifier);
        Reactivate();
        QVERIFY((*dialogs_)->errors.empty());
        // The search begins at the caret, so the first match is the value there. F3 must go on
        // from the match and not find it again.
        QCOMPARE(std::pair(hex.SelStart(), hex.SelLength()),
                 std::pair(std::size_t{0}, std::size_t{2}));
        QTest::keyClick(&hex, Qt::Key_F3);
        QCOMPARE(std::pair(hex.SelStart(), hex.SelLength()),
                 std::pair(std::size_t{6}, std::size_t{2}));
        // Offset 2 is at 2 * 4 = 8 in Dec, three digits long.
        QCOMPARE(View(*form_, "MemoDec").ExtraHighlights(), (Ranges{{8, 3}}));
        QTest::keyClick(&hex, Qt::Key_F3);
        QCOMPARE(hex.SelStart(), 12U);
        QTest::keyClick(&hex, Qt::Key_F3);
        QCOMPARE(hex.SelStart(), 0U);
        QCOMPARE(StatusText(*form_), QStringLiteral("Found at offset 0, going on from the start"));
        // From the first match, the one before it is the last in the text, so this goes over the
        // start to 12.
        QTest::keyClick(&hex, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(hex.SelStart(), 12U);
        QTest::keyClick(&hex, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(hex.SelStart(), 6U);
        // In another view, the same bytes.
        TByteEdit& bin = View(*form_, "MemoBin");
        QTest::mouseClick(bin.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        // Position 9 in Bin is the start of the 02 at offset 1; the next 01 is at offset 2,
        // position 18. The pattern was written in decimal and for the Hex view, but is kept as
        // bytes.
        bin.SetSelection(9, 9);
        QTest::keyClick(&bin, Qt::Key_F3);
        QCOMPARE(std::pair(bin.SelStart(), bin.SelLength()),
                 std::pair(std::size_t{18}, std::size_t{8}));
    }

    // Bad input in the text ends the search as it ends a conversion: the message, and
    // the character selected.
    void findStopsAtBadInput() {
        // Not converted, because the conversion would stop at the G with a message of its own, and
        // the test is about the one from Find.
        Type(0, "01 02 G3 04", false);
        TByteEdit& hex = View(*form_, "MemoHex");
        hex.SetSelection(0, 0);
        const auto [error, selected] = Find(hex, QStringLiteral("04"), "RadHex", true);
        QCOMPARE(error, QStringLiteral("Invalid character in the Hex string.\rOnly the characters "
                                       "'0'..'9', 'A', 'B', 'C', 'D', 'E', 'F', space and enter "
                                       "are accepted."));
        // The 04 comes after the G at 6, so the search meets the bad character first. Here the
        // selection does move, to show where it stopped.
        QCOMPARE(std::pair(hex.SelStart(), hex.SelLength()),
                 std::pair(std::size_t{6}, std::size_t{1}));
        QCOMPARE(StatusText(*form_), QStringLiteral("Find stopped at bad input"));
    }

    // A long search shows its progress and is cancelled with Escape; the selection
    // stays where it was.
    void longFindIsCancelled() {
        Type(0, "01 02");
        TByteEdit& hex = View(*form_, "MemoHex");
        hex.SetSelection(0, 0);
        // This sets the pattern that F3 uses later. It occurs in neither text, so the long search
        // has no early match to end it.
        QCOMPARE(Find(hex, QStringLiteral("EE EE"), "RadHex", true).first, QString());
        QCOMPARE(StatusText(*form_), QStringLiteral("Not found"));
        // 512 MiB of values, from 16 MiB of memory.
        const auto block = TByteBlock::Adopt(std::string(16 << 20, '\x5A'));
        // 32 pieces that share one block of 16 MiB.
        hex.SetPieces(TPieceList(32, DumpPiece(block, TBaseKind::bkHex)));
        hex.SetSelection(3, 3);
        // The timer must be started before F3 is pressed, because that key press returns only when
        // the search has ended. It fires when the search lets events through, and so presses
        // Escape in the middle of it.
        QTimer::singleShot(0, form_.get(), [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        QTest::keyClick(&hex, Qt::Key_F3);
        QCOMPARE(StatusText(*form_), QStringLiteral("Find cancelled"));
        QCOMPARE(std::pair(hex.SelStart(), hex.SelLength()),
                 std::pair(std::size_t{3}, std::size_t{0}));
        // The view must be usable again after a cancelled search, as after one that ran to its
        // end.
        QVERIFY(hex.isEnabled());
    }

    // ---- Screen readers and the menus ------------------------------------------------

    // Keys as GTK names them in an accelerator, which Orca turns into "Ctrl+G".
    void acceleratorNames_data() {
        // Letters come out small and without Shift of their own, other keys by their symbol names
        // ("plus", "Page_Down"). Shift goes before Control, and Meta is called Super.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QKeySequence() << "";
        QTest::newRow("Ctrl+G") << QKeySequence(Qt::CTRL | Qt::Key_G) << "<Control>g";
        QTest::newRow("F3") << QKeySequence(Qt::Key_F3) << "F3";
        QTest::newRow("Shift+F3") << QKeySequence(Qt::SHIFT | Qt::Key_F3) << "<Shift>F3";
        QTest::newRow("Ctrl+Shift+E")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E) << "<Shift><Control>e";
        QTest::newRow("Ctrl+Plus") << QKeySequence(Qt::CTRL | Qt::Key_Plus) << "<Control>plus";
        QTest::newRow("Ctrl+0") << QKeySequence(Qt::CTRL | Qt::Key_0) << "<Control>0";
        QTest::newRow("Alt+Page Down")
            << QKeySequence(Qt::ALT | Qt::Key_PageDown) << "<Alt>Page_Down";
        QTest::newRow("Meta+Delete") << QKeySequence(Qt::META | Qt::Key_Delete) << "<Super>Delete";
    }

    void acceleratorNames() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, name);
        QCOMPARE(AcceleratorName(keys), name);
    }

    // The items of the menus read as Qt's do, and give their shortcuts as Orca reads
    // them: "mnemonic;path from the menu bar;accelerator".
    void menuItemsTellTheirKeys_data() {
        // The three parts of a binding are split by semicolons, and the steps of the path by
        // colons: "<Alt>f:e:b" is Alt+F, then E, then B.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("binding");
        QTest::newRow("Go to offset") << "MenuEditGoto"
                                      << "Go to offset..."
                                      << "g;<Alt>e:g;<Control>g";
        QTest::newRow("Find previous") << "MenuEditFindPrevious"
                                       << "Find previous"
                                       << "p;<Alt>e:p;<Shift>F3";
        QTest::newRow("in a submenu") << "MenuFileExportBytes"
                                      << "Bytes..."
                                      << "b;<Alt>f:e:b;<Shift><Control>e";
        // An item with no shortcut keeps the last semicolon, so the empty third part can still be
        // told from a missing one.
        QTest::newRow("Copy as, in a submenu of a menu") << "MenuEditCopyAsEscapedPython"
                                                         << "Escaped bytes (Python)"
                                                         << "p;<Alt>e:a:p;";
        QTest::newRow("Export, Dump") << "MenuFileExportDump"
                                      << "Dump..."
                                      << "u;<Alt>f:e:u;";
        QTest::newRow("no shortcut") << "MenuFileExit"
                                     << "Exit"
                                     << "x;<Alt>f:x;";
        // With no mnemonic there is no path of keys to tell, so the item has no binding at all,
        // not even one with empty parts.
        QTest::newRow("a submenu without a mnemonic") << "MenuFileImportHex"
                                                      << "Hex"
                                                      << "";
        QTest::newRow("on the menu bar") << "MenuAbout"
                                         << "About"
                                         << "";
        QTest::newRow("context menu") << "PopupCopy"
                                      << "Copy"
                                      << "";
    }

    void menuItemsTellTheirKeys() {
        QFETCH(QString, item);
        QFETCH(QString, name);
        QFETCH(QString, binding);
        auto* action = Child<QAction>(*form_, qPrintable(item));
        // The menu or menu bar that shows it.
        QWidget* owner = nullptr;
        // An action can be attached to several objects, and not all of them need be widgets. The
        // first menu or menu bar is taken, since the accessible item is looked up as a child of
        // that.
        for (QObject* object : action->associatedObjects()) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (owner == nullptr && (qobject_cast<QMenu*>(widget) != nullptr ||
                                     qobject_cast<QMenuBar*>(widget) != nullptr)) {
                owner = widget;
            }
        }
        QVERIFY(owner != nullptr);
        // Found as a screen reader finds it, from its menu.
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(owner);
        const auto index = static_cast<int>(owner->actions().indexOf(action));
        QAccessibleInterface* accessible = menu->child(index);
        QVERIFY(accessible != nullptr && accessible->isValid());
        // Children have to come in the order of the owner's actions; if the two were out of step,
        // a screen reader would speak one item and press another.
        QCOMPARE(accessible->object(), action);
        QCOMPARE(accessible->parent()->object(), owner);
        QCOMPARE(menu->indexOfChild(accessible), index);
        QCOMPARE(accessible->role(), QAccessible::MenuItem);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        QVERIFY(actions != nullptr);
        // Pressing is the one action offered, and the whole binding is a single string of it, not
        // one string for each part.
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                 binding.isEmpty() ? QStringList() : QStringList{binding});
        QCOMPARE(accessible->state().disabled, !action->isEnabled());
        // The same interface object is asked again after each change, so the state must be read
        // from the action each time and not kept from when the interface was made.
        action->setEnabled(false);
        QVERIFY(accessible->state().disabled);
        action->setEnabled(true);
        QVERIFY(!accessible->state().disabled);
        QCOMPARE(accessible->state().focused, false);
    }

    // ---- Zoom ---------------------------------------------------------------------------

    void zoomSteps() {
        Type(0, QByteArray("4D 5A 00 FF ").repeated(30));
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        // This selects the value 5A at offset 1, which the link lights at 4 in Dec. The range is
        // compared again at the end.
        hex.SetSelection(3, 5);
        const Ranges lit = View(*form_, "MemoDec").ExtraHighlights();
        QCOMPARE(lit, (Ranges{{4, 3}}));
        // Views, a button and a label are measured, so a change of size that leaked out of the
        // views into the layout would show.
        QList<QRect> layout;
        for (const char* name : {"MemoHex", "MemoDec", "MemoBin", "BtnConvFromDec", "LblBin"}) {
            layout << Child<QWidget>(*form_, name)->geometry();
        }
        const auto sizes = [&] {
            QList<int> out;
            for (const char* name : kViewNames) {
                out << View(*form_, name).font().pixelSize();
            }
            return out;
        };
        const auto all = [](int size) { return QList<int>{size, size, size}; };
        // The end of the first row at the default size. Larger letters must bring it nearer, and
        // going back to the default must restore it exactly, which shows that the text is laid out
        // anew each time.
        const std::size_t rowEnd = hex.RowBounds(0).second;
        QCOMPARE(sizes(), all(TViewZoom::kDefaultSize));

        QTest::keyClick(&hex, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(sizes(), all(12));
        // On many keyboards plus is Shift and the equals key, so Ctrl with the equals key alone
        // must enlarge as well.
        QTest::keyClick(&hex, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(sizes(), all(13));
        // Larger letters: fewer of them to a row.
        QVERIFY(hex.RowBounds(0).second < rowEnd);
        QTest::keyClick(&hex, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(sizes(), all(12));
        // More presses than there are sizes below: the zoom has to stop at the smallest and ignore
        // the rest.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(&hex, Qt::Key_Minus, Qt::ControlModifier);
        }
        QCOMPARE(sizes(), all(TViewZoom::kSizes.front()));
        QTest::keyClick(&hex, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(sizes(), all(TViewZoom::kDefaultSize));
        QCOMPARE(hex.RowBounds(0).second, rowEnd);

        // Ctrl and the wheel, a notch at a time or in parts; the wheel alone scrolls.
        QWidget* viewport = View(*form_, "MemoBin").viewport();
        // The event goes straight to the viewport of Bin, while the focus is in Hex: the zoom has
        // to change all three views wherever the pointer is. A notch is 120 units.
        const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        wheel(120, Qt::ControlModifier);
        QCOMPARE(sizes(), all(12));
        // Half a notch changes nothing yet but is remembered, so the second half below completes
        // the step.
        wheel(60, Qt::ControlModifier);
        QCOMPARE(sizes(), all(12));
        wheel(60, Qt::ControlModifier);
        QCOMPARE(sizes(), all(13));
        // Two notches in one event are two steps, from 13 past 12 to the default size.
        wheel(-240, Qt::ControlModifier);
        QCOMPARE(sizes(), all(TViewZoom::kDefaultSize));
        wheel(-120, Qt::NoModifier);
        QCOMPARE(sizes(), all(TViewZoom::kDefaultSize));

        // The window keeps its layout; the link keeps its values lit.
        QList<QRect> after;
        for (const char* name : {"MemoHex", "MemoDec", "MemoBin", "BtnConvFromDec", "LblBin"}) {
            after << Child<QWidget>(*form_, name)->geometry();
        }
        QCOMPARE(after, layout);
        QCOMPARE(View(*form_, "MemoDec").ExtraHighlights(), lit);
        // The zoom sets the font of the views only. If it were set on the window, the controls
        // that inherit it would grow too.
        QCOMPARE(form_->font().pixelSize(), TViewZoom::kDefaultSize);
    }
};

// Makes the main() that creates the application and runs the test slots. The moc file has to be
// included below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(Tst_editmenu)
#include "tst_editmenu.moc"
