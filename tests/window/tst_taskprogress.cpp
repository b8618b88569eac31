// Long work in the window's thread: the progress in the status bar, Cancel and Escape,
// the window locked while the work runs and restored afterwards.
#include "app/TApplication.h"
#include "main/TaskProgress.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;

namespace {

QProgressBar* Bar(const TMainForm& form) {
    return form.findChild<QProgressBar*>(QStringLiteral("TaskProgressBar"));
}

QPushButton* CancelButton(const TMainForm& form) {
    return form.findChild<QPushButton*>(QStringLiteral("BtnCancelTask"));
}

// A task of up to `limitMs` that does a millisecond of work between its steps and
// reports `total` steps. `whileRunning` is called from the event loop every 10 ms while
// the task handles events; the task ends when it is cancelled (returns the step it
// stopped at) or at its limit (returns -1).
int RunTask(TMainForm& form, int limitMs, const std::function<void()>& whileRunning,
            std::uint64_t total = 1000) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, whileRunning);
    poll.start(10);
    TTaskProgress task(&form, Child<QStatusBar>(form, "StatusBar"));
    QElapsedTimer clock;
    clock.start();
    for (std::uint64_t step = 0; clock.elapsed() < limitMs; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!task.Step(step % (total + 1), total)) {
            return static_cast<int>(step);
        }
    }
    return -1;
}

} // namespace

class Tst_taskprogress : public TWindowTest {
    Q_OBJECT

private:
    // Whether every control a user could start something with is enabled.
    QList<QWidget*> Controls() const {
        QList<QWidget*> out{form_->menuBar()};
        for (const char* name : {"MemoHex", "MemoDec", "MemoBin", "BtnConvFromHex",
                                 "BtnConvFromDec", "BtnConvFromBin", "BtnClear", "BtnExit"}) {
            out << Child<QWidget>(*form_, name);
        }
        return out;
    }

    void VerifyRestored() {
        QCOMPARE(Bar(*form_), nullptr);
        QCOMPARE(CancelButton(*form_), nullptr);
        for (QWidget* control : Controls()) {
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        }
        QCOMPARE(QApplication::focusWidget(), &View(*form_, "MemoHex"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(Child<QLabel>(*form_, "StatusPanel")->width(), 300);
    }

private slots:
    void init() {
        TWindowTest::init();
        View(*form_, "MemoHex").setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), &View(*form_, "MemoHex"));
        Child<QLabel>(*form_, "StatusPanel")->setText(QStringLiteral("Working..."));
    }

