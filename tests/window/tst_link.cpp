// The link between the views after a conversion: selecting values in one view
// highlights the same values in the other two, and any edit ends the link.
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QPushButton>
#include <QTest>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// The order hex, dec, bin is the numbering of this file: Base() returns an index into both arrays,
// and anyEditUnlinks_data() writes 0 and 2 directly, so both must keep the same order.
const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};
const char* const kButtonNames[] = {"BtnConvFromHex", "BtnConvFromDec", "BtnConvFromBin"};

int Base(const QString& name) {
    return name == "hex" ? 0 : name == "dec" ? 1 : 2;
}

// What a view holds and shows that a link must leave alone.
struct TViewState {
    // The extra highlights are not part of the state, because they are what a link does change;
    // the defaulted operator== compares just what must stay the same.
    std::string text;
    std::size_t selStart;
    std::size_t selLength;
    bool operator==(const TViewState&) const = default;
};

TViewState StateOf(TByteEdit& view) {
    return {view.Text(), view.SelStart(), view.SelLength()};
}

} // namespace

class Tst_link : public TWindowTest {
    Q_OBJECT

private slots:
    void selectionHighlightsTheSameValues_data() {
        QTest::addColumn<QString>("from");    // the base converted from
        QTest::addColumn<QByteArray>("text"); // "\n" is a line break (CR LF)
        QTest::addColumn<QString>("in");      // the view the selection is made in
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length"); // 0: a caret
        QTest::addColumn<Ranges>("hex"); // highlights expected in each view
        QTest::addColumn<Ranges>("dec");
        QTest::addColumn<Ranges>("bin");

        // Offsets count CR and LF as one character each. The conversion keeps the separators, so
        // 5A at 3 to 4 in Hex is 090 at 4 to 6 in Dec and the second group, at 9 to 16, in Bin.
        const QByteArray text = "4D 5A\n0a 1B";
        QTest::newRow("a pair in hex")
            << "hex" << text << "hex" << 3 << 2 << Ranges{} << Ranges{{4, 3}} << Ranges{{9, 8}};
        QTest::newRow("caret at the end of a pair")
            << "hex" << text << "hex" << 5 << 0 << Ranges{} << Ranges{{4, 3}} << Ranges{{9, 8}};
        // Dec reads "077 090", CR LF, "010 027". Six characters from 5 end inside 010, so 090 and
        // 010 both count in full. One range spans them with the line break inside: 3 to 8 in Hex,
        // and 8 + 2 + 8 = 18 characters in Bin.
        QTest::newRow("part of two values across a line break")
            << "hex" << text << "dec" << 5 << 6 << Ranges{{3, 6}} << Ranges{} << Ranges{{9, 18}};
        QTest::newRow("only a space")
            << "hex" << text << "bin" << 8 << 1 << Ranges{} << Ranges{} << Ranges{};
        QTest::newRow("stop on a bad character: the converted prefix")
            << "hex" << QByteArray("12 G4") << "dec" << 0 << 3 << Ranges{{0, 2}} << Ranges{}
            << Ranges{{0, 8}};
        QTest::newRow("stop on a bad character: nothing after it")
            << "hex" << QByteArray("12 G4") << "hex" << 3 << 2 << Ranges{} << Ranges{} << Ranges{};
        // "AB" fills 0 to 1 and the odd "C" at 2 yields no value. The selection starts where AB
        // ends but, unlike a caret, does not pick up a value it merely touches.
        QTest::newRow("dropped odd digit")
            << "hex" << QByteArray("ABC") << "hex" << 2 << 1 << Ranges{} << Ranges{} << Ranges{};
        // 1234 splits into 123 and 4, which are 7B and 04. The source has no spaces, so the
        // results have none: 04 starts at 2 in Hex and at 8 in Bin, and the 4 is at 3 in Dec.
        QTest::newRow("decimal run cut in threes") << "dec" << QByteArray("1234") << "hex" << 2 << 2
                                                   << Ranges{} << Ranges{{3, 1}} << Ranges{{8, 8}};
        QTest::newRow("binary groups, caret before the last")
            << "bin" << QByteArray("1 0 11") << "bin" << 4 << 0 << Ranges{{6, 2}} << Ranges{{8, 3}}
            << Ranges{};
    }

    // The selection is set as assistive technology or a program sets it; the keyboard
    // and the mouse have tests of their own below.
    void selectionHighlightsTheSameValues() {
        QFETCH(QString, from);
        QFETCH(QByteArray, text);
        QFETCH(QString, in);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(Ranges, hex);
        QFETCH(Ranges, dec);
        QFETCH(Ranges, bin);

        Convert(Base(from), text);
        TByteEdit& view = View(*form_, kViewNames[Base(in)]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        const auto s = static_cast<std::size_t>(start);
        // SetSelection() takes a start and an end, whereas the data rows give a length; a length
        // of 0 makes both equal, which is a caret.
        view.SetSelection(s, s + static_cast<std::size_t>(length));

        QCOMPARE(View(*form_, "MemoHex").ExtraHighlights(), hex);
        QCOMPARE(View(*form_, "MemoDec").ExtraHighlights(), dec);
        QCOMPARE(View(*form_, "MemoBin").ExtraHighlights(), bin);
    }

    void keyboardAndMouseSelectionsAreFollowed() {
        Convert(0, "4D 5A 00 FF");
        TByteEdit& hex = View(*form_, "MemoHex");
        TByteEdit& dec = View(*form_, "MemoDec");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(&hex, Qt::Key_Home);
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&hex, Qt::Key_Right);
        }
        QCOMPARE(dec.ExtraHighlights(), (Ranges{{4, 3}})); // the caret touches 5A
        QTest::keyClick(&hex, Qt::Key_End, Qt::ShiftModifier);
        // From 3 to the end the selection takes in 5A 00 FF, shown in Dec as "090 000 255": 3 + 1
        // + 3 + 1 + 3 = 11 characters from 4.
        QCOMPARE(dec.ExtraHighlights(), (Ranges{{4, 11}}));

