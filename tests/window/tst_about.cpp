// The About window: opened from the menu bar, modal, a new window on every opening,
// the fade-in, closing, the mail link, its fixed form and the program's icon.
#include "about/AboutUnit.h"
#include "resources/ProgramIcon.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// What an About window looked like at the moment it was first shown.
struct TShownState {
    QPointer<TAboutForm> form;
    int alphaBlendValue = -1;
    double windowOpacity = -1.0;
    bool timerActive = false;
    int timerInterval = -1;
};

// Records the state of every About window as it is shown, before any event of the
// modal loop, so the start of each fade can be seen.
class TShowWatcher : public QObject {
public:
    TShowWatcher() { qApp->installEventFilter(this); }
    ~TShowWatcher() override { qApp->removeEventFilter(this); }
    TShowWatcher(const TShowWatcher&) = delete;
    TShowWatcher& operator=(const TShowWatcher&) = delete;

    std::vector<TShownState> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* about = qobject_cast<TAboutForm*>(watched)) {
                shown.push_back({about, about->AlphaBlendValue(), about->windowOpacity(),
                                 about->TimerFade->isActive(), about->TimerFade->interval()});
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Clicks "About" on the main window's menu bar, as a user would. The click returns once
// the modal window is closed; `whileOpen` runs inside its modal loop, after which the
// window is closed if it is still open. Returns whether a modal About window appeared.
bool OpenAbout(TMainForm& form, const std::function<void(TAboutForm&)>& whileOpen) {
    bool appeared = false;
    // Runs on every pass of the event loop; the About window's modal loop is the first.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
        if (about == nullptr || !about->isVisible()) {
            return;
        }
        poll.stop();
        appeared = true;
        whileOpen(*about);
        if (about->isVisible()) {
            about->close();
        }
    });
    poll.start();

    QMenuBar* bar = form.menuBar();
    const QRect item = bar->actionGeometry(test::Child<QAction>(form, "MenuAbout"));
    if (item.isEmpty()) {
        qWarning("the About item is not on the menu bar");
        return false;
    }
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, item.center());
    return appeared;
}

std::vector<TAboutForm*> AboutChildren(const TMainForm& form) {
    const QList<TAboutForm*> found = form.findChildren<TAboutForm*>();
    return {found.begin(), found.end()};
}

} // namespace

class Tst_about : public TWindowTest {
    Q_OBJECT

private slots:
    void opensModalFromTheMenuBar();
    void everyOpeningShowsANewWindowFadingFromTransparent();
    void fadeStepsByFiveToOpaqueThenStops();
    void timerFadesToOpaqueAndStops();
    void closingBeforeTheFadeEndsHidesAtOnce_data();
    void closingBeforeTheFadeEndsHidesAtOnce();
    void okEndsTheModalShowingWithTheCancelResult();
    void enterOnOkCloses_data();
    void enterOnOkCloses();
    void nothingPrintedByTheFadeOrTheMailLink();
    void addressColourFollowsThePalette_data();
    void addressColourFollowsThePalette();
    void mailLinkGoesToTheDesktopWhileFading();
    void mailLinkOnlyOnALeftClickOnTheAddress();
    void formIsFixedWithMinimiseButNoMaximise();
    void okIsTheOnlyFocusableControl();
    void controlsAndTexts();
    void textsFitTheirPanel();
    void centredOverTheMainWindow();
    void programIconOnBothWindows();
};

