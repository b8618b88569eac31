// Long work in the window's own thread, with its progress in the status bar and a way
// to cancel it.
//
// While a task runs, the work calls Step() as it goes (often: a call costs a clock
// read). About every 50 ms of work, Step() lets the window handle its pending events,
// so that it repaints and takes a click on Cancel or the Escape key; everything else of
// the window is disabled meanwhile, so that no edit or command can start inside the
// task. Once the task has run for about half a second, a progress bar and a Cancel
// button appear at the right of the status bar. When the task object goes, however the
// task ends (done, cancelled, or by an exception, which passes on), the bar and the
// button go and every control is enabled again as it was, the focus back where it was.
//
//     TTaskProgress task(window, statusBar);
//     for (...) {
//         ...
//         if (!task.Step(done, total)) {
//             break; // cancelled
//         }
//     }
//
// A task made while another one runs in the same window is part of it: it shows its
// progress in the same bar, and cancelling cancels both.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <vector>

class QProgressBar;
class QPushButton;
class QShortcut;
class QStatusBar;
class QWidget;

namespace quorvel {

class TTaskProgress : public QObject {
    Q_OBJECT
public:
    // Disables every control of `window` but `statusBar` (where the progress goes).
    TTaskProgress(QWidget* window, QStatusBar* statusBar);
    ~TTaskProgress() override;
    TTaskProgress(const TTaskProgress&) = delete;
    TTaskProgress& operator=(const TTaskProgress&) = delete;

    // The work has done `done` of `total` (in any unit; a total of 0 is unknown). Shows
    // the progress and handles pending events when it is time to. Returns false once
    // the task was cancelled, and from then on.
    bool Step(std::uint64_t done, std::uint64_t total);
    bool Cancelled() const;
    // Cancels the task, as the Cancel button does.
    void Cancel();

    // How long a task runs before its progress shows, and how much work runs between
    // two rounds of pending events.
    static constexpr int kShowAfterMs = 500;
    static constexpr int kEventsEveryMs = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void ShowValue(std::uint64_t done, std::uint64_t total);

    QWidget* window_;
    QStatusBar* statusBar_;
    TTaskProgress* outer_; // the task this one is part of, or none
    QElapsedTimer clock_;
    qint64 lastEvents_ = 0;
    bool cancelled_ = false;
    // What this task disabled, to be enabled again, and where the focus was.
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<QWidget> focus_;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QShortcut* escape_ = nullptr;
};

} // namespace quorvel
