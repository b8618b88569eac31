// The main window as a user meets it: what it shows at start-up, its size and place,
// its captions and names, the Tab order, Clear all, the ways to close it, the File
// menu's accelerator and the absence of a default button.
#include "app/TApplication.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <exception>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Puts text into a view by typing it, as a user would.
void TypeInto(QWidget* memo, const QString& text) {
    // Setting the focus directly, without a click, leaves the caret where the view has it, so text
    // typed into a filled view goes in at that place.
    memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(memo, text);
}

// Opens the File menu with Alt+F; the open menu, or nullptr.
QMenu* OpenFileMenu(TMainForm& form) {
    // The menu may open only once events are processed, hence the wait of up to two seconds. A
    // popup that is not a QMenu also gives nullptr through the cast, so callers compare the result
    // with the menu they expect.
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) {
        return nullptr;
    }
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// A translation into brackets: every text that goes through Qt's translation comes
// out as "[text]", so that a text shown without it stands out.
class TBracketTranslator : public QTranslator {
public:
    // A QTranslator with no catalogue loaded counts as empty by default, and installTranslator()
    // returns false for an empty one and announces no change of language. This class makes its
    // texts itself, so it has to deny being empty.
    bool isEmpty() const override { return false; }
    // The context and the plural number are ignored, and the accelerator mark stays inside the
    // brackets: "Convert from &Bin" becomes "[Convert from &Bin]". A text translated twice would
    // show two pairs of brackets, so an exact comparison catches that as well.
    QString translate(const char* /*context*/, const char* sourceText,
                      const char* /*disambiguation*/, int /*n*/) const override {
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
};

// Counts the close events the window receives.
class TCloseWatcher : public QObject {
public:
    // Read by closing(), which expects exactly 1: a value of 2 would mean that one user action
    // sent the window two close requests.
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            ++count;
        }
        // Returning false passes the event on to the window. With true the filter would swallow
        // the close event and the window would stay open.
        return false;
    }
};

// The ways a user can close the window. Each value needs a row in closing_data() and a case in the
// switch of closing(); without a case nothing would be done and the window would still be visible
// at the checks.
enum class CloseWay { AltX, ExitButton, FileExit, CloseBox };

// The title that the window system shows for a window: the platform windows of X11 and
// Wayland give the window's title to the window system through this function.
class TPlatformTitle : public QPlatformWindow {
public:
    static QString Of(const QWidget* window) {
        return formatWindowTitle(window->windowTitle(), QString::fromUtf8(" \u2014 "));
    }
};

// Whether `image` holds a pixel of `colour`.
bool HasPixelOf(const QImage& image, QColor colour) {
    // Setting the top byte on both sides takes the alpha value out of the comparison, so red,
    // green and blue alone decide. The match is exact: a pixel blended with its neighbours at the
    // edge of a glyph does not count, and an image without pixels gives false.
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) | 0xFF000000U) == (wanted | 0xFF000000U)) {
                return true;
            }
        }
    }
    return false;
}

// Runs `open`, which opens a modal window, and gives back the title the window system
// shows for it; the window is closed then.
QString ShownTitleOfModal(QObject* context, const std::function<void()>& open) {
    QString title;
    // The callback has to be registered before open() runs, because a modal window keeps open() in
    // an event loop of its own until it is closed. The callback reads the title first and then
    // closes the window, which lets open() return. If it never ran, the title would stay empty and
    // the caller's comparison would fail.
    WhenModalAppears(context, [&title](QWidget* modal) {
        title = TPlatformTitle::Of(modal);
        modal->close();
    });
    open();
    return title;
}

} // namespace

// Makes the enum usable as a QTest data column, which is stored in a QVariant. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace and ahead of the
// first use as a column.
Q_DECLARE_METATYPE(CloseWay)

class Tst_mainwindow : public QObject {
    Q_OBJECT

private slots:
    // QTest finds the tests through these slots and runs them in the order declared. A slot ending
    // in _data fills the table for the slot of the same name; initTestCase() runs once before the
    // tests, and cleanup() after each test and each data row.
    void initTestCase();
    void cleanup();
    void startUp();
    void designedSizeAndPlace();
    void captionsAndNames_data();
    void captionsAndNames();
    void menuStructure();
    void everyControlNamed();
    void tabOrder();
    void clearAll_data();
    void clearAll();
    void closing_data();
    void closing();
    void altFOpensFileMenu();
    void noDefaultButton();
    void statusPanelReadsAsItsText();
    void selectionShownOnlyWhileFocused();
    void enterClicksTheFocusedButton_data();
    void enterClicksTheFocusedButton();
    void windowTitlesAsShown();
    void closingDuringACommandEndsIt_data();
    void closingDuringACommandEndsIt();
    void desktopEntryNamesTheWindowClass();
    void everyTextIsTranslated();
};

void Tst_mainwindow::initTestCase() {
    // Closing the main window must not end the test run.
    QApplication::setQuitOnLastWindowClosed(false);
}

