/*
 * Puts a real main window on screen for each window test and takes it down again, with helpers
 * that read text back from widgets, wait for modal windows and make or read test files. The
 * recorder is installed before the form is created and dropped after it, so the form meets the
 * recorder for its whole life.
 */
#include "tests/support/TestSupport.h"

#include <QFile>

#include <QAccessible>
#include <QAccessibleTextInterface>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace quorvel::test {

std::unique_ptr<TMainForm> ShowMainForm() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        qWarning("main window did not become active");
    }
    return form;
}

void TWindowTest::init() {
    dialogs_ = std::make_unique<TDesktopScope>();
    form_ = ShowMainForm();
    QVERIFY(dir_.isValid());
    // Each test starts from an empty folder.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
}

void TWindowTest::cleanup() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        // Lets whatever the closing set off finish before the next modal window is looked up.
        QCoreApplication::processEvents();
    }
    form_.reset();
    dialogs_.reset();
}

QString StatusText(const TMainForm& form) {
    return test::Child<QLabel>(form, "StatusPanel")->text();
}

void WhenModalAppears(QObject* context, std::function<void(QWidget* modal)> handle) {
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, handle = std::move(handle)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            // Nothing to handle yet: the timer stays on and looks again 5 ms later.
            return;
        }
        // Stopped before the handler runs: a handler that runs the event loop would otherwise be
        // called again by the next tick.
        timer->stop();
        timer->deleteLater();
        handle(modal);
    });
    timer->start();
}

QString ShownSelection(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QAccessibleTextInterface* text = accessible != nullptr ? accessible->textInterface() : nullptr;
    if (text == nullptr || text->selectionCount() == 0) {
        return {};
    }
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    return text->text(start, end);
}

QByteArray Q(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The same seed gives the same bytes, so a failing round trip can be repeated.
QByteArray AllValuesThenNoise(std::uint32_t seed, int count) {
    QByteArray bytes;
    for (int v = 0; v < 256; ++v) {
        bytes += static_cast<char>(v);
    }
    std::uint32_t state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245U + 12345U;
        // Bits 16 to 23 become the byte, because the low bits of such a generator repeat after
        // short periods.
        bytes += static_cast<char>(state >> 16);
    }
    return bytes;
}

QString WriteFileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so no test goes on with part of its data.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace quorvel::test
