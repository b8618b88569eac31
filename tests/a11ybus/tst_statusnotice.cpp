// What a screen reader hears of the status text: every new text is shown as a
// notification in the status bar, whose name is the text, while the focus stays where
// it was and the window looks as before.
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// What a reader is told: each object shown, hidden or focused, with the name it has at
// that moment.
struct TToldEvent {
    QAccessible::Event type;
    QObject* object;
    QString name;
};
std::vector<TToldEvent> told;

void RecordEvent(QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    if (type != QAccessible::ObjectShow && type != QAccessible::ObjectHide &&
        type != QAccessible::Focus) {
        return;
    }
    QAccessibleInterface* iface = event->accessibleInterface();
    told.push_back({type, event->object(), iface != nullptr ? iface->text(QAccessible::Name) : ""});
}

// The names the notice had each time it was shown, in order.
QStringList NamesShown(const QObject* notice) {
    QStringList names;
    for (const TToldEvent& e : told) {
        if (e.type == QAccessible::ObjectShow && e.object == notice) {
            names << e.name;
        }
    }
    return names;
}

// Presses a button as a screen reader does, through its accessible action, and waits
// for the click that it gives a moment later; the focus stays where it is.
void Press(QPushButton* button) {
    QAccessibleActionInterface* action =
        QAccessible::queryAccessibleInterface(button)->actionInterface();
    QVERIFY(action != nullptr);
    QSignalSpy clicked(button, &QPushButton::clicked);
    action->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(clicked.wait(5000));
}

} // namespace

class Tst_statusnotice : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Turns on the platform's accessibility as a screen reader would, so that events
        // flow (to the recording handler).
        QAccessible::installUpdateHandler(RecordEvent);
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform != nullptr);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        told.clear();
    }
    void cleanup() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        told.clear();
    }

    // A notification in the status bar, named by the status text, that neither takes
    // the focus nor the mouse; the panel still reads as its own text.
    void aNotificationInTheStatusBar() {
        TDesktopScope dialogs;
        const auto form = ShowMainForm();
        auto* notice = Child<QWidget>(*form, "StatusNotice");
        QCOMPARE(notice->parentWidget(), Child<QStatusBar>(*form, "StatusBar"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->focusPolicy(), Qt::NoFocus);
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ready for input"));
        QVERIFY(!iface->state().invisible);
        QVERIFY(!iface->state().focusable);
        QCOMPARE(iface->parent()->role(), QAccessible::StatusBar);
        QAccessibleInterface* panel =
            QAccessible::queryAccessibleInterface(Child<QLabel>(*form, "StatusPanel"));
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Ready for input"));
    }

    // Each status text that a command sets is told, in order, by showing the notice
    // with that text as its name; the focus stays in the view.
    void eachStatusTextIsTold_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Convert from Hex")
            << "BtnConvFromHex"
            << QStringList{"Converting from Hex to Dec and Bin...",
                           "Finished conversion from Hex to Dec and Bin"};
        // Stopped by the error dialog "Nothing to convert...": the closing text still.
        QTest::newRow("Convert from Dec, nothing to convert")
            << "BtnConvFromDec"
            << QStringList{"Converting from Dec to Hex and Bin...",
                           "Finished conversion from Dec to Hex and Bin"};
        QTest::newRow("import into Hex")
            << "MenuFileImportHex"
            << QStringList{"Importing Hex file...", "Finished importing Hex file",
                           "Converting from Hex to Dec and Bin...",
                           "Finished conversion from Hex to Dec and Bin"};
        QTest::newRow("import of a missing file")
            << "MenuFileImportBin"
            << QStringList{"Importing Bin file...", "Error while opening Bin file"};
    }
    void eachStatusTextIsTold() {
        QFETCH(QString, command);
        QFETCH(QStringList, texts);
        TDesktopScope dialogs;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = WriteFileIn(dir, QStringLiteral("bytes.txt"), "4D 5A");
        dialogs->openDialogAnswers
            << (command == "MenuFileImportBin" ? dir.filePath("missing") : file);
        const auto form = ShowMainForm();
        QWidget* hex = Child<TByteEdit>(*form, "MemoHex");
        hex->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(hex, QStringLiteral("FF"));
        QTRY_COMPARE(QApplication::focusWidget(), hex);
        auto* notice = Child<QWidget>(*form, "StatusNotice");
        told.clear();

        if (auto* button = form->findChild<QPushButton*>(command)) {
            Press(button);
        } else {
            form->findChild<QAction*>(command)->trigger();
        }

        QCOMPARE(StatusText(*form), texts.last());
        QCOMPARE(NamesShown(notice), texts);
        QVERIFY(notice->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name),
                 texts.last());
        QCOMPARE(QApplication::focusWidget(), hex);
        for (const TToldEvent& e : told) {
            QVERIFY(e.type != QAccessible::Focus || e.object != notice);
        }
    }

    // The same text set again is told again.
    void aRepeatedTextIsToldAgain() {
        TDesktopScope dialogs;
        const auto form = ShowMainForm();
        auto* notice = Child<QWidget>(*form, "StatusNotice");
        auto* convert = Child<QPushButton>(*form, "BtnConvFromBin");
        Press(convert);
        told.clear();
        Press(convert);
        QCOMPARE(NamesShown(notice), (QStringList{"Converting from Bin to Hex and Dec...",
                                                  "Finished conversion from Bin to Hex and Dec"}));
    }

    // The notice draws nothing and takes no room: the status bar looks the same with
    // and without it, and the panel keeps its place and width.
    void drawsNothing() {
        TDesktopScope dialogs;
        const auto form = ShowMainForm();
        auto* bar = Child<QStatusBar>(*form, "StatusBar");
        auto* panel = Child<QLabel>(*form, "StatusPanel");
        auto* notice = Child<QWidget>(*form, "StatusNotice");
        Press(Child<QPushButton>(*form, "BtnConvFromHex"));
        const QRect panelPlace = panel->geometry();
        const QImage with = bar->grab().toImage();
        notice->hide();
        QCoreApplication::processEvents();
        QCOMPARE(bar->grab().toImage(), with);
        QCOMPARE(panel->geometry(), panelPlace);
        QCOMPARE(panel->width(), 300);
    }
};

QTEST_MAIN(Tst_statusnotice)
#include "tst_statusnotice.moc"