void Tst_mainwindow::cleanup() {
    // A failed check returns from its test at once, possibly with a menu still open, and an open
    // popup would take the keys and clicks of the next test. The loop is needed because a submenu
    // lies on top of its menu: the topmost popup is closed first, then the one below.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

void Tst_mainwindow::startUp() {
    // Declared before the form here and in the other tests: locals are destroyed in reverse order,
    // so the recorder of dialogs is still there while the form is being taken down.
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    QCOMPARE(form->windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Quorvel"));
    for (const auto* view : {&test::View(*form, "MemoHex"), &test::View(*form, "MemoDec"),
                             &test::View(*form, "MemoBin")}) {
        QCOMPARE(view->Text(), std::string());
        QVERIFY(view->IsEmpty());
    }
    QCOMPARE(QApplication::focusWidget(), test::Child<TByteEdit>(*form, "MemoHex"));
    QCOMPARE(StatusText(*form), QStringLiteral("Ready for input"));
    QVERIFY(dialogs->errors.empty());
}

// The designed client area below the menu bar, split by the status bar, the bottom
// strip and the main panel, and the window centred on the screen.
void Tst_mainwindow::designedSizeAndPlace() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    // The height of the menu bar depends on the style and the font, so it is measured and the
    // designed positions are taken relative to it.
    const int menuHeight = form->menuBar()->height();

    QCOMPARE(form->width(), 602);
    // The 422 pixels below the menu bar are the main panel's 380, the bottom strip's 22 and the
    // status bar's 20. The status bar therefore starts at 380 + 22 = 402, as checked below.
    QCOMPARE(form->height() - menuHeight, 422);

    // The bar found by its name must be the same object as the one QMainWindow uses. A second bar
    // would be possible otherwise, since QMainWindow makes one on demand when statusBar() is
    // called and none is set.
    QCOMPARE(form->findChild<QStatusBar*>(QStringLiteral("StatusBar")),
             test::Child<QStatusBar>(*form, "StatusBar"));
    QCOMPARE(form->statusBar(), test::Child<QStatusBar>(*form, "StatusBar"));
    QCOMPARE(test::Child<QStatusBar>(*form, "StatusBar")->geometry(),
             QRect(0, menuHeight + 402, 602, 20));
    QCOMPARE(test::Child<QStatusBar>(*form, "StatusBar")
                 ->findChild<QLabel*>(QStringLiteral("StatusPanel")),
             test::Child<QLabel>(*form, "StatusPanel"));
    QCOMPARE(test::Child<QLabel>(*form, "StatusPanel")->width(), 300);
    QVERIFY(test::Child<QLabel>(*form, "StatusPanel")->isVisible());

    // A widget's geometry() is relative to its parent; mapping the corner to the form gives window
    // coordinates whatever containers lie between the panel and the form.
    const auto mapped = [&](const QWidget* w) {
        return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size());
    };
    QCOMPARE(mapped(test::Child<QFrame>(*form, "PnlBottom")), QRect(0, menuHeight + 380, 602, 22));
    QCOMPARE(mapped(test::Child<QFrame>(*form, "PnlMain")), QRect(0, menuHeight, 602, 380));
    QCOMPARE(test::Child<QPushButton>(*form, "BtnClear")->geometry(), QRect(3, 0, 70, 22));
    // Positions here are relative to the parent. 528 + 70 = 598 leaves 4 pixels up to the window's
    // width of 602, and the Convert buttons end at the same 501 + 97 = 598, so moving one column
    // means moving the other.
    QCOMPARE(test::Child<QPushButton>(*form, "BtnExit")->geometry(), QRect(528, 0, 70, 22));
    for (const QPushButton* b : {test::Child<QPushButton>(*form, "BtnConvFromHex"),
                                 test::Child<QPushButton>(*form, "BtnConvFromDec"),
                                 test::Child<QPushButton>(*form, "BtnConvFromBin")}) {
        QCOMPARE(b->size(), QSize(97, 20));
        QCOMPARE(b->x(), 501);
    }

    // Centred: the frame's centre is the centre of the screen's work area, give or
    // take the rounding of an odd difference.
    const QRect area = form->screen()->availableGeometry();
    // The frame's rectangle is used because it includes the title bar. With a title bar of 30
    // pixels and no other border, a centred frame leaves the client area 15 pixels below the
    // centre, which would fail the tolerance of 1.
    const QPoint offset = form->frameGeometry().center() - area.center();
    QVERIFY2(
        qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
        qPrintable(QStringLiteral("frame centre off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void Tst_mainwindow::captionsAndNames_data() {
    // An empty accessibleName means that the name is not checked for that row, not that it must be
    // empty. The caption holds the "&" of an accelerator, while the accessible name is the plain
    // text a screen reader speaks.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("Convert from Hex") << "BtnConvFromHex"
                                      << "Convert from &Hex"
                                      << "Convert from Hex";
    QTest::newRow("Convert from Dec") << "BtnConvFromDec"
                                      << "Convert from &Dec"
                                      << "Convert from Dec";
    QTest::newRow("Convert from Bin") << "BtnConvFromBin"
                                      << "Convert from &Bin"
                                      << "Convert from Bin";
    QTest::newRow("Clear all") << "BtnClear"
                               << "&Clear all"
                               << "Clear all";
    QTest::newRow("Exit") << "BtnExit"
                          << "E&xit"
                          << "Exit";
    QTest::newRow("label Hex") << "LblHex"
                               << "Hex" << QString();
    QTest::newRow("label Dec") << "LblDec"
                               << "Dec" << QString();
    QTest::newRow("label Bin") << "LblBin"
                               << "Bin" << QString();
    QTest::newRow("status panel") << "StatusPanel"
                                  << "Ready for input" << QString();
    // The views have no caption. They reach the last branch of captionsAndNames(), which checks
    // visibility and leaves the caption column unread.
    QTest::newRow("view Hex") << "MemoHex" << QString() << "Hex";
    QTest::newRow("view Dec") << "MemoDec" << QString() << "Dec";
    QTest::newRow("view Bin") << "MemoBin" << QString() << "Bin";
    QTest::newRow("menu File") << "MenuFile"
                               << "&File" << QString();
    QTest::newRow("menu Import") << "MenuFileImport"
                                 << "Import from file..." << QString();
    QTest::newRow("item Hex") << "MenuFileImportHex"
                              << "Hex" << QString();
    QTest::newRow("item Dec") << "MenuFileImportDec"
                              << "Dec" << QString();
    QTest::newRow("item Bin") << "MenuFileImportBin"
                              << "Bin" << QString();
    QTest::newRow("item Exit") << "MenuFileExit"
                               << "E&xit" << QString();
    QTest::newRow("About") << "MenuAbout"
                           << "About" << QString();
}

// Each control found by its name, with its caption; buttons and views carry the name
// a screen reader announces.
void Tst_mainwindow::captionsAndNames() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, accessibleName);
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    const QList<QObject*> found = form->findChildren<QObject*>(name);
    // Exactly one object may carry the name, since findChild() would return just one of several
    // and other tests could then check the wrong control.
    QCOMPARE(found.size(), 1);
    QObject* object = found.first();

    // The checks follow the object's real type. Buttons, labels and menus are widgets too, so they
    // have to be tried before the general branch at the end; a closed menu would fail that
    // branch's visibility check.
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        QCOMPARE(label->text(), caption);
        QVERIFY(label->isVisible());
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        QCOMPARE(menu->title(), caption);
        // The menu's own title and the text of the action that represents it in its parent have to
        // agree, because the action is what the user sees in the menu bar or the parent menu.
        QCOMPARE(menu->menuAction()->text(), caption);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        QCOMPARE(action->text(), caption);
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->isEnabled());
    } else {
        auto* widget = qobject_cast<QWidget*>(object);
        QVERIFY(widget != nullptr);
        QVERIFY(widget->isVisible());
    }
    if (!accessibleName.isEmpty()) {
        auto* widget = qobject_cast<QWidget*>(object);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->accessibleName(), accessibleName);
    }
}

