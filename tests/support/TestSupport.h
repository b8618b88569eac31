// Shared pieces of the window tests: a dialog seam that records instead of blocking,
// and a main window shown offscreen.
#pragma once

#include "common/Dialogs.h"
#include "main/MainUnit.h"
#include "tests/support/Controls.h"

#include <QByteArray>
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

// Records every dialog instead of showing it.
class TRecordingDialogs : public TDialogs {
public:
    std::vector<QString> errors;  // messages of the error dialog, as passed ("\r" kept)
    QStringList failures;         // descriptions passed to the unhandled-failure report
    std::vector<QUrl> openedUrls; // URLs handed to the desktop
    int openDialogCalls = 0;
    // What the next file dialogs answer, first to last: a path, or an empty string for
    // Cancel. When it runs out, the dialog is cancelled.
    QStringList openDialogAnswers;
    // What the next save dialogs answer, as for the file dialog.
    QStringList saveDialogAnswers;
    // The name filter that the next save dialogs choose before they answer, first to
    // last; when it runs out, the filter stays as the dialog has it.
    QStringList saveDialogFilters;
    int saveDialogCalls = 0;
    // What the file dialog (either) showed when it was last executed.
    QString lastDialogTitle;
    QStringList lastDialogFilters;
    QString lastDialogSelection;
    // Called while the error dialog is "open", e.g. to check the status text then.
    std::function<void(const QString&)> onError;

    void ShowError(QWidget* parent, const QString& message) override;
    void ShowUnhandledFailure(QWidget* parent, const QString& description) override;
    bool ExecuteOpenDialog(QFileDialog& dialog) override;
    bool ExecuteSaveDialog(QFileDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
};

// Installs a TRecordingDialogs for the lifetime of the object.
class TDialogsScope {
public:
    TDialogsScope();
    ~TDialogsScope();
    TDialogsScope(const TDialogsScope&) = delete;
    TDialogsScope& operator=(const TDialogsScope&) = delete;
    TRecordingDialogs& operator*() const { return *dialogs_; }
    TRecordingDialogs* operator->() const { return dialogs_; }

private:
    TRecordingDialogs* dialogs_;
    std::unique_ptr<TDialogs> previous_;
};

// A main window, shown and active, as a user would see it.
std::unique_ptr<TMainForm> ShowMainForm();

// The status panel's text.
QString StatusText(const TMainForm& form);

// Runs `handle` on the next modal window to appear (a message box, a file dialog),
// polling from the event loop that the modal window runs; `handle` must close it.
void WhenModalAppears(QObject* context, std::function<void(QWidget* modal)> handle);

// The selection of a widget as assistive technology reads it: what the widget shows
// selected, each line break as one "\n".
QString ShownSelection(QWidget* widget);

// Writes `bytes` to the file `name` in `dir` and gives its path; a failure ends the test
// run.
QString WriteFileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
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