void Tst_about::opensModalFromTheMenuBar() {
    QPointer<TAboutForm> seen;
    const bool appeared = OpenAbout(*form_, [&](TAboutForm& about) {
        seen = &about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QVERIFY(about.isModal());
        QCOMPARE(about.windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), &about);
        QCOMPARE(about.parentWidget(), form_.get());
        // The menu bar opened no menu on the way.
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    });
    QVERIFY(appeared);
    QVERIFY(!seen.isNull());
    QVERIFY(!seen->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void Tst_about::everyOpeningShowsANewWindowFadingFromTransparent() {
    TShowWatcher watcher;
    QVERIFY(OpenAbout(*form_, [](TAboutForm& about) {
        // Let this one become opaque, so the next one visibly starts again.
        QTRY_COMPARE(about.AlphaBlendValue(), 255);
    }));
    QVERIFY(OpenAbout(*form_, [](TAboutForm&) {}));

    QCOMPARE(watcher.shown.size(), std::size_t{2});
    for (const TShownState& state : watcher.shown) {
        QCOMPARE(state.alphaBlendValue, 0);
        QCOMPARE(state.windowOpacity, 0.0);
        QVERIFY(state.timerActive);
        QCOMPARE(state.timerInterval, 1);
    }
    // The first window is gone; only the newest, hidden, is kept.
    QVERIFY(watcher.shown[0].form.isNull());
    QVERIFY(!watcher.shown[1].form.isNull());
    const std::vector<TAboutForm*> kept = AboutChildren(*form_);
    QCOMPARE(kept.size(), std::size_t{1});
    QCOMPARE(kept.front(), watcher.shown[1].form.data());
    QVERIFY(!kept.front()->isVisible());
}

void Tst_about::fadeStepsByFiveToOpaqueThenStops() {
    TAboutForm about(form_.get());
    QCOMPARE(about.AlphaBlendValue(), 0);
    QCOMPARE(about.windowOpacity(), 0.0);
    QVERIFY(about.TimerFade->isActive());

    // No event loop runs here, so only these calls move the fade on.
    std::vector<int> values;
    for (int tick = 0; tick < 51; ++tick) {
        QVERIFY(about.TimerFade->isActive());
        about.TimerFadeTimer(about.TimerFade);
        values.push_back(about.AlphaBlendValue());
        QCOMPARE(qRound(about.windowOpacity() * 255.0), about.AlphaBlendValue());
    }
    std::vector<int> expected;
    for (int v = 5; v <= 250; v += 5) {
        expected.push_back(v);
    }
    expected.push_back(255);
    QCOMPARE(values, expected);
    QVERIFY(!about.TimerFade->isActive());
    QCOMPARE(about.windowOpacity(), 1.0);

    // A late tick changes nothing and does not start the timer again.
    about.TimerFadeTimer(about.TimerFade);
    QCOMPARE(about.AlphaBlendValue(), 255);
    QVERIFY(!about.TimerFade->isActive());
}

void Tst_about::timerFadesToOpaqueAndStops() {
    QVERIFY(OpenAbout(*form_, [](TAboutForm& about) {
        QTRY_COMPARE(about.AlphaBlendValue(), 255);
        QVERIFY(!about.TimerFade->isActive());
        QCOMPARE(about.windowOpacity(), 1.0);
        QVERIFY(about.isVisible());
    }));
}

void Tst_about::closingBeforeTheFadeEndsHidesAtOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << QStringLiteral("ok");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void Tst_about::closingBeforeTheFadeEndsHidesAtOnce() {
    QFETCH(QString, how);
    int valueAtClose = -1;
    bool hiddenAtOnce = false;
    QPointer<TAboutForm> closed;
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        closed = &about;
        valueAtClose = about.AlphaBlendValue();
        if (how == QLatin1String("ok")) {
            QTest::mouseClick(about.BtnClose, Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            about.close();
        } else {
            QTest::keyClick(&about, Qt::Key_Escape);
        }
        hiddenAtOnce = !about.isVisible();
    }));
    QVERIFY2(valueAtClose < 255, "the fade had already ended; the close was too late to test");
    QVERIFY(hiddenAtOnce);
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // The fade goes on unseen until opaque, then stops; the window stays hidden.
    QVERIFY(!closed.isNull());
    QTRY_COMPARE(closed->AlphaBlendValue(), 255);
    QVERIFY(!closed->TimerFade->isActive());
    QVERIFY(!closed->isVisible());
}

void Tst_about::okEndsTheModalShowingWithTheCancelResult() {
    TAboutForm about(form_.get());
    QTimer::singleShot(0, &about, [&about] { QTest::mouseClick(about.BtnClose, Qt::LeftButton); });
    QCOMPARE(about.ShowModal(), int(QDialog::Rejected));
    QVERIFY(!about.isVisible());
}

void Tst_about::enterOnOkCloses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Enter of the keypad")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// OK has the focus, so Enter clicks it, as Space does; it does not become the default
// button for that.
void Tst_about::enterOnOkCloses() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    bool closedByEnter = false;
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        QTRY_COMPARE(QApplication::focusWidget(), about.BtnClose);
        QVERIFY(!about.BtnClose->isDefault());
        QTest::keyClick(about.BtnClose, static_cast<Qt::Key>(key), modifiers);
        closedByEnter = !about.isVisible();
    }));
    QVERIFY(closedByEnter);
}

namespace {
// Records what Qt would print on the console.
QStringList* recordedMessages = nullptr;
void RecordMessage(QtMsgType /*type*/, const QMessageLogContext& /*context*/,
                   const QString& message) {
    recordedMessages->append(message);
}
} // namespace