// File holds the import and export submenus, a separator and Exit; the menu bar holds
// File, Edit, View and About, which opens no menu of its own. The items of the original design
// have no shortcut keys; those of the export and the Edit menu have theirs.
void Tst_mainwindow::menuStructure() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    const auto item = [&](const char* name) { return test::Child<QAction>(*form, name); };
    const auto menu = [&](const char* name) { return test::Child<QMenu>(*form, name); };

    QCOMPARE(form->menuBar()->objectName(), QStringLiteral("MainMenu"));
    const QList<QAction*> bar = form->menuBar()->actions();
    // Comparing whole lists checks number, order and identity of the entries in one step, so an
    // entry added to the bar fails here until it is listed.
    QCOMPARE(bar, (QList<QAction*>{menu("MenuFile")->menuAction(), menu("MenuEdit")->menuAction(),
                                   menu("MenuView")->menuAction(), item("MenuAbout")}));
    QCOMPARE(menu("MenuView")->title(), QStringLiteral("&View"));
    // Just the last entry of View is fixed; the test leaves open what comes before it.
    QCOMPARE(menu("MenuView")->actions().last(), item("MenuViewValues"));
    QCOMPARE(item("MenuViewValues")->text(), QStringLiteral("&Values"));
    QCOMPARE(item("MenuViewValues")->shortcut(), QKeySequence(Qt::Key_F9));
    QVERIFY(item("MenuViewValues")->isCheckable());
    QVERIFY(item("MenuAbout")->menu() == nullptr);

    const QList<QAction*> file = menu("MenuFile")->actions();
    QCOMPARE(file, (QList<QAction*>{menu("MenuFileImport")->menuAction(),
                                    menu("MenuFileExport")->menuAction(), item("N1"),
                                    item("MenuFileExit")}));
    QVERIFY(item("N1")->isSeparator());

    const QList<QAction*> import = menu("MenuFileImport")->actions();
    QCOMPARE(import, (QList<QAction*>{item("MenuFileImportHex"), item("MenuFileImportDec"),
                                      item("MenuFileImportBin"), item("MenuFileImportDump")}));
    // The list joins the import items, the Import submenu's own action, Exit and the entries of
    // the menu bar. The Export submenu's action is not in it, and its items are compared with
    // their keys further down.
    for (const QAction* action : import + QList<QAction*>{file.at(0), item("MenuFileExit")} + bar) {
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
    }

    // What a menu item must look like. An entry written with {} for the keys has an empty key
    // sequence, which equals the shortcut of an action that has none, so a missing shortcut is
    // checked like any other.
    struct TItem {
        const char* name;
        QString caption;
        QKeySequence keys;
    };
    const QList<TItem> exportItems{{"MenuFileExportBytes", QStringLiteral("&Bytes..."),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
                                   {"MenuFileExportDump", QStringLiteral("D&ump..."), {}},
                                   {"MenuFileExportHex", QStringLiteral("&Hex text..."),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+H"))},
                                   {"MenuFileExportDec", QStringLiteral("&Dec text..."),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+D"))},
                                   {"MenuFileExportBin", QStringLiteral("B&in text..."),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+B"))}};
    // The keys are spelt out rather than taken from Qt's standard keys, whose bindings differ
    // between platforms. The order of this list is the order in the menu.
    const QList<TItem> editItems{
        {"MenuEditGoto", QStringLiteral("&Go to offset..."),
         QKeySequence(QStringLiteral("Ctrl+G"))},
        {"MenuEditFind", QStringLiteral("&Find..."), QKeySequence(QStringLiteral("Ctrl+F"))},
        {"MenuEditFindNext", QStringLiteral("Find &next"), QKeySequence(QStringLiteral("F3"))},
        {"MenuEditFindPrevious", QStringLiteral("Find &previous"),
         QKeySequence(QStringLiteral("Shift+F3"))},
        {"MenuEditPasteDump", QStringLiteral("Paste d&ump..."),
         QKeySequence(QStringLiteral("Ctrl+Shift+V"))},
        {"MenuEditChecksums", QStringLiteral("Chec&ksums..."), {}}};
    const QList<TItem> copyAsItems{
        {"MenuEditCopyAsXxd", QStringLiteral("&xxd"), {}},
        {"MenuEditCopyAsHexdump", QStringLiteral("&hexdump -C"), {}},
        {"MenuEditCopyAsCArray", QStringLiteral("&C array"), {}},
        {"MenuEditCopyAsEscapedC", QStringLiteral("&Escaped string (C)"), {}},
        {"MenuEditCopyAsEscapedPython", QStringLiteral("Escaped bytes (&Python)"), {}},
        {"MenuEditCopyAsBase64", QStringLiteral("&Base64"), {}},
        {"MenuEditCopyAsIhex", QStringLiteral("&Intel HEX"), {}},
        {"MenuEditCopyAsSrec", QStringLiteral("&S-records"), {}}};
    QCOMPARE(menu("MenuFileExport")->title(), QStringLiteral("&Export to file"));
    QCOMPARE(menu("MenuEdit")->title(), QStringLiteral("&Edit"));
    // Copy as, a submenu, comes last in the Edit menu.
    QCOMPARE(menu("MenuEdit")->actions().size(), editItems.size() + 1);
    QCOMPARE(menu("MenuEdit")->actions().last(), menu("MenuEditCopyAs")->menuAction());
    QCOMPARE(menu("MenuEditCopyAs")->title(), QStringLiteral("Copy &as"));
    // The three menus go through the same comparison, position by position. In the Edit menu this
    // covers the six items of its list; the seventh entry, Copy as, has been checked above.
    for (const auto& [items, parent] :
         {std::pair{exportItems, menu("MenuFileExport")}, std::pair{editItems, menu("MenuEdit")},
          std::pair{copyAsItems, menu("MenuEditCopyAs")}}) {
        // Checked before the loop, so that at(i) stays within the menu's actions. A shorter menu
        // ends the test here instead of running past its end.
        QCOMPARE(parent->actions().size(), items.size() + (parent == menu("MenuEdit") ? 1 : 0));
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction* action = parent->actions().at(i);
            QCOMPARE(action, item(items[i].name));
            QCOMPARE(action->text(), items[i].caption);
            QCOMPARE(action->shortcut(), items[i].keys);
            QVERIFY(action->isEnabled());
        }
    }
}

// Every control placed on the window and every menu item, separators included, can be
// found by its name.
void Tst_mainwindow::everyControlNamed() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    // The import dialog is made when an import first asks for it; this one is cancelled.
    test::Child<QAction>(*form, "MenuFileImportHex")->trigger();

    QList<QObject*> controls{
        test::Child<QStatusBar>(*form, "StatusBar"), test::Child<QLabel>(*form, "StatusPanel"),
        test::Child<QFrame>(*form, "PnlBottom"),     test::Child<QFrame>(*form, "PnlMain"),
        test::Child<QMenu>(*form, "PopupMenu"),      test::Child<QFileDialog>(*form, "OpenDialog")};
    for (const QWidget* panel :
         {test::Child<QFrame>(*form, "PnlMain"), test::Child<QFrame>(*form, "PnlBottom")}) {
        // Direct children are enough, and looking deeper would be wrong: a scrolling view has
        // inner widgets made by Qt, such as its viewport, whose names do not follow this program's
        // naming.
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            controls << child;
        }
    }
    // Six controls are named in the list above, three labels, three views and three buttons sit on
    // the main panel, and two buttons on the bottom strip: 17 in all. A control added to either
    // panel changes this sum.
    QCOMPARE(controls.size(), 6 + 3 + 3 + 3 + 2);
    // Added after the count, like the menu items, so that the sum above stays the number of
    // controls in the design.
    controls << test::Child<QLabel>(*form, "StatusCaret");
    for (QMenu* menu :
         {test::Child<QMenu>(*form, "MenuFile"), test::Child<QMenu>(*form, "MenuFileImport"),
          test::Child<QMenu>(*form, "MenuFileExport"), test::Child<QMenu>(*form, "MenuEdit"),
          test::Child<QMenu>(*form, "PopupMenu")}) {
        for (QAction* action : menu->actions()) {
            // A submenu's item is named by its menu.
            controls << (action->menu() != nullptr ? static_cast<QObject*>(action->menu())
                                                   : action);
        }
    }
    controls << test::Child<QAction>(*form, "MenuAbout");
    for (const QObject* control : controls) {
        // The test for an empty name has to come first, because the next line reads the first
        // character. While there is no name to print, the class name tells which object failed.
        QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
        // Names in this program begin with a capital. Qt gives its inner widgets names such as
        // "qt_scrollarea_viewport", so one of those slipping into the list would be noticed.
        QVERIFY2(control->objectName().at(0).isUpper(), qPrintable(control->objectName()));
    }
}

// Tab walks the eight controls in order and comes round again; Shift+Tab walks back.
// A view takes no tab character.
void Tst_mainwindow::tabOrder() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    const QList<QWidget*> order{test::Child<TByteEdit>(*form, "MemoHex"),
                                test::Child<QPushButton>(*form, "BtnConvFromHex"),
                                test::Child<TByteEdit>(*form, "MemoDec"),
                                test::Child<QPushButton>(*form, "BtnConvFromDec"),
                                test::Child<TByteEdit>(*form, "MemoBin"),
                                test::Child<QPushButton>(*form, "BtnConvFromBin"),
                                test::Child<QPushButton>(*form, "BtnClear"),
                                test::Child<QPushButton>(*form, "BtnExit")};

    QCOMPARE(QApplication::focusWidget(), order.first());
    // The first view already has the focus, so counting starts at 1. At i = 8 the remainder 8 % 8
    // is 0, which demands that the eighth Tab returns to the first view.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        // The key goes to whatever has the focus at that moment, so the walk follows the window's
        // real order and a wrong step shows at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* expected = order.at(i % order.size());
        QVERIFY2(QApplication::focusWidget() == expected,
                 qPrintable(QStringLiteral("Tab %1 reached %2, expected %3")
                                .arg(i)
                                .arg(QApplication::focusWidget()
                                         ? QApplication::focusWidget()->objectName()
                                         : QStringLiteral("nothing"),
                                     expected->objectName())));
    }
    // The first loop ended on the first view, so the first step back must wrap round to Exit at
    // index 7, and the last one reaches index 0. Qt delivers Shift+Tab as the key Backtab with
    // Shift held, and the test sends it in that form.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order.at(i));
    }
    for (const auto* view : {&test::View(*form, "MemoHex"), &test::View(*form, "MemoDec"),
                             &test::View(*form, "MemoBin")}) {
        // A Tab that a view had taken as text would have been left behind here. The unchanged
        // status text likewise shows that no Convert button was clicked in passing.
        QCOMPARE(view->Text(), std::string());
    }
    QCOMPARE(StatusText(*form), QStringLiteral("Ready for input"));
}

