// What the whole-window benchmarks share: dialogs that never block, and a start-up
// that runs offscreen unless a display was chosen.
#pragma once

#include "Controls.h"
#include "Dialogs.h"

#include <QByteArray>
#include <QFileDialog>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <string_view>

namespace quorvel::bench {

// Answers every file dialog with `answer` (or cancels it when that is empty) and
// counts the error dialogs and failure reports, printing them.
class TBenchDialogs : public TDialogs {
public:
    QString answer;
    int errors = 0;
    void ShowError(QWidget*, std::string_view message) override {
        ++errors;
        std::fprintf(stderr, "error dialog: %.*s\n", static_cast<int>(message.size()),
                     message.data());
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
    void OpenUrl(const QUrl&) override {}
};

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

} // namespace quorvel::bench