// The fade and a click on the address with no mail program at hand print nothing.
void Tst_about::nothingPrintedByTheFadeOrTheMailLink() {
    SetDesktop(nullptr); // the real URL opener
    QStringList messages;
    recordedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(RecordMessage);
    auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previous);
        recordedMessages = nullptr;
        SetDesktop(nullptr);
    });
    // No launcher of any kind can be found.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });

    bool faded = false;
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        QTRY_COMPARE(about.AlphaBlendValue(), 255);
        faded = true;
        QTest::mouseClick(about.LblEmail, Qt::LeftButton);
    }));
    QVERIFY(faded);
    qInstallMessageHandler(previous);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
}

void Tst_about::addressColourFollowsThePalette_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("expected");
    const QColor link(0x8A, 0xB4, 0xF8);
    QTest::newRow("light window: blue") << QColor(0xEF, 0xEF, 0xEF) << QColor(0, 0, 255);
    QTest::newRow("dark window: the link colour") << QColor(0x30, 0x30, 0x30) << link;
}

// Blue on a light window; on a dark one, where blue can hardly be read, the palette's
// colour for links.
void Tst_about::addressColourFollowsThePalette() {
    QFETCH(QColor, window);
    QFETCH(QColor, expected);
    const QPalette before = QApplication::palette();
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette palette = before;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, window.lightness() < 128 ? Qt::white : Qt::black);
    palette.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    QApplication::setPalette(palette);

    TAboutForm about(form_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.LblEmail->palette().color(QPalette::WindowText), expected);
}

void Tst_about::mailLinkGoesToTheDesktopWhileFading() {
    const QUrl expected(QStringLiteral("mailto:") + QString::fromLatin1(kContactEmailAddress));
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        const int before = about.AlphaBlendValue();
        QVERIFY2(before < 255, "the fade had already ended");
        QTest::mouseClick(about.LblEmail, Qt::LeftButton);
        QCOMPARE((*dialogs_)->openedUrls, std::vector<QUrl>{expected});
        // The window stays open and the fade goes on to the end.
        QVERIFY(about.isVisible());
        QTRY_COMPARE(about.AlphaBlendValue(), 255);
        QVERIFY(about.isVisible());
    }));
    QCOMPARE(expected.scheme(), QStringLiteral("mailto"));
    QCOMPARE(expected.path(), QString::fromLatin1(kContactEmailAddress));
}

void Tst_about::mailLinkOnlyOnALeftClickOnTheAddress() {
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        QTest::mouseClick(about.LblEmail, Qt::RightButton);
        QTest::mouseClick(about.Comments, Qt::LeftButton);
        QTest::mouseClick(about.PanelAboutInfo, Qt::LeftButton);
        QVERIFY((*dialogs_)->openedUrls.empty());
        QTest::mouseClick(about.LblEmail, Qt::LeftButton);
        QTest::mouseClick(about.LblEmail, Qt::LeftButton);
        QCOMPARE((*dialogs_)->openedUrls.size(), std::size_t{2});
    }));
}

void Tst_about::formIsFixedWithMinimiseButNoMaximise() {
    TAboutForm about(form_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.size(), QSize(271, 164));
    QCOMPARE(about.minimumSize(), QSize(271, 164));
    QCOMPARE(about.maximumSize(), QSize(271, 164));
    about.resize(400, 300);
    QCOMPARE(about.size(), QSize(271, 164));

    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(!about.isSizeGripEnabled());
}

void Tst_about::okIsTheOnlyFocusableControl() {
    QVERIFY(OpenAbout(*form_, [](TAboutForm& about) {
        QTRY_COMPARE(QApplication::focusWidget(), about.BtnClose);
        QStringList focusable;
        for (const QWidget* child : about.findChildren<QWidget*>()) {
            if (child->focusPolicy() != Qt::NoFocus) {
                focusable << child->objectName();
            }
        }
        QCOMPARE(focusable, QStringList{QStringLiteral("BtnClose")});
        QTest::keyClick(&about, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about.BtnClose);
        QVERIFY(!about.BtnClose->isDefault());
        QVERIFY(!about.BtnClose->autoDefault());
    }));
}