void Tst_mainwindow::clearAll_data() {
    QTest::addColumn<bool>("accelerator");
    QTest::addColumn<bool>("convertFirst");
    // The status text expected both before and after clearing. It differs between the rows because
    // only a conversion replaces the text of the start-up.
    QTest::addColumn<QString>("statusKept");

    QTest::newRow("click, status at start-up") << false << false << "Ready for input";
    QTest::newRow("Alt+C, status at start-up") << true << false << "Ready for input";
    QTest::newRow("click, after a conversion")
        << false << true << "Finished conversion from Hex to Dec and Bin";
    QTest::newRow("Alt+C, after a conversion")
        << true << true << "Finished conversion from Hex to Dec and Bin";
}

// Clear all empties the three views, whatever put the text there, and leaves the
// status text as it was.
void Tst_mainwindow::clearAll() {
    QFETCH(bool, accelerator);
    QFETCH(bool, convertFirst);
    QFETCH(QString, statusKept);
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    if (convertFirst) {
        TypeInto(test::Child<TByteEdit>(*form, "MemoHex"), QStringLiteral("4D 5A"));
        QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
        // 4D is 77 and 5A is 90, each written with three digits. The check ensures that Clear all
        // has converted text to remove, not just typed text.
        QCOMPARE(test::View(*form, "MemoDec").Text(), std::string("077 090"));
    } else {
        TypeInto(test::Child<TByteEdit>(*form, "MemoHex"), QStringLiteral("FF"));
        TypeInto(test::Child<TByteEdit>(*form, "MemoDec"), QStringLiteral("1 2"));
        // Text that is not valid for its view can be typed all the same; it would be rejected at a
        // conversion, and none is started in these rows. The second line makes sure that clearing
        // removes more than the first line.
        TypeInto(test::Child<TByteEdit>(*form, "MemoBin"), QStringLiteral("not binary"));
        QTest::keyClick(test::Child<TByteEdit>(*form, "MemoBin"), Qt::Key_Return);
        QTest::keyClicks(test::Child<TByteEdit>(*form, "MemoBin"), QStringLiteral("line two"));
    }
    // Checked before clearing too, so that the same comparison afterwards really shows that Clear
    // all left the text alone.
    QCOMPARE(StatusText(*form), statusKept);

    if (accelerator) {
        // An accelerator makes a push button play its click: it goes down at once and emits
        // clicked() a moment later from a timer. The spy therefore has to exist before the key is
        // sent, and wait() has to run the event loop until the signal comes.
        QSignalSpy clicked(test::Child<QPushButton>(*form, "BtnClear"), &QAbstractButton::clicked);
        QTest::keyClick(form.get(), Qt::Key_C, Qt::AltModifier);
        QVERIFY(clicked.wait(2000));
    } else {
        QTest::mouseClick(test::Child<QPushButton>(*form, "BtnClear"), Qt::LeftButton);
    }

    for (const auto* view : {&test::View(*form, "MemoHex"), &test::View(*form, "MemoDec"),
                             &test::View(*form, "MemoBin")}) {
        QCOMPARE(view->Text(), std::string());
        QVERIFY(view->IsEmpty());
    }
    QCOMPARE(StatusText(*form), statusKept);
    QVERIFY(dialogs->errors.empty());
    QVERIFY(form->isVisible());
}

