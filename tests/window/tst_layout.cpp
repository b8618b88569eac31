// The layout of the main panel after real resizes of the shown main window: three
// views in equal shares of the panel's height, each with its label and Convert button
// above it, and the right-anchored buttons 4 pixels from the right edge.
#include "main/MainLayout.h"
#include "tests/support/TestSupport.h"

#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace quorvel;

namespace {

// Everything the layout writes, read back from the widgets.
struct TPlaced {
    QRect hex, dec, bin;
    int lblHex, lblDec, lblBin;
    int lblHexLeft, lblDecLeft, lblBinLeft;
    int btnHex, btnDec, btnBin;
};

TPlaced ReadPlaced(const TMainForm& form) {
    return {test::View(form, "MemoHex").geometry(),
            test::View(form, "MemoDec").geometry(),
            test::View(form, "MemoBin").geometry(),
            test::Child<QLabel>(form, "LblHex")->y(),
            test::Child<QLabel>(form, "LblDec")->y(),
            test::Child<QLabel>(form, "LblBin")->y(),
            test::Child<QLabel>(form, "LblHex")->x(),
            test::Child<QLabel>(form, "LblDec")->x(),
            test::Child<QLabel>(form, "LblBin")->x(),
            test::Child<QPushButton>(form, "BtnConvFromHex")->y(),
            test::Child<QPushButton>(form, "BtnConvFromDec")->y(),
            test::Child<QPushButton>(form, "BtnConvFromBin")->y()};
}

// Resizes the window so that PnlMain gets the given size, as a user dragging the
// window's edge would.
void ResizePanelTo(TMainForm& form, int panelWidth, int panelHeight) {
    const int around = form.height() - test::Child<QFrame>(form, "PnlMain")->height();
    const int aside = form.width() - test::Child<QFrame>(form, "PnlMain")->width();
    form.resize(panelWidth + aside, panelHeight + around);
    QTRY_COMPARE(test::Child<QFrame>(form, "PnlMain")->size(), QSize(panelWidth, panelHeight));
}

// Records where the views stand when the window is first shown.
class TShowWatcher : public QObject {
public:
    explicit TShowWatcher(TMainForm& form) : form_(form) {}
    bool seen = false;
    TPlaced atShow{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::Show && !seen) {
            seen = true;
            atShow = ReadPlaced(form_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TMainForm& form_;
};

} // namespace

class Tst_layout : public QObject {
    Q_OBJECT

private slots:
    void designedSizeBeforeFirstShow();
    void share_data();
    void share();
    void panelSizes_data();
    void panelSizes();
    void layoutFunction_data() { panelSizes_data(); }
    void layoutFunction();
    void widthChangeKeepsTops();
    void relayoutKeepsPlaces();
};

// The window opens at its designed size and is laid out before anyone sees it: at the
// Show event the views already stand where the layout puts them, not at the
// positions the controls were created with.
void Tst_layout::designedSizeBeforeFirstShow() {
    TMainForm form;
    TShowWatcher watcher(form);
    form.installEventFilter(&watcher);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QVERIFY(watcher.seen);
    QCOMPARE(test::Child<QFrame>(form, "PnlMain")->size(), QSize(602, 380));
    for (const TPlaced& placed : {watcher.atShow, ReadPlaced(form)}) {
        QCOMPARE(placed.hex, QRect(2, 25, 597, 97));
        QCOMPARE(placed.dec, QRect(2, 152, 597, 97));
        QCOMPARE(placed.bin, QRect(2, 279, 597, 97));
        QCOMPARE(placed.lblHex, 12);
        QCOMPARE(placed.lblDec, 139);
        QCOMPARE(placed.lblBin, 266);
        QCOMPARE(placed.btnHex, 4);
        QCOMPARE(placed.btnDec, 131);
        QCOMPARE(placed.btnBin, 258);
    }
    QCOMPARE(test::View(form, "MemoBin").geometry().bottom() + 1, 376);
}

void Tst_layout::share_data() {
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("share");
    QTest::newRow("designed 380") << 380 << 97;
    QTest::newRow("381 a third down") << 381 << 97;
    QTest::newRow("382 two thirds up") << 382 << 97;
    QTest::newRow("383") << 383 << 98;
    QTest::newRow("92") << 92 << 1;
    QTest::newRow("91") << 91 << 0;
    QTest::newRow("90") << 90 << 0;
    QTest::newRow("89") << 89 << 0;
    QTest::newRow("88 first negative") << 88 << -1;
    QTest::newRow("87") << 87 << -1;
    QTest::newRow("86") << 86 << -1;
    QTest::newRow("85") << 85 << -2;
    QTest::newRow("1") << 1 << -30;
    QTest::newRow("0") << 0 << -30;
    QTest::newRow("-1") << -1 << -30;
    QTest::newRow("-2") << -2 << -31;
    QTest::newRow("large") << 3089 << 1000;
}

// The share as the layout computes it, including the negative values that the views
// cannot show.
void Tst_layout::share() {
    QFETCH(int, panelHeight);
    QFETCH(int, share);
    QCOMPARE(ViewShare(panelHeight), share);
}

void Tst_layout::panelSizes_data() {
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("decTop");
    QTest::addColumn<int>("binTop");

    QTest::newRow("designed") << 602 << 380 << 97 << 152 << 279;
    QTest::newRow("H 381") << 602 << 381 << 97 << 152 << 279;
    QTest::newRow("H 382") << 602 << 382 << 97 << 152 << 279;
    QTest::newRow("H 383") << 602 << 383 << 98 << 153 << 281;
    QTest::newRow("taller and wider") << 900 << 600 << 170 << 225 << 425;
    QTest::newRow("narrower") << 350 << 380 << 97 << 152 << 279;
    QTest::newRow("H 92") << 602 << 92 << 1 << 56 << 87;
    QTest::newRow("H 91") << 602 << 91 << 0 << 55 << 85;
    QTest::newRow("H 90") << 602 << 90 << 0 << 55 << 85;
    QTest::newRow("H 89") << 602 << 89 << 0 << 55 << 85;
    QTest::newRow("H 88") << 602 << 88 << -1 << 54 << 83;
    QTest::newRow("H 58") << 602 << 58 << -11 << 44 << 63;
    QTest::newRow("H 20") << 602 << 20 << -23 << 32 << 39;
    QTest::newRow("H 0") << 602 << 0 << -30 << 25 << 25;
    QTest::newRow("W 4, negative width") << 4 << 380 << 97 << 152 << 279;
}

// Resizes the shown window and reads every placed control back. Where the share is
// negative the views are handed that height; Qt shows such a widget as empty.
void Tst_layout::panelSizes() {
    QFETCH(int, panelWidth);
    QFETCH(int, panelHeight);
    QFETCH(int, share);
    QFETCH(int, decTop);
    QFETCH(int, binTop);

    const test::TDesktopScope dialogs;
    const auto form = test::ShowMainForm();
    ResizePanelTo(*form, panelWidth, panelHeight);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(ViewShare(panelHeight), share);

    const TPlaced placed = ReadPlaced(*form);
    const int viewWidth = panelWidth - 5;
    QCOMPARE(placed.hex, QRect(2, 25, viewWidth, share));
    QCOMPARE(placed.dec, QRect(2, decTop, viewWidth, share));
    QCOMPARE(placed.bin, QRect(2, binTop, viewWidth, share));
    QCOMPARE(placed.lblHex, 12);
    QCOMPARE(placed.lblDec, decTop - 13);
    QCOMPARE(placed.lblBin, binTop - 13);
    QCOMPARE(placed.lblHexLeft, 2);
    QCOMPARE(placed.lblDecLeft, 2);
    QCOMPARE(placed.lblBinLeft, 2);
    QCOMPARE(placed.btnHex, 4);
    QCOMPARE(placed.btnDec, decTop - 21);
    QCOMPARE(placed.btnBin, binTop - 21);

    // Sizes the layout does not write stay as they were designed.
    for (QPushButton* button : {test::Child<QPushButton>(*form, "BtnConvFromHex"),
                                test::Child<QPushButton>(*form, "BtnConvFromDec"),
                                test::Child<QPushButton>(*form, "BtnConvFromBin")}) {
        QCOMPARE(button->size(), QSize(97, 20));
        QCOMPARE(button->x() + button->width(), panelWidth - 4);
    }
    QCOMPARE(test::Child<QLabel>(*form, "LblHex")->height(), 13);
    QCOMPARE(test::Child<QPushButton>(*form, "BtnExit")->size(), QSize(70, 22));
    QCOMPARE(test::Child<QPushButton>(*form, "BtnExit")->x() +
                 test::Child<QPushButton>(*form, "BtnExit")->width(),
             test::Child<QFrame>(*form, "PnlBottom")->width() - 4);
    QCOMPARE(test::Child<QPushButton>(*form, "BtnClear")->geometry(),
             QRect(3, test::Child<QPushButton>(*form, "BtnExit")->y(), 70, 22));
    QCOMPARE(test::Child<QFrame>(*form, "PnlBottom")->width(), panelWidth);
    QCOMPARE(test::Child<QStatusBar>(*form, "StatusBar")->height(), 20);
    QCOMPARE(test::Child<QFrame>(*form, "PnlBottom")->height(), 22);
}

// The layout as a function of the panel's size, for the same sizes, without a window.
void Tst_layout::layoutFunction() {
    QFETCH(int, panelWidth);
    QFETCH(int, panelHeight);
    QFETCH(int, share);
    QFETCH(int, decTop);
    QFETCH(int, binTop);

    const TPanelLayout l = LayOutMainPanel(panelWidth, panelHeight);
    const int tops[3] = {25, decTop, binTop};
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(l.views[i], QRect(2, tops[i], panelWidth - 5, share));
        QCOMPARE(l.labels[i], QPoint(2, tops[i] - 13));
        QCOMPARE(l.buttons[i], QPoint(panelWidth - 101, tops[i] - 21));
    }
}

// Changing only the width moves the right-anchored buttons and widens the views; the
// tops stay where they were.
void Tst_layout::widthChangeKeepsTops() {
    const test::TDesktopScope dialogs;
    const auto form = test::ShowMainForm();
    ResizePanelTo(*form, 602, 383);
    if (QTest::currentTestFailed()) {
        return;
    }
    const TPlaced before = ReadPlaced(*form);

    for (const int width : {800, 420, 602}) {
        ResizePanelTo(*form, width, 383);
        if (QTest::currentTestFailed()) {
            return;
        }
        const TPlaced after = ReadPlaced(*form);
        for (const auto& [was, now] :
             {std::pair{before.hex, after.hex}, std::pair{before.dec, after.dec},
              std::pair{before.bin, after.bin}}) {
            QCOMPARE(now.top(), was.top());
            QCOMPARE(now.height(), was.height());
            QCOMPARE(now.width(), width - 5);
        }
        QCOMPARE(test::Child<QPushButton>(*form, "BtnConvFromDec")->geometry(),
                 QRect(width - 101, 132, 97, 20));
        QCOMPARE(test::Child<QPushButton>(*form, "BtnExit")->x(),
                 test::Child<QFrame>(*form, "PnlBottom")->width() - 74);
    }
}

// Zooming the views changes their fonts, which asks the panel to lay itself out again
// without a change of its size: every control stays where the layout put it.
void Tst_layout::relayoutKeepsPlaces() {
    const test::TDesktopScope dialogs;
    const auto form = test::ShowMainForm();
    ResizePanelTo(*form, 602, 383);
    if (QTest::currentTestFailed()) {
        return;
    }
    const auto placed = [&] {
        QList<QRect> out;
        for (const char* name :
             {"MemoHex", "MemoDec", "MemoBin", "LblHex", "LblDec", "LblBin", "BtnConvFromHex",
              "BtnConvFromDec", "BtnConvFromBin", "BtnClear", "BtnExit"}) {
            out << test::Child<QWidget>(*form, name)->geometry();
        }
        return out;
    };
    const QList<QRect> before = placed();
    TByteEdit& hex = test::View(*form, "MemoHex");
    const int size = hex.font().pixelSize();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&hex, Qt::Key_Plus, Qt::ControlModifier);
    }
    QVERIFY(hex.font().pixelSize() > size);
    QCoreApplication::sendPostedEvents(); // the panels' layout requests
    QCOMPARE(placed(), before);
}

QTEST_MAIN(Tst_layout)
#include "tst_layout.moc"
