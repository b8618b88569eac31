// The views' context menu, driven as a user would: opened by a right click on a view's
// text area or from the keyboard, its items read while it is shown and chosen on the
// shown menu, with the real clipboard of the platform.
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <optional>

using namespace quorvel;

namespace {

enum class TOpenBy { RightClick, MenuKey, ShiftF10 };

// Qt counts a URL on the clipboard as text: its text is the URL itself.
enum class TClipboardHolds { Text, Nothing, Bytes, FileUrl, TextAndFileUrl };

// Where a right click lands: near the top-left of the text area, so that the menu
// fits below it on the screen and opens exactly there.
const QPoint kClickPoint(12, 6);

TByteEdit& ViewByName(TMainForm& form, const QString& name) {
    if (name == QLatin1String("Hex")) {
        return test::View(form, "MemoHex");
    }
    if (name == QLatin1String("Dec")) {
        return test::View(form, "MemoDec");
    }
    return test::View(form, "MemoBin");
}

void FillClipboard(TClipboardHolds holds, const QString& text = QStringLiteral("7")) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    switch (holds) {
    case TClipboardHolds::Text:
        clipboard->setText(text);
        break;
    case TClipboardHolds::Nothing:
        clipboard->clear();
        break;
    case TClipboardHolds::Bytes: {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
        clipboard->setMimeData(data);
        break;
    }
    case TClipboardHolds::FileUrl: {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
        clipboard->setMimeData(data);
        break;
    }
    case TClipboardHolds::TextAndFileUrl: {
        // What a file manager puts there when a file is copied.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
        data->setText(text);
        clipboard->setMimeData(data);
        break;
    }
    }
}

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

QString TextOf(const TByteEdit& view) {
    return QString::fromLatin1(view.Text());
}

// What the menu offers, in menu order: Undo, Cut, Copy, Paste, Delete, Select all.
struct TOffer {
    bool undo, cut, copy, paste, del, selectAll;
    bool operator==(const TOffer&) const = default;
};

char* toString(const TOffer& offer) {
    return QTest::toString(QStringLiteral("undo %1 cut %2 copy %3 paste %4 delete %5 select all %6")
                               .arg(offer.undo)
                               .arg(offer.cut)
                               .arg(offer.copy)
                               .arg(offer.paste)
                               .arg(offer.del)
                               .arg(offer.selectAll));
}

} // namespace

Q_DECLARE_METATYPE(TOpenBy)
Q_DECLARE_METATYPE(TClipboardHolds)

class Tst_popup : public quorvel::test::TWindowTest {
    Q_OBJECT

private slots:
    void itemsInMenuOrder();
    void opensOnEveryView_data();
    void opensOnEveryView();
    void offerWhenOpened_data();
    void offerWhenOpened();
    void actsOnTargetNotFocus_data();
    void actsOnTargetNotFocus();
    void pasteAfterClipboardLostText_data();
    void pasteAfterClipboardLostText();
    void pasteTakesTextNeverAFile_data();
    void pasteTakesTextNeverAFile();
    void chooseByKeyboard();
    void undoAfterTyping();

private:
    // Opens the menu on `view` the way a user would and waits until it is shown.
    bool Open(TByteEdit& view, TOpenBy by);
    // Opens the menu on `view` by a context menu request on its text area alone, as a
    // click that does not move the focus would: the focus stays where it is.
    bool OpenWithoutFocus(TByteEdit& view);
    // Clicks `item` on the shown menu.
    void Choose(QAction* item);
    TOffer Offer() const;
};