void Tst_mainwindow::closing_data() {
    QTest::addColumn<CloseWay>("way");
    QTest::addColumn<bool>("filled");

    const std::pair<const char*, CloseWay> ways[] = {{"Alt+X", CloseWay::AltX},
                                                     {"Exit button", CloseWay::ExitButton},
                                                     {"File, Exit", CloseWay::FileExit},
                                                     {"close box", CloseWay::CloseBox}};
    for (const auto& [name, way] : ways) {
        // addRow() builds the row's name from a format string, which gives names such as "Alt+X,
        // empty views". Four ways with two fillings each make eight rows.
        QTest::addRow("%s, empty views", name) << way << false;
        QTest::addRow("%s, views with text", name) << way << true;
    }
}

// Each way of closing closes the window at once, asks nothing and drops the texts,
// whatever the views hold: converted text, or text not yet converted.
void Tst_mainwindow::closing() {
    QFETCH(CloseWay, way);
    QFETCH(bool, filled);
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    TCloseWatcher closes;
    // The filter sees the window's events before the window does. It is installed after the form
    // is shown and before anything that closes it, so it counts just the closing under test.
    form->installEventFilter(&closes);

    if (filled) {
        TypeInto(test::Child<TByteEdit>(*form, "MemoHex"), QStringLiteral("FF 00"));
        QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
        // Typed after the conversion, so that Dec holds text that has not been converted while Hex
        // and Bin hold the result of one. A window that asked about unsaved work would have a
        // reason to do so here.
        TypeInto(test::Child<TByteEdit>(*form, "MemoDec"), QStringLiteral(" 999 unconverted"));
        QVERIFY(!test::View(*form, "MemoBin").Text().empty());
    }
    form->activateWindow();
    // Accelerators work in the active window alone, so without this wait Alt+X and Alt+F could be
    // lost.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    switch (way) {
    case CloseWay::AltX: {
        QSignalSpy clicked(test::Child<QPushButton>(*form, "BtnExit"), &QAbstractButton::clicked);
        QTest::keyClick(form.get(), Qt::Key_X, Qt::AltModifier);
        QVERIFY(clicked.wait(2000));
        break;
    }
    case CloseWay::ExitButton:
        QTest::mouseClick(test::Child<QPushButton>(*form, "BtnExit"), Qt::LeftButton);
        break;
    case CloseWay::FileExit: {
        QMenu* file = OpenFileMenu(*form);
        QCOMPARE(file, test::Child<QMenu>(*form, "MenuFile"));
        // Down is pressed until Exit is the active entry. The menu has three entries that can be
        // chosen, as the separator is skipped, so four presses are enough; the bound keeps a menu
        // without a reachable Exit from looping forever, and the comparison below then reports it.
        for (int i = 0;
             i < 4 && file->activeAction() != test::Child<QAction>(*form, "MenuFileExit"); ++i) {
            QTest::keyClick(file, Qt::Key_Down);
        }
        QCOMPARE(file->activeAction(), test::Child<QAction>(*form, "MenuFileExit"));
        QTest::keyClick(file, Qt::Key_Return);
        break;
    }
    case CloseWay::CloseBox:
        // What the window system's close box sends: a close request to the window.
        QVERIFY(form->windowHandle() != nullptr);
        // The request goes to the QWindow, the object the window system talks to, and not to the
        // form's own close(), so the path from there to the widget is tested too.
        form->windowHandle()->close();
        break;
    }

    QVERIFY(!form->isVisible());
    // Both the widget and its native window have to be hidden; the two are separate objects with a
    // visibility of their own.
    QVERIFY(!form->windowHandle()->isVisible());
    QCOMPARE(closes.count, 1);
    // No window is left open: with the main window closed the event loop would end.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        // Qt ends the event loop when the last visible window closes, so one forgotten dialog
        // would keep the program running unseen. Hidden top-level widgets may exist and are
        // allowed.
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(dialogs->errors.empty());
    QVERIFY(dialogs->failures.isEmpty());
}