        // A drag over the start of Dec's text, from its left edge.
        const QRectF first = dec.CharacterRect(0);
        const QRectF fifth = dec.CharacterRect(5);
        // Pressing and releasing at the centre of a character leaves open whether the caret lands
        // before or after it. Both outcomes stay inside 077 and 090, so Hex shows "4D 5A", 0 to 4,
        // either way.
        QTest::mousePress(dec.viewport(), Qt::LeftButton, {}, first.center().toPoint());
        QTest::mouseMove(dec.viewport(), fifth.center().toPoint());
        QTest::mouseRelease(dec.viewport(), Qt::LeftButton, {}, fifth.center().toPoint());
        QVERIFY(dec.HasSelection());
        QCOMPARE(hex.ExtraHighlights(), (Ranges{{0, 5}}));
        QVERIFY(dec.ExtraHighlights().empty());
    }

    void accessibleSelectionIsFollowed() {
        Convert(2, "00000001 00000010");
        TByteEdit& bin = View(*form_, "MemoBin");
        QTest::mouseClick(bin.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(&bin)->textInterface();
        QVERIFY(text != nullptr);
        // The first argument is the number of the selection, the others its start and end. Both
        // offsets lie in the second group, 9 to 16, whose value 02 is at 3 in Hex.
        text->setSelection(0, 10, 12);
        QCOMPARE(View(*form_, "MemoHex").ExtraHighlights(), (Ranges{{3, 2}}));
    }

    // Following the selection changes nothing but the highlights of the other views.
    void nothingElseChanges() {
        Convert(0, "4D 5A\n0a 1B");
        TByteEdit& hex = View(*form_, "MemoHex");
        TByteEdit& dec = View(*form_, "MemoDec");
        TByteEdit& bin = View(*form_, "MemoBin");
        // Dec gets a one-character selection and Bin a caret away from the start before the
        // snapshots are taken, so a view that reset its selection while being highlighted would
        // differ from its saved state.
        dec.SetSelection(1, 2);
        bin.SetSelection(5, 5);
        const TViewState decBefore = StateOf(dec);
        const TViewState binBefore = StateOf(bin);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        hex.SetSelection(0, 8);
        QVERIFY(!dec.ExtraHighlights().empty());
        QVERIFY(StateOf(dec) == decBefore);
        QVERIFY(StateOf(bin) == binBefore);
        QCOMPARE(QApplication::focusWidget(), &hex);
    }

    void anyEditUnlinks_data() {
        QTest::addColumn<int>("edited");
        QTest::newRow("typing in the selected view") << 0;
        QTest::newRow("typing in another view") << 2;
        QTest::newRow("clear all") << -1;
    }

    void anyEditUnlinks() {
        QFETCH(int, edited);
        Convert(0, "4D 5A");
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        hex.SetSelection(0, 2);
        // Without this check, the empty lists expected below would also pass if no link had ever
        // been made.
        QVERIFY(!View(*form_, "MemoDec").ExtraHighlights().empty());
        if (edited < 0) {
            QTest::mouseClick(Child<QPushButton>(*form_, "BtnClear"), Qt::LeftButton);
        } else {
            TByteEdit& view = View(*form_, kViewNames[edited]);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
            QTest::keyClick(&view, Qt::Key_Space);
        }
        for (const char* name : kViewNames) {
            QVERIFY(View(*form_, name).ExtraHighlights().empty());
        }
        // The link is gone: a new selection highlights nothing.
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        hex.SetSelection(0, 1);
        for (const char* name : kViewNames) {
            QVERIFY(View(*form_, name).ExtraHighlights().empty());
        }
    }

private:
    // Types `text` into the view of `base` and presses its Convert button.
    void Convert(int base, const QByteArray& text) {
        // The text goes in at the caret and nothing is cleared first, so the view has to be empty
        // when this is called.
        TByteEdit& view = View(*form_, kViewNames[base]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        for (const char c : text) {
            if (c == '\n') {
                QTest::keyClick(&view, Qt::Key_Return);
            } else {
                QTest::keyClicks(&view, QString(QLatin1Char(c)));
            }
        }
        QTest::mouseClick(Child<QPushButton>(*form_, kButtonNames[base]), Qt::LeftButton);
    }
};

QTEST_MAIN(Tst_link)
#include "tst_link.moc"
