// The desktop seam as tests install it: every dialog and desktop service is recorded
// instead of shown or handed to the desktop. Needs common/ only, so that the tests of
// the text view use it as the window tests do.
#pragma once

#include "common/Desktop.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel::test {

class TRecordingDesktop : public TDesktop {
public:
    std::vector<QString> errors;            // messages of the error dialog, as passed ("\r" kept)
    QStringList failures;                   // descriptions shown by the unhandled-failure report
    std::vector<std::exception_ptr> failed; // the failures themselves, in the same order
    std::vector<QUrl> openedUrls;           // URLs handed to the desktop
    QStringList offeredSelections;          // texts offered as the X11 selection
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
    // Runs a drag as the platform would (offscreen cannot): given the drag, its actions
    // and the default one, it delivers the drop and gives its action. None: the real
    // QDrag::exec.
    std::function<Qt::DropAction(QDrag&, Qt::DropActions, Qt::DropAction)> onDrag;
    // Files larger than this are shown from disk; by default none is.
    std::uint64_t fromDiskAbove = UINT64_MAX;

    void ShowError(QWidget* parent, const QString& message) override;
    void ShowUnhandledFailure(QWidget* parent, std::exception_ptr failure) override;
    bool ExecuteOpenDialog(QFileDialog& dialog) override;
    bool ExecuteSaveDialog(QFileDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
    // The recording has a selection on every platform.
    bool HasX11Selection() override { return true; }
    void OfferX11Selection(const QString& text) override;
    Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                               Qt::DropAction defaultAction) override;
    std::uint64_t FromDiskAbove() override { return fromDiskAbove; }
};

// Installs a TRecordingDesktop for the lifetime of the object.
class TDesktopScope {
public:
    TDesktopScope();
    ~TDesktopScope();
    TDesktopScope(const TDesktopScope&) = delete;
    TDesktopScope& operator=(const TDesktopScope&) = delete;
    TRecordingDesktop& operator*() const { return *dialogs_; }
    TRecordingDesktop* operator->() const { return dialogs_; }

private:
    TRecordingDesktop* dialogs_;
    std::unique_ptr<TDesktop> previous_;
};

} // namespace quorvel::test
