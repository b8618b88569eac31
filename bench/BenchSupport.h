// What the whole-window benchmarks share: dialogs that never block, a start-up that
// runs offscreen unless a display was chosen, and the command-line tools they are
// measured against.
#pragma once

#include "common/Dialogs.h"
#include "tests/support/Controls.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvel::bench {

// Answers every file dialog with `answer` (or cancels it when that is empty) and
// counts the error dialogs and failure reports, printing them.
class TBenchDialogs : public TDialogs {
public:
    QString answer;
    int errors = 0;
    void ShowError(QWidget*, const QString& message) override {
        ++errors;
        std::fprintf(stderr, "error dialog: %s\n", qPrintable(message));
    }
    void ShowUnhandledFailure(QWidget*, const QString& description) override {
        ++errors;
        std::fprintf(stderr, "failure: %s\n", qPrintable(description));
    }
    bool ExecuteOpenDialog(QFileDialog& dialog) override {
        if (answer.isEmpty()) {
            return false;
        }
        dialog.selectFile(answer);
        return true;
    }
    bool ExecuteSaveDialog(QFileDialog& dialog) override { return ExecuteOpenDialog(dialog); }
    void OpenUrl(const QUrl&) override {}
};

// Writes a file of `size` bytes of every value, in an order without runs, so that the
// file is binary; or, with `lineFeeds`, only line feeds. Ends the run when it cannot.
inline void WriteBenchFile(const QString& path, std::size_t size, bool lineFeeds = false) {
    std::vector<char> bytes(size, '\n');
    std::uint32_t state = 12345;
    for (char& b : bytes) {
        if (lineFeeds) {
            break;
        }
        state = state * 1103515245U + 12345U;
        b = static_cast<char>(state >> 16);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Chooses the offscreen platform unless a display or platform was set; call before the
// application object is made.
inline void UseOffscreenUnlessDisplayed() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Installs a TBenchDialogs for the rest of the run and returns it.
inline TBenchDialogs& InstallBenchDialogs() {
    auto owned = std::make_unique<TBenchDialogs>();
    TBenchDialogs& dialogs = *owned;
    SetDialogs(std::move(owned));
    return dialogs;
}

// Shows `window` and waits until the window system has put it on screen.
inline void ShowAndWaitExposed(QWidget& window) {
    window.show();
    QElapsedTimer timer;
    timer.start();
    while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
           timer.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was not shown\n");
        std::exit(2);
    }
}

// Seconds that `program` with `arguments` takes, its output going to /dev/null; best of
// three runs, 0 when it cannot run.
inline double ToolSeconds(const QString& program, const QStringList& arguments) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        tool.start(program, arguments);
        if (!tool.waitForFinished(600'000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            return 0;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        best = i == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

// Prints the window's time beside two standard dumpers of the same file, as ratios:
// xxd -b (binary digits) and od -An -tx1 -v (hex pairs), both to /dev/null.
inline void PrintBesideDumpers(const char* what, double seconds, const QString& path) {
    const double xxd = ToolSeconds(QStringLiteral("xxd"), {QStringLiteral("-b"), path});
    const double od =
        ToolSeconds(QStringLiteral("od"),
                    {QStringLiteral("-An"), QStringLiteral("-tx1"), QStringLiteral("-v"), path});
    std::printf("  %s: %.3f s; xxd -b %.3f s (ratio %.1f); od -An -tx1 -v %.3f s (ratio %.1f)\n",
                what, seconds, xxd, xxd > 0 ? seconds / xxd : 0.0, od, od > 0 ? seconds / od : 0.0);
}

} // namespace quorvel::bench
