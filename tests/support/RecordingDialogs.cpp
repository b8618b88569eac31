/*
 * Records dialog and desktop calls for a test to inspect later, and lets the test script the
 * replies. A file dialog is not executed: its title, filters and selection are noted, then the
 * next queued path is selected in it. A drag goes to the test's callback if one is set, otherwise
 * to the real implementation. The scope object keeps the previous dialogs and reinstalls them when
 * destroyed.
 */
#include "tests/support/RecordingDialogs.h"

#include "common/Failures.h"

#include <QFileDialog>

#include <utility>

namespace quorvel::test {

void TRecordingDialogs::ShowError(QWidget* /*parent*/, const QString& message) {
    errors.push_back(message);
    if (onError) {
        onError(message);
    }
}

void TRecordingDialogs::ShowUnhandledFailure(QWidget* /*parent*/, std::exception_ptr failure) {
    failures << FailureDescription(failure);
    failed.push_back(std::move(failure));
}

namespace {

// Notes what `dialog` shows and answers it with the first of `answers`.
bool Answer(TRecordingDialogs& seam, QFileDialog& dialog, QStringList& answers) {
    seam.lastDialogTitle = dialog.windowTitle();
    seam.lastDialogFilters = dialog.nameFilters();
    const QStringList selected = dialog.selectedFiles();
    seam.lastDialogSelection = selected.isEmpty() ? QString() : selected.first();
    // An exhausted queue counts as Cancel, after the dialog's state has been noted, so a test can
    // check what a cancelled dialog showed.
    if (answers.isEmpty()) {
        return false;
    }
    const QString answer = answers.takeFirst();
    if (answer.isEmpty()) {
        return false;
    }
    dialog.selectFile(answer);
    return true;
}

} // namespace

bool TRecordingDialogs::ExecuteOpenDialog(QFileDialog& dialog) {
    ++openDialogCalls;
    return Answer(*this, dialog, openDialogAnswers);
}

bool TRecordingDialogs::ExecuteSaveDialog(QFileDialog& dialog) {
    ++saveDialogCalls;
    // The filter is chosen before the answer, so one is used up even when the dialog is then
    // cancelled.
    if (!saveDialogFilters.isEmpty()) {
        dialog.selectNameFilter(saveDialogFilters.takeFirst());
    }
    return Answer(*this, dialog, saveDialogAnswers);
}

void TRecordingDialogs::OpenUrl(const QUrl& url) {
    openedUrls.push_back(url);
}

void TRecordingDialogs::OfferX11Selection(const QString& text) {
    offeredSelections << text;
}

Qt::DropAction TRecordingDialogs::ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                                              Qt::DropAction defaultAction) {
    return onDrag ? onDrag(drag, actions, defaultAction)
                  : TRealDialogs().ExecuteDrag(drag, actions, defaultAction);
}

TDialogsScope::TDialogsScope() {
    auto dialogs = std::make_unique<TRecordingDialogs>();
    // The plain pointer gives access after ownership has moved to SetDialogs.
    dialogs_ = dialogs.get();
    previous_ = SetDialogs(std::move(dialogs));
}

TDialogsScope::~TDialogsScope() {
    SetDialogs(std::move(previous_));
}

} // namespace quorvel::test
