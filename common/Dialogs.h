// The window system's modal dialogs and desktop services, behind one seam so that
// tests can record them instead of blocking on a real dialog.
#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class QUrl;
class QWidget;

namespace quorvel {

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // The error dialog: a modal message box of the error kind titled "Error" with the
    // single button OK. A "\r" in `message` is a line break.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;

    // The report of a failure that no command caught: a message box of the error
    // kind titled with the application's title, showing the failure's description.
    virtual void ShowUnhandledFailure(QWidget* parent, const QString& description) = 0;

    // Shows the file-open dialog modally; true when the user picked a file.
    virtual bool ExecuteOpenDialog(QFileDialog& dialog) = 0;

    // Shows the file-save dialog modally (which asks before a file is overwritten);
    // true when the user named a file.
    virtual bool ExecuteSaveDialog(QFileDialog& dialog) = 0;

    // Hands a URL (a mailto: link) to the desktop; failures are not reported.
    virtual void OpenUrl(const QUrl& url) = 0;
};

// The dialogs in use: the real ones unless a test installed others.
TDialogs& Dialogs();

// Installs `dialogs` (nullptr restores the real ones) and returns the previous ones.
std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs);

// The real message boxes, file dialog and URL opener.
class TRealDialogs : public TDialogs {
public:
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowUnhandledFailure(QWidget* parent, const QString& description) override;
    bool ExecuteOpenDialog(QFileDialog& dialog) override;
    bool ExecuteSaveDialog(QFileDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
};

} // namespace quorvel