// Alt+F opens the File menu with its items; Escape closes it and leaves the window as
// it was.
void Tst_mainwindow::altFOpensFileMenu() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    QMenu* file = OpenFileMenu(*form);
    QCOMPARE(file, test::Child<QMenu>(*form, "MenuFile"));
    QVERIFY(file->isVisible());
    QTest::keyClick(file, Qt::Key_Escape);
    // The menu may take a moment to close, so the check is repeated while events are processed
    // instead of being made once.
    QTRY_VERIFY(!test::Child<QMenu>(*form, "MenuFile")->isVisible());
    QVERIFY(form->isVisible());
    QCOMPARE(StatusText(*form), QStringLiteral("Ready for input"));
}

// No button reacts to Enter or Escape from elsewhere: Enter in a view breaks the line
// and converts nothing, Escape leaves the window open.
void Tst_mainwindow::noDefaultButton() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
    // The search also finds buttons in dialogs owned by the form. Those belong to another window
    // and may well be default buttons, so they are removed; the three Convert buttons, Clear all
    // and Exit remain.
    buttons.removeIf([&](const QPushButton* b) { return b->window() != form.get(); });
    QCOMPARE(buttons.size(), 5);
    for (const QPushButton* button : buttons) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        // Looking at isDefault() alone would not be enough: an auto-default button turns into the
        // default one of a dialog when it gets the focus.
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    }

    QWidget* hex = test::Child<TByteEdit>(*form, "MemoHex");
    TypeInto(hex, QStringLiteral("01"));
    QTest::keyClick(hex, Qt::Key_Return);
    QTest::keyClicks(hex, QStringLiteral("02"));
    // Crlf() writes the expected text with the CR LF line breaks that the views hold, so the test
    // can be written with a plain "\\n".
    QCOMPARE(test::View(*form, "MemoHex").Text(), Crlf("01\n02"));
    QCOMPARE(test::View(*form, "MemoDec").Text(), std::string());
    QCOMPARE(StatusText(*form), QStringLiteral("Ready for input"));

    QTest::keyClick(hex, Qt::Key_Escape);
    // Escape is sent twice, once to the view and once to the window itself, because a handler
    // could sit at either place.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(test::View(*form, "MemoHex").Text(), Crlf("01\n02"));
    QVERIFY(dialogs->errors.empty());
}

// A screen reader is told the text the status panel shows.
void Tst_mainwindow::statusPanelReadsAsItsText() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    // The interface is fetched once and read again after the conversion, so the name has to follow
    // the label's text and cannot be a value fixed at start-up. Qt keeps the interface in its own
    // cache; it must not be deleted here.
    QAccessibleInterface* panel =
        QAccessible::queryAccessibleInterface(test::Child<QLabel>(*form, "StatusPanel"));
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Ready for input"));

    TypeInto(test::Child<TByteEdit>(*form, "MemoHex"), QStringLiteral("FF"));
    QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
    QCOMPARE(StatusText(*form), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
    QCOMPARE(panel->text(QAccessible::Name), StatusText(*form));
}