void Tst_about::controlsAndTexts() {
    TAboutForm about(form_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    struct TExpected {
        const char* name;
        QString text;
    };
    const TExpected labels[] = {
        {"ProductName", QStringLiteral("Quorvel")},
        {"Version", QStringLiteral("Version 1.1")},
        {"Comments", QStringLiteral("Any comments and / or suggestions are welcome.")},
        {"LblEmail", QString::fromLatin1(kContactEmailAddress)},
    };
    for (const TExpected& expected : labels) {
        const auto* label = about.findChild<QLabel*>(QLatin1String(expected.name));
        QVERIFY2(label != nullptr, expected.name);
        QCOMPARE(label->text(), expected.text);
        QCOMPARE(label->parentWidget(), about.PanelAboutInfo);
    }
    QVERIFY(!about.Copyright->text().isEmpty());
    QVERIFY(!about.Copyright->text().contains(QLatin1Char('\n')));
    QCOMPARE(about.ProductName->geometry().topLeft(), QPoint(8, 8));
    QCOMPARE(about.Version->geometry().topLeft(), QPoint(8, 24));
    QCOMPARE(about.Comments->width(), 235);
    QVERIFY(about.Comments->wordWrap());

    QCOMPARE(test::Child<QFrame>(about, "PnlMain")->geometry(), QRect(0, 0, 271, 164));
    QCOMPARE(about.PanelAboutInfo->parentWidget(), test::Child<QFrame>(about, "PnlMain"));
    QCOMPARE(about.PanelAboutInfo->geometry(), QRect(8, 8, 257, 113));

    // The address: full inner width at the bottom of its panel, centred, blue, hand cursor.
    QCOMPARE(about.LblEmail->geometry(), QRect(2, 98, 253, 13));
    QCOMPARE(about.LblEmail->alignment(), Qt::AlignCenter);
    QCOMPARE(about.LblEmail->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(about.LblEmail->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(about.LblEmail->font().pixelSize(), 11);

    QCOMPARE(about.BtnClose->parentWidget(), test::Child<QFrame>(about, "PnlMain"));
    QCOMPARE(about.BtnClose->geometry(), QRect(100, 135, 81, 22));
    QCOMPARE(about.BtnClose->text(), QStringLiteral("OK"));
    QCOMPARE(about.BtnClose->accessibleName(), QStringLiteral("OK"));

    QCOMPARE(about.font(), form_->font());

    // Every control is named.
    for (const QWidget* child : about.findChildren<QWidget*>()) {
        QVERIFY2(!child->objectName().isEmpty(), child->metaObject()->className());
    }
}

// Each text is shown whole: inside its label, inside the panel's frame, and without
// running into another label.
void Tst_about::textsFitTheirPanel() {
    TAboutForm about(form_.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    const QRect inner = about.PanelAboutInfo->contentsRect();
    const QLabel* labels[] = {about.ProductName, about.Version, about.Copyright, about.Comments,
                              about.LblEmail};
    for (const QLabel* label : labels) {
        const QString name = label->objectName();
        QVERIFY2(inner.contains(label->geometry()), qPrintable(name));
        const QFontMetrics metrics(label->font());
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
        } else {
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(name));
        }
        for (const QLabel* other : labels) {
            if (other != label) {
                QVERIFY2(!label->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }
    }
    // The one-line notice on the terms of use fits in one line within the panel.
    QVERIFY(about.Copyright->geometry().right() < inner.right());
    QCOMPARE(about.Copyright->height(), 13);
}

void Tst_about::centredOverTheMainWindow() {
    // Away from the middle of the screen, so centring on the screen would show.
    form_->move(10, 10);
    QTRY_COMPARE(form_->pos(), QPoint(10, 10));
    QVERIFY(OpenAbout(*form_, [&](TAboutForm& about) {
        const QPoint aboutCentre = about.frameGeometry().center();
        const QPoint mainCentre = form_->geometry().center();
        QVERIFY2((aboutCentre - mainCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("About centred at %1,%2, main window at %3,%4")
                                .arg(aboutCentre.x())
                                .arg(aboutCentre.y())
                                .arg(mainCentre.x())
                                .arg(mainCentre.y())));
        QCOMPARE(about.screen(), form_->screen());
    }));
}

void Tst_about::programIconOnBothWindows() {
    const QIcon icon = ProgramIcon();
    for (const int size : kProgramIconSizes) {
        const QPixmap pixmap = icon.pixmap(size, size);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(size, size));
    }
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));

    QVERIFY(form_->windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(form_->windowIcon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(OpenAbout(*form_, [](TAboutForm& about) {
        QVERIFY(about.windowIcon().availableSizes().contains(QSize(16, 16)));
        QVERIFY(about.windowIcon().availableSizes().contains(QSize(32, 32)));
    }));
}

QTEST_MAIN(Tst_about)
#include "tst_about.moc"
