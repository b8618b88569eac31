/*
 * Answers a program's desktop calls during tests without showing anything: messages, failures,
 * URLs and selections are appended to lists, and file dialogs get their result from queues that
 * the test fills beforehand. Both dialog methods share one helper, which records what the dialog
 * shows before it looks at the queue. The scope object swaps the recorder in and puts the former
 * desktop back at its end.
 */
#include "tests/support/RecordingDesktop.h"

#include "common/Failures.h"

#include <QFileDialog>

#include <utility>

namespace quorvel::test {

void TRecordingDesktop::ShowError(QWidget* /*parent*/, const QString& message) {
    errors.push_back(message);
    if (onError) {
        onError(message);
    }
}

void TRecordingDesktop::ShowUnhandledFailure(QWidget* /*parent*/, std::exception_ptr failure) {
    failures << FailureDescription(failure);
    failed.push_back(std::move(failure));
}

namespace {

// Notes what `dialog` shows and answers it with the first of `answers`.
bool Answer(TRecordingDesktop& seam, QFileDialog& dialog, QStringList& answers) {
    seam.lastDialogTitle = dialog.windowTitle();
    seam.lastDialogFilters = dialog.nameFilters();
    const QStringList selected = dialog.selectedFiles();
    seam.lastDialogSelection = selected.isEmpty() ? QString() : selected.first();
    if (answers.isEmpty()) {
        return false;
    }
    // An empty answer leaves the queue too, so it cancels this dialog alone: with "" and "/tmp/a"
    // queued, the first call returns false and the second selects /tmp/a.
    const QString answer = answers.takeFirst();
    if (answer.isEmpty()) {
        return false;
    }
    dialog.selectFile(answer);
    return true;
}

} // namespace

bool TRecordingDesktop::ExecuteOpenDialog(QFileDialog& dialog) {
    ++openDialogCalls;
    return Answer(*this, dialog, openDialogAnswers);
}

bool TRecordingDesktop::ExecuteSaveDialog(QFileDialog& dialog) {
    ++saveDialogCalls;
    if (!saveDialogFilters.isEmpty()) {
        dialog.selectNameFilter(saveDialogFilters.takeFirst());
    }
    return Answer(*this, dialog, saveDialogAnswers);
}

void TRecordingDesktop::OpenUrl(const QUrl& url) {
    openedUrls.push_back(url);
}

void TRecordingDesktop::OfferX11Selection(const QString& text) {
    offeredSelections << text;
}

Qt::DropAction TRecordingDesktop::ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                                              Qt::DropAction defaultAction) {
    return onDrag ? onDrag(drag, actions, defaultAction)
                  : TRealDesktop().ExecuteDrag(drag, actions, defaultAction);
}

TDesktopScope::TDesktopScope() {
    auto dialogs = std::make_unique<TRecordingDesktop>();
    // Taken before the move, because the recorder's ownership passes to SetDesktop.
    dialogs_ = dialogs.get();
    previous_ = SetDesktop(std::move(dialogs));
}

TDesktopScope::~TDesktopScope() {
    SetDesktop(std::move(previous_));
}

} // namespace quorvel::test