// Only the view with the focus shows its selection.
void Tst_mainwindow::selectionShownOnlyWhileFocused() {
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    QWidget* hex = test::Child<TByteEdit>(*form, "MemoHex");
    QWidget* dec = test::Child<TByteEdit>(*form, "MemoDec");
    TypeInto(dec, QStringLiteral("255 001 127"));
    QTest::keyClick(dec, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the whole text: three values of three digits and two spaces make 3 * 3 + 2 =
    // 11 characters.
    QCOMPARE(test::View(*form, "MemoDec").SelLength(), std::size_t{11});
    const QColor highlight = dec->palette().color(QPalette::Active, QPalette::Highlight);
    // This first look proves that the colour can be found in the picture at all. Without it, the
    // check for its absence further down could pass for the wrong reason.
    QVERIFY(HasPixelOf(dec->grab().toImage(), highlight));

    QTest::mouseClick(test::View(*form, "MemoHex").viewport(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), hex);
    // The length is still 11: losing the focus hides the selection but must not drop it, which is
    // why it can come back later.
    QCOMPARE(test::View(*form, "MemoDec").SelLength(), std::size_t{11});
    QVERIFY(!HasPixelOf(dec->grab().toImage(), highlight));

    // Back in the view by the keyboard, the selection is shown again.
    QTest::keyClick(hex, Qt::Key_Tab);
    // Two Tabs are needed from Hex to Dec, because the Convert button of Hex lies between them in
    // the Tab order. The second is sent to that button, which has the focus by then.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dec);
    QVERIFY(HasPixelOf(dec->grab().toImage(), highlight));
}

void Tst_mainwindow::enterClicksTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The keypad's Enter is a key code of its own and arrives with the keypad modifier, so code
    // that tests for Return or for no modifiers at all would miss it.
    QTest::newRow("Enter of the keypad")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// Enter on a button that has the focus clicks it, as Space does; no button becomes the
// default one, and Enter in a view still breaks the line.
void Tst_mainwindow::enterClicksTheFocusedButton() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    QWidget* hex = test::Child<TByteEdit>(*form, "MemoHex");
    TypeInto(hex, QStringLiteral("FF"));
    // The first use of the key is in a view, where it must break the line. The same key then goes
    // to three buttons in turn, each time sent to the button that holds the focus.
    QTest::keyClick(hex, static_cast<Qt::Key>(key), modifiers);
    QTest::keyClicks(hex, QStringLiteral("01"));
    QCOMPARE(test::View(*form, "MemoHex").Text(), Crlf("FF\n01"));

    QTest::keyClick(hex, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), test::Child<QPushButton>(*form, "BtnConvFromHex"));
    QTest::keyClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), static_cast<Qt::Key>(key),
                    modifiers);
    // FF and 01 become 255 and 001, and the line break between them is carried over into the
    // result.
    QCOMPARE(test::View(*form, "MemoDec").Text(), Crlf("255\n001"));
    QCOMPARE(StatusText(*form), QStringLiteral("Finished conversion from Hex to Dec and Bin"));

    test::Child<QPushButton>(*form, "BtnClear")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(test::Child<QPushButton>(*form, "BtnClear"), static_cast<Qt::Key>(key),
                    modifiers);
    QCOMPARE(test::View(*form, "MemoHex").Text(), std::string());
    // Looked at after two buttons have had the focus and been pressed, since a button might turn
    // into the default one only at that point.
    for (const QPushButton* button : form->findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
    }

    test::Child<QPushButton>(*form, "BtnExit")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(test::Child<QPushButton>(*form, "BtnExit"), static_cast<Qt::Key>(key),
                    modifiers);
    // No wait is needed here, unlike with Alt+X: Enter on the focused button clicks it while the
    // key is being handled, so the window is already closed.
    QVERIFY(!form->isVisible());
    QVERIFY(dialogs->errors.empty());
}

// The window system shows every window's title as it is given, without the program's
// name added; the report of unhandled failures is titled with the program's name.
void Tst_mainwindow::windowTitlesAsShown() {
    const auto previous = SetDesktop(nullptr); // the real dialogs
    auto restore = qScopeGuard([&] { SetDesktop(nullptr); });
    const auto form = ShowMainForm();
    QCOMPARE(TPlatformTitle::Of(form.get()), QStringLiteral("Quorvel"));

    // The Hex view is empty, so the click ends in an error message. The message box opens inside
    // the mouse click, which returns once the callback has closed it.
    QCOMPARE(ShownTitleOfModal(form.get(),
                               [&] {
                                   QTest::mouseClick(
                                       test::Child<QPushButton>(*form, "BtnConvFromHex"),
                                       Qt::LeftButton);
                               }),
             QStringLiteral("Error"));
    QCOMPARE(
        ShownTitleOfModal(form.get(), [&] { test::Child<QAction>(*form, "MenuAbout")->trigger(); }),
        QStringLiteral("About"));
    QCOMPARE(ShownTitleOfModal(
                 form.get(), [&] { test::Child<QAction>(*form, "MenuFileImportDec")->trigger(); }),
             QStringLiteral("Select Dec file to import"));
    QCOMPARE(ShownTitleOfModal(form.get(),
                               [&] {
                                   // The report is called directly with an exception made on the
                                   // spot, so no command has to be brought to fail. Its title
                                   // equals the display name, which Qt does not append a second
                                   // time.
                                   Desktop().ShowUnhandledFailure(
                                       form.get(),
                                       std::make_exception_ptr(std::runtime_error("x")));
                               }),
             QStringLiteral("Quorvel"));
}

void Tst_mainwindow::closingDuringACommandEndsIt_data() {
    QTest::addColumn<bool>("import");
    QTest::newRow("conversion") << false;
    QTest::newRow("import of a dropped file") << true;
}