bool Tst_popup::Open(TByteEdit& view, TOpenBy by) {
    QWindow* window = form_->windowHandle();
    switch (by) {
    case TOpenBy::RightClick: {
        // Through the window, as the platform delivers it: the press on the text area
        // gives the view the focus and asks for the context menu.
        const QPoint at = view.viewport()->mapTo(form_.get(), kClickPoint);
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, at);
        break;
    }
    case TOpenBy::MenuKey:
        view.SetFocus();
        QTest::keyClick(window, Qt::Key_Menu);
        break;
    case TOpenBy::ShiftF10:
        view.SetFocus();
        QTest::keyClick(window, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    return QTest::qWaitFor([this] { return test::Child<QMenu>(*form_, "PopupMenu")->isVisible(); });
}

bool Tst_popup::OpenWithoutFocus(TByteEdit& view) {
    QWidget* area = view.viewport();
    QContextMenuEvent request(QContextMenuEvent::Mouse, kClickPoint,
                              area->mapToGlobal(kClickPoint));
    QCoreApplication::sendEvent(area, &request);
    return QTest::qWaitFor([this] { return test::Child<QMenu>(*form_, "PopupMenu")->isVisible(); });
}

void Tst_popup::Choose(QAction* item) {
    QMenu* menu = test::Child<QMenu>(*form_, "PopupMenu");
    QVERIFY(menu->isVisible());
    QVERIFY(item->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
}

TOffer Tst_popup::Offer() const {
    return {test::Child<QAction>(*form_, "PopupUndo")->isEnabled(),
            test::Child<QAction>(*form_, "PopupCut")->isEnabled(),
            test::Child<QAction>(*form_, "PopupCopy")->isEnabled(),
            test::Child<QAction>(*form_, "PopupPaste")->isEnabled(),
            test::Child<QAction>(*form_, "PopupDelete")->isEnabled(),
            test::Child<QAction>(*form_, "PopupSelectall")->isEnabled()};
}

// The menu shows its six commands in two groups, with no shortcut keys of its own.
void Tst_popup::itemsInMenuOrder() {
    QVERIFY(Open(test::View(*form_, "MemoHex"), TOpenBy::RightClick));
    const QList<QAction*> items = test::Child<QMenu>(*form_, "PopupMenu")->actions();
    const QList<QAction*> expected = {
        test::Child<QAction>(*form_, "PopupUndo"),  test::Child<QAction>(*form_, "PopupN1"),
        test::Child<QAction>(*form_, "PopupCut"),   test::Child<QAction>(*form_, "PopupCopy"),
        test::Child<QAction>(*form_, "PopupPaste"), test::Child<QAction>(*form_, "PopupDelete"),
        test::Child<QAction>(*form_, "PopupN2"),    test::Child<QAction>(*form_, "PopupSelectall")};
    QCOMPARE(items, expected);
    QStringList texts;
    for (const QAction* item : items) {
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        QVERIFY(item->shortcut().isEmpty());
        QVERIFY(item->isVisible());
    }
    QCOMPARE(texts,
             (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select all"}));
}

void Tst_popup::opensOnEveryView_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<TOpenBy>("by");
    for (const char* view : {"Hex", "Dec", "Bin"}) {
        QTest::addRow("%s, right click", view) << view << TOpenBy::RightClick;
        QTest::addRow("%s, Menu key", view) << view << TOpenBy::MenuKey;
        QTest::addRow("%s, Shift+F10", view) << view << TOpenBy::ShiftF10;
    }
}

// Each way of opening opens the one menu on the view asked for: at the click point for
// the mouse, at the caret for the keyboard. "Select all" then selects in that view only.
void Tst_popup::opensOnEveryView() {
    QFETCH(QString, view);
    QFETCH(TOpenBy, by);
    for (TByteEdit* each : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                            &test::View(*form_, "MemoBin")}) {
        each->SetText(test::Crlf("01 10\n11"));
        each->SetSelStart(3);
    }
    TByteEdit& target = ViewByName(*form_, view);

    QVERIFY(Open(target, by));
    QWidget* area = target.viewport();
    const QPoint expectedAt = by == TOpenBy::RightClick
                                  ? area->mapToGlobal(kClickPoint)
                                  : area->mapToGlobal(target.CaretRect().center());
    QCOMPARE(test::Child<QMenu>(*form_, "PopupMenu")->pos(), expectedAt);
    QCOMPARE(QApplication::focusWidget(), &target);

    Choose(test::Child<QAction>(*form_, "PopupSelectall"));
    for (TByteEdit* each : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                            &test::View(*form_, "MemoBin")}) {
        QCOMPARE(each->SelStart(), each == &target ? 0U : 3U);
        QCOMPARE(each->SelLength(), each == &target ? 9U : 0U);
    }
}

void Tst_popup::offerWhenOpened_data() {
    QTest::addColumn<QString>("written"); // text written by the program, "\n" for CR LF
    QTest::addColumn<QString>("typed");   // then typed by the user
    QTest::addColumn<int>("selStart");    // -1: leave the caret where it is
    QTest::addColumn<int>("selLength");
    QTest::addColumn<TClipboardHolds>("clipboard");
    QTest::addColumn<TOffer>("offer");

    using C = TClipboardHolds;
    // clang-format off
    //                                            written     typed   start len  clipboard    undo   cut    copy   paste  del    all
    QTest::newRow("empty, clipboard text")        << ""      << ""    << -1 << 0 << C::Text    << TOffer{false, false, false, true,  false, false};
    QTest::newRow("empty, clipboard empty")       << ""      << ""    << -1 << 0 << C::Nothing << TOffer{false, false, false, false, false, false};
    QTest::newRow("empty, clipboard bytes")       << ""      << ""    << -1 << 0 << C::Bytes   << TOffer{false, false, false, false, false, false};
    QTest::newRow("empty, clipboard file URL")    << ""      << ""    << -1 << 0 << C::FileUrl << TOffer{false, false, false, true,  false, false};
    QTest::newRow("emptied by typing")            << ""      << "5\b" << -1 << 0 << C::Nothing << TOffer{true,  false, false, false, false, false};
    QTest::newRow("text, caret only")             << "12 34" << ""    << 2  << 0 << C::Text    << TOffer{false, false, false, true,  false, true};
    QTest::newRow("text, caret at end")           << "12 34" << ""    << 5  << 0 << C::Nothing << TOffer{false, false, false, false, false, true};
    QTest::newRow("text, selection")              << "12 34" << ""    << 0  << 2 << C::Nothing << TOffer{false, true,  true,  false, true,  true};
    QTest::newRow("only a line break selected")   << "1\n2"  << ""    << 1  << 2 << C::Text    << TOffer{false, true,  true,  true,  true,  true};
    QTest::newRow("only a space selected")        << "1 2"   << ""    << 1  << 1 << C::Bytes   << TOffer{false, true,  true,  false, true,  true};
    QTest::newRow("typed, caret only")            << ""      << "255" << -1 << 0 << C::Text    << TOffer{true,  false, false, true,  false, true};
    QTest::newRow("typed, then selected")         << "1"     << "0"   << 0  << 2 << C::Nothing << TOffer{true,  true,  true,  false, true,  true};
    // clang-format on
}

// The commands on offer follow the state of the view and the clipboard at the moment
// the menu opens.
void Tst_popup::offerWhenOpened() {
    QFETCH(QString, written);
    QFETCH(QString, typed);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(TClipboardHolds, clipboard);
    QFETCH(TOffer, offer);

    TByteEdit& view = test::View(*form_, "MemoDec");
    view.SetText(test::Crlf(written.toStdString()));
    view.SetSelStart(view.Text().size());
    for (const QChar c : typed) {
        if (c == QLatin1Char('\b')) {
            QTest::keyClick(&view, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(&view, QString(c));
        }
    }
    if (selStart >= 0) {
        view.SetSelStart(static_cast<std::size_t>(selStart));
        view.SetSelLength(static_cast<std::size_t>(selLength));
    }
    FillClipboard(clipboard);

    // The same offer whichever way the menu is opened; the right click keeps the selection.
    for (const TOpenBy by : {TOpenBy::RightClick, TOpenBy::MenuKey, TOpenBy::ShiftF10}) {
        QVERIFY(Open(view, by));
        QCOMPARE(Offer(), offer);
        QTest::keyClick(test::Child<QMenu>(*form_, "PopupMenu"), Qt::Key_Escape);
        QTRY_VERIFY(!test::Child<QMenu>(*form_, "PopupMenu")->isVisible());
    }
}

void Tst_popup::actsOnTargetNotFocus_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("decAfter");
    QTest::addColumn<int>("selStartAfter");
    QTest::addColumn<int>("selLengthAfter");
    QTest::addColumn<QString>("clipboardAfter");

    QTest::newRow("Cut replaces the clipboard") << "Cut"
                                                << " 187" << 0 << 0 << "170";
    QTest::newRow("Copy") << "Copy"
                          << "170 187" << 0 << 3 << "170";
    QTest::newRow("Paste over the selection") << "Paste"
                                              << "9 9 187" << 3 << 0 << "9 9";
    QTest::newRow("Delete keeps the clipboard") << "Delete"
                                                << " 187" << 0 << 0 << "9 9";
    QTest::newRow("Select all") << "Select all"
                                << "170 187" << 0 << 7 << "9 9";
    QTest::newRow("Undo the typing") << "Undo"
                                     << "" << 0 << 0 << "9 9";
}

// MemoHex has the focus and a selection of its own; the menu opened on MemoDec acts on
// MemoDec alone and leaves MemoHex and the focus as they were.
void Tst_popup::actsOnTargetNotFocus() {
    QFETCH(QString, item);
    QFETCH(QString, decAfter);
    QFETCH(int, selStartAfter);
    QFETCH(int, selLengthAfter);
    QFETCH(QString, clipboardAfter);

    TByteEdit& hex = test::View(*form_, "MemoHex");
    TByteEdit& dec = test::View(*form_, "MemoDec");
    dec.SetFocus();
    QTest::keyClicks(&dec, QStringLiteral("170 187"));
    dec.SetSelStart(0);
    dec.SetSelLength(3);
    hex.SetText("AA BB");
    hex.SetFocus();
    hex.SetSelStart(3);
    hex.SetSelLength(2);
    FillClipboard(TClipboardHolds::Text, QStringLiteral("9 9"));

    QVERIFY(OpenWithoutFocus(dec));
    QCOMPARE(QApplication::focusWidget(), &hex);
    QCOMPARE(Offer(), (TOffer{true, true, true, true, true, true}));
    QAction* chosen = nullptr;
    for (QAction* each : test::Child<QMenu>(*form_, "PopupMenu")->actions()) {
        if (each->text() == item) {
            chosen = each;
        }
    }
    QVERIFY(chosen != nullptr);
    Choose(chosen);

    QCOMPARE(TextOf(dec), decAfter);
    QCOMPARE(dec.SelStart(), static_cast<std::size_t>(selStartAfter));
    QCOMPARE(dec.SelLength(), static_cast<std::size_t>(selLengthAfter));
    QCOMPARE(ClipboardText(), clipboardAfter);
    QCOMPARE(TextOf(hex), QStringLiteral("AA BB"));
    QCOMPARE(hex.SelStart(), 3U);
    QCOMPARE(hex.SelLength(), 2U);
    QCOMPARE(QApplication::focusWidget(), &hex);
}

void Tst_popup::pasteAfterClipboardLostText_data() {
    QTest::addColumn<TClipboardHolds>("holdsThen");
    QTest::newRow("cleared") << TClipboardHolds::Nothing;
    QTest::newRow("bytes only") << TClipboardHolds::Bytes;
}

// "Paste" was on offer when the menu opened; by the time it is chosen the clipboard
// holds no text any more, so nothing happens.
void Tst_popup::pasteAfterClipboardLostText() {
    QFETCH(TClipboardHolds, holdsThen);
    TByteEdit& view = test::View(*form_, "MemoHex");
    view.SetText("0A");
    view.SetSelStart(1);
    FillClipboard(TClipboardHolds::Text, QStringLiteral("FF"));

    QVERIFY(Open(view, TOpenBy::RightClick));
    QVERIFY(test::Child<QAction>(*form_, "PopupPaste")->isEnabled());
    FillClipboard(holdsThen);
    Choose(test::Child<QAction>(*form_, "PopupPaste"));
    QTest::qWait(20);

    QCOMPARE(TextOf(view), QStringLiteral("0A"));
    QCOMPARE(view.SelStart(), 1U);
    QCOMPARE(TextOf(test::View(*form_, "MemoDec")), QString());
    QCOMPARE(TextOf(test::View(*form_, "MemoBin")), QString());
    QVERIFY((*dialogs_)->errors.empty());
    QVERIFY((*dialogs_)->failures.isEmpty());
    QCOMPARE(test::StatusText(*form_), QStringLiteral("Ready for input"));
}

void Tst_popup::pasteTakesTextNeverAFile_data() {
    QTest::addColumn<TClipboardHolds>("holds");
    QTest::addColumn<QString>("pasted");
    QTest::newRow("text and a file URL") << TClipboardHolds::TextAndFileUrl << "7";
    QTest::newRow("a file URL only") << TClipboardHolds::FileUrl << "file:///etc/hostname";
}

// A copied file on the clipboard is pasted as text like anything else; "Paste" never
// takes it for a file dropped on the view, which would start an import.
void Tst_popup::pasteTakesTextNeverAFile() {
    QFETCH(TClipboardHolds, holds);
    QFETCH(QString, pasted);
    TByteEdit& view = test::View(*form_, "MemoHex");
    view.SetText("0A");
    view.SetSelStart(0);
    view.SetSelLength(1);
    FillClipboard(holds);
    QSignalSpy dropped(&view, &TByteEdit::FileDropped);

    QVERIFY(Open(view, TOpenBy::RightClick));
    Choose(test::Child<QAction>(*form_, "PopupPaste"));

    QCOMPARE(TextOf(view), pasted + QStringLiteral("A"));
    QCOMPARE(view.SelStart(), static_cast<std::size_t>(pasted.size()));
    QCOMPARE(dropped.count(), 0);
}

// Opened from the keyboard, the menu is worked from the keyboard: the arrow keys pass
// over the disabled items and Return chooses.
void Tst_popup::chooseByKeyboard() {
    TByteEdit& view = test::View(*form_, "MemoBin");
    view.SetText(test::Crlf("00000001\n00000010"));
    view.SetSelStart(9);
    FillClipboard(TClipboardHolds::Nothing);

    QVERIFY(Open(view, TOpenBy::MenuKey));
    // Only "Select all" is on offer: Down from the top reaches it.
    QCOMPARE(Offer(), (TOffer{false, false, false, false, false, true}));
    QTest::keyClick(test::Child<QMenu>(*form_, "PopupMenu"), Qt::Key_Down);
    QCOMPARE(test::Child<QMenu>(*form_, "PopupMenu")->activeAction(),
             test::Child<QAction>(*form_, "PopupSelectall"));
    QTest::keyClick(test::Child<QMenu>(*form_, "PopupMenu"), Qt::Key_Return);
    QTRY_VERIFY(!test::Child<QMenu>(*form_, "PopupMenu")->isVisible());
    QCOMPARE(view.SelStart(), 0U);
    QCOMPARE(view.SelLength(), 18U);
}

// "Undo" takes back the user's typing step by step as the view records it, and is
// offered only while there is something to take back.
void Tst_popup::undoAfterTyping() {
    TByteEdit& view = test::View(*form_, "MemoDec");
    view.SetFocus();
    QTest::keyClicks(&view, QStringLiteral("12"));
    view.SetSelStart(0);
    view.SetSelLength(1);
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(TextOf(view), QStringLiteral("2"));

    QVERIFY(Open(view, TOpenBy::RightClick));
    QVERIFY(test::Child<QAction>(*form_, "PopupUndo")->isEnabled());
    Choose(test::Child<QAction>(*form_, "PopupUndo"));
    QCOMPARE(TextOf(view), QStringLiteral("12"));

    QVERIFY(Open(view, TOpenBy::RightClick));
    QVERIFY(test::Child<QAction>(*form_, "PopupUndo")->isEnabled());
    Choose(test::Child<QAction>(*form_, "PopupUndo"));
    QCOMPARE(TextOf(view), QString());

    QVERIFY(Open(view, TOpenBy::RightClick));
    QVERIFY(!test::Child<QAction>(*form_, "PopupUndo")->isEnabled());
}

QTEST_MAIN(Tst_popup)
#include "tst_popup.moc"