    void cancelShowsAndGoes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("a click on Cancel") << QStringLiteral("click");
        QTest::newRow("Enter on the focused Cancel") << QStringLiteral("enter");
    }

    // The bar and Cancel appear after half a second, at the right of the status bar,
    // while the rest of the window is locked; cancelling ends the task at its next
    // step and everything is as it was.
    void cancelShowsAndGoes() {
        QFETCH(QString, how);
        QElapsedTimer clock;
        clock.start();
        qint64 shownAt = -1;
        bool checked = false;
        const int stoppedAt = RunTask(*form_, 20000, [&] {
            QProgressBar* bar = Bar(*form_);
            if (bar == nullptr || checked) {
                return;
            }
            checked = true;
            shownAt = clock.elapsed();
            QPushButton* cancel = CancelButton(*form_);
            QVERIFY(cancel != nullptr);
            QVERIFY(bar->isVisible() && cancel->isVisible() && cancel->isEnabled());
            QCOMPARE(bar->accessibleName(), QStringLiteral("Progress"));
            QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel"));
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            auto* panel = Child<QLabel>(*form_, "StatusPanel");
            QCOMPARE(panel->width(), 300);
            QCOMPARE(panel->text(), QStringLiteral("Working..."));
            QVERIFY(bar->geometry().left() > panel->geometry().right());
            QVERIFY(cancel->geometry().left() > bar->geometry().right());
            QVERIFY(bar->maximum() > 0 && bar->value() > 0);
            for (QWidget* control : Controls()) {
                QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
            }
            QCOMPARE(QApplication::focusWidget(), cancel);
            if (how == QLatin1String("escape")) {
                QTest::keyClick(form_.get(), Qt::Key_Escape);
            } else if (how == QLatin1String("click")) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else {
                QTest::keyClick(cancel, Qt::Key_Return);
            }
        });
        QVERIFY(checked);
        QVERIFY2(shownAt >= TTaskProgress::kShowAfterMs && shownAt < 5000,
                 qPrintable(QString::number(shownAt)));
        QVERIFY(stoppedAt >= 0);
        VerifyRestored();
    }

    // While the task runs, nothing of the window takes input: no typing, no button,
    // no accelerator, no menu; and no view takes an edit from any source: an input
    // method, a drop, the clipboard, Undo, or a screen reader's edit calls.
    void windowIsLockedWhileTheTaskRuns() {
        TByteEdit& hex = View(*form_, "MemoHex");
        hex.SetText("12");
        hex.SetSelection(2, 2);
        hex.ReplaceRange(2, 0, u" 56"); // an edit to undo
        View(*form_, "MemoDec").SetText("kept");
        QApplication::clipboard()->setText(QStringLiteral("78"));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&hex);
        bool tried = false;
        RunTask(*form_, 1500, [&] {
            if (tried || Bar(*form_) == nullptr) {
                return;
            }
            tried = true;
            QTest::keyClicks(&hex, QStringLiteral("34"));
            QTest::mouseClick(Child<QPushButton>(*form_, "BtnClear"), Qt::LeftButton);
            QTest::keyClick(form_.get(), Qt::Key_H, Qt::AltModifier);
            QTest::keyClick(form_.get(), Qt::Key_F, Qt::AltModifier);
            QCOMPARE(QApplication::activePopupWidget(), nullptr);

            QVERIFY(!hex.inputMethodQuery(Qt::ImEnabled).toBool());
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("9A"));
            QCoreApplication::sendEvent(&hex, &commit);
            QMimeData dropped;
            dropped.setText(QStringLiteral("BC"));
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
            QCoreApplication::sendEvent(hex.viewport(), &drop);
            QTest::mouseClick(hex.viewport(), Qt::MiddleButton);
            hex.Undo();
            hex.PasteFromClipboard();

            QVERIFY(reader->state().readOnly && !reader->state().editable);
            reader->editableTextInterface()->deleteText(0, 1);
            reader->editableTextInterface()->insertText(0, QStringLiteral("DE"));
            reader->editableTextInterface()->replaceText(0, 2, QStringLiteral("F0"));
            QVERIFY(!hex.ReplaceRange(0, 1, u"1"));
        });
        QVERIFY(tried);
        QCOMPARE(hex.Text(), std::string("12 56"));
        QVERIFY(!reader->state().readOnly && reader->state().editable);
        QCOMPARE(View(*form_, "MemoDec").Text(), std::string("kept"));
        QCOMPARE(StatusText(*form_), QStringLiteral("Working..."));
        VerifyRestored();
    }

    // A screen reader that deletes most of the source while its conversion handles
    // events changes nothing: the conversion reads the text as it was when it started,
    // and the view refuses the edit until the conversion is done.
    void aConversionReadsWhatItStartedWith() {
        static const std::string kLine = "4D 5A 00 FF 12 34 56 78 9A BC DE F0 0F 1E 2D 3C\r\n";
        static const std::string kDecLine =
            "077 090 000 255 018 052 086 120 154 188 222 240 015 030 045 060\r\n";
        TByteEdit& hex = View(*form_, "MemoHex");
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&hex);
        // Large enough that the conversion handles events while it runs.
        bool tried = false;
        std::size_t lines = std::size_t{1} << 18;
        for (; !tried && lines <= (std::size_t{1} << 24); lines *= 4) {
            std::string text;
            text.reserve(lines * kLine.size());
            for (std::size_t i = 0; i < lines; ++i) {
                text += kLine;
            }
            hex.SetText(std::move(text));
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, form_.get(), [&] {
                if (!tried && !hex.isEnabled()) {
                    tried = true;
                    const int end = reader->textInterface()->characterCount();
                    reader->editableTextInterface()->deleteText(10, end);
                    reader->editableTextInterface()->insertText(0, QStringLiteral("G"));
                }
            });
            poll.start(1);
            QTest::mouseClick(Child<QPushButton>(*form_, "BtnConvFromHex"), Qt::LeftButton);
            QCOMPARE(StatusText(*form_),
                     QStringLiteral("Finished conversion from Hex to Dec and Bin"));
            QCOMPARE(hex.Document().Size(), lines * kLine.size());
            const TByteEdit& dec = View(*form_, "MemoDec");
            QCOMPARE(dec.Document().Size(), lines * kDecLine.size());
            for (const std::size_t line : {std::size_t{0}, lines / 2, lines - 1}) {
                QCOMPARE(
                    Q(dec.Document().Store().Text().Range(line * kDecLine.size(), kDecLine.size())),
                    Q(kDecLine));
            }
        }
        QVERIFY2(tried, "the conversion never handled events");
    }

    // Events are handled about every 50 ms of work, not at every step.
    void eventsAtACalmRate() {
        int ticks = 0;
        QElapsedTimer clock;
        clock.start();
        RunTask(*form_, 1000, [&] { ++ticks; });
        const qint64 took = clock.elapsed();
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
        QVERIFY2(ticks <= took / TTaskProgress::kEventsEveryMs + 2,
                 qPrintable(QStringLiteral("%1 rounds in %2 ms").arg(ticks).arg(took)));
    }

    void shortTaskShowsNothing() {
        bool seen = false;
        QCOMPARE(RunTask(*form_, 200, [&] { seen = seen || Bar(*form_) != nullptr; }), -1);
        QVERIFY(!seen);
        VerifyRestored();
    }

    void unknownTotalShowsABusyBar() {
        bool busy = false;
        RunTask(
            *form_, 1000,
            [&] {
                if (QProgressBar* bar = Bar(*form_)) {
                    busy = bar->minimum() == 0 && bar->maximum() == 0;
                }
            },
            0);
        QVERIFY(busy);
    }

    // A failure of the work passes on, with the window restored.
    void failurePassesThroughRestored() {
        bool thrown = false;
        try {
            TTaskProgress task(form_.get(), Child<QStatusBar>(*form_, "StatusBar"));
            QElapsedTimer clock;
            clock.start();
            for (std::uint64_t step = 0; clock.elapsed() < 20000; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                task.Step(step, 100000);
                if (Bar(*form_) != nullptr) {
                    throw std::runtime_error("failed");
                }
            }
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        QVERIFY(thrown);
        VerifyRestored();
    }

    // A task inside a task shows in the same bar; cancelling cancels both.
    void taskInsideATask() {
        auto* statusBar = Child<QStatusBar>(*form_, "StatusBar");
        TTaskProgress outer(form_.get(), statusBar);
        bool cancelled = false;
        {
            int bars = 0;
            const int stoppedAt = RunTask(*form_, 20000, [&] {
                bars = static_cast<int>(form_->findChildren<QProgressBar*>().size());
                if (bars > 0) {
                    QTest::keyClick(form_.get(), Qt::Key_Escape);
                }
            });
            cancelled = stoppedAt >= 0;
            QCOMPARE(bars, 1);
        }
        QVERIFY(cancelled);
        QVERIFY(outer.Cancelled());
        QVERIFY(!outer.Step(1, 2));
        QVERIFY(Bar(*form_) != nullptr); // the outer task still runs
        QVERIFY(!Child<QWidget>(*form_, "MemoHex")->isEnabled());
    }

    void closingTheWindowCancels() {
        const int stoppedAt = RunTask(*form_, 20000, [&] {
            if (Bar(*form_) != nullptr) {
                form_->close();
            }
        });
        QVERIFY(stoppedAt >= 0);
        QVERIFY(!form_->isVisible());
    }
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Tst_taskprogress test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_taskprogress.moc"