// A command lets pending events be processed; when the window is closed then, the
// command ends there: nothing more is converted or shown, and no window is left open.
void Tst_mainwindow::closingDuringACommandEndsIt() {
    QFETCH(bool, import);
    TDesktopScope dialogs;
    const auto form = ShowMainForm();
    QTemporaryDir dir;
    const QString path = WriteFileIn(dir, QStringLiteral("dropped"), QByteArray(64 * 1024, '\x7F'));
    test::View(*form, "MemoHex").SetText("FF");
    // Converting the FF in Hex would put 255 here and 11111111 into Bin, so "kept" in both shows
    // that no result was written.
    test::View(*form, "MemoDec").SetText("kept");
    test::View(*form, "MemoBin").SetText("kept");

    // The drag events hold a pointer to this object and do not copy it, so it has to outlive both
    // of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    if (import) {
        QWidget* viewport = test::View(*form, "MemoHex").viewport();
        const QPoint at = viewport->rect().center();
        // A drop is preceded by an enter event, as in a real drag. Both go to the viewport,
        // because a scroll area receives mouse and drag events there and not on its frame.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        // The import starts from the event loop once the drop has ended; the close
        // comes at the import's first processing of events.
        QTimer::singleShot(0, form.get(), [&] { form->close(); });
        // The import has not begun when the drop returns, so the test has to run the event loop
        // until the window has closed.
        QTRY_VERIFY(!form->isVisible());
        // Gives an import that wrongly went on some time to do so. Without the pause, the checks
        // below could run before it had changed anything.
        QTest::qWait(50);
        // The text of the running command is still there; a command that had gone on to its end
        // would have replaced it by its closing message.
        QCOMPARE(StatusText(*form), QStringLiteral("Importing Hex file..."));
        QCOMPARE(test::View(*form, "MemoHex").Text(), std::string("FF"));
    } else {
        // The timer is started before the click because the conversion runs inside it. The close
        // happens when the conversion processes events, so the window is already gone when the
        // click returns, and no waiting is needed.
        QTimer::singleShot(0, form.get(), [&] { form->close(); });
        QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(StatusText(*form), QStringLiteral("Converting from Hex to Dec and Bin..."));
    }
    QCOMPARE(test::View(*form, "MemoDec").Text(), std::string("kept"));
    QCOMPARE(test::View(*form, "MemoBin").Text(), std::string("kept"));
    QVERIFY(dialogs->errors.empty());
    QVERIFY(dialogs->failures.isEmpty());
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
}

// A desktop shell ties a running window to its launcher and icon by the window's class
// (on X11 the class part of WM_CLASS, which Qt sets to the application's name) or by
// the desktop file's name (on Wayland, the app id).
void Tst_mainwindow::desktopEntryNamesTheWindowClass() {
    // The path of the desktop file comes from a macro that has to expand to a string literal,
    // since QStringLiteral works at compile time.
    QFile entry(QStringLiteral(QUORVEL_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    // A whole line has to match, so a trailing space or a different case in the desktop file fails
    // the test. The message then prints the file with "|" in place of its line breaks.
    QVERIFY2(lines.contains(QStringLiteral("StartupWMClass=") + QApplication::applicationName()),
             qPrintable(lines.join(u'|')));
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Quorvel"));
    // Qt holds the desktop file's name without its suffix, so ".desktop" is added before it is
    // compared with the name of the real file.
    QCOMPARE(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"),
             QFileInfo(entry).fileName());
}

// Every text of the window, the texts of each base and the messages included, goes
// through Qt's translation.
void Tst_mainwindow::everyTextIsTranslated() {
    TBracketTranslator translator;
    // Installed before the form is made, because the form's texts are looked up while it is built.
    // The declarations also give the order of the clean-up: the form goes first, then the
    // translator is removed, and only then is it destroyed.
    QCoreApplication::installTranslator(&translator);
    auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
    TDesktopScope dialogs;
    const auto form = ShowMainForm();

    QCOMPARE(form->windowTitle(), QStringLiteral("[Quorvel]"));
    QCOMPARE(StatusText(*form), QStringLiteral("[Ready for input]"));
    QCOMPARE(test::Child<QLabel>(*form, "LblHex")->text(), QStringLiteral("[Hex]"));
    QCOMPARE(test::Child<QPushButton>(*form, "BtnConvFromBin")->text(),
             QStringLiteral("[Convert from &Bin]"));
    QCOMPARE(test::Child<QAction>(*form, "MenuFileImportDec")->text(), QStringLiteral("[Dec]"));

    QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
    // An empty Hex view gives the message that there is nothing to convert. The status still ends
    // with the text of a finished conversion, and both must come out in brackets.
    QCOMPARE(dialogs->errors, std::vector<QString>{QStringLiteral("[Nothing to convert...]")});
    QCOMPARE(StatusText(*form), QStringLiteral("[Finished conversion from Hex to Dec and Bin]"));
    // 256 is the smallest decimal value too large for a byte. Messages are added at the end of the
    // list, so the latest one is read with back().
    test::View(*form, "MemoDec").SetText("256");
    QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromDec"), Qt::LeftButton);
    QCOMPARE(dialogs->errors.back(), QStringLiteral("[A decimal value cannot exceed 255!]"));
    test::View(*form, "MemoBin").SetText("2");
    QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromBin"), Qt::LeftButton);
    // Only the start of the message is compared, which leaves the rest of its wording open; the
    // bracket in front is what shows that it was translated.
    QVERIFY2(dialogs->errors.back().startsWith(QStringLiteral("[Invalid character in the binary")),
             qPrintable(dialogs->errors.back()));

    test::Child<QAction>(*form, "MenuFileImportBin")->trigger();
    QCOMPARE(dialogs->lastDialogTitle, QStringLiteral("[Select Bin file to import]"));
    QCOMPARE(dialogs->lastDialogFilters, QStringList{QStringLiteral("[Any file (*.*)] (*)")});
}

// Written out instead of using QTEST_MAIN, so that the tests run with the program's own
// application class, whose names and desktop file they check. The application object has to exist
// before any widget is made and outlives the tests.
int main(int argc, char** argv) {
    quorvel::TApplication app(argc, argv);
    Tst_mainwindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
