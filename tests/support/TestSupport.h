// Shared pieces of the window tests: the desktop seam that records instead of
// blocking (RecordingDesktop.h), and a main window shown offscreen.
#pragma once

#include "main/MainUnit.h"
#include "tests/support/Controls.h"
#include "tests/support/RecordingDesktop.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

// A main window, shown and active, as a user would see it.
std::unique_ptr<TMainForm> ShowMainForm();

// Writes `bytes` to the file `name` in `dir` and gives its path; a failure ends the test
// run.
QString WriteFileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// The fixture of the window tests, as their base class: before each test function the
// recording seam is installed (dialogs_) and a main window is shown and active (form_);
// after it, menus and modal windows that a failed check left open are closed, and the
// window and the seam go. Files a test needs are written into a temporary folder that
// is empty at the start of each test (dir_, WriteFile). A test that needs more before
// or after declares its own init() or cleanup() and calls these first or last.
class TWindowTest : public QObject {
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        return WriteFileIn(dir_, name, bytes);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TDesktopScope> dialogs_;
    std::unique_ptr<TMainForm> form_;
};

// The status panel's text.
QString StatusText(const TMainForm& form);

// Runs `handle` on the next modal window to appear (a message box, a file dialog),
// polling from the event loop that the modal window runs; `handle` must close it.
void WhenModalAppears(QObject* context, std::function<void(QWidget* modal)> handle);

// The selection of a widget as assistive technology reads it: what the widget shows
// selected, each line break as one "\n".
QString ShownSelection(QWidget* widget);

// The bytes of the file at `path`, or "(unreadable)".
QByteArray ReadWholeFile(const QString& path);

// Bytes for round trips: every value once, then `count` more of a fixed pseudo-random
// sequence that starts from `seed`.
QByteArray AllValuesThenNoise(std::uint32_t seed, int count);

// An 8-bit text as a QByteArray, so that QCOMPARE prints it when it differs.
QByteArray Q(std::string_view text);

// Converts "\n" to the CR LF of the text-view model, for readable test data.
std::string Crlf(std::string_view text);

} // namespace quorvel::test
