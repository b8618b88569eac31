#include "main/TaskProgress.h"

#include "common/ButtonKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>

namespace quorvel {

namespace {

// The task that runs now, if any: tasks run in the window's thread, one inside another
// at the most.
TTaskProgress* running = nullptr;

constexpr int kBarWidth = 150;
constexpr int kBarSteps = 1000;

} // namespace

TTaskProgress::TTaskProgress(QWidget* window, QStatusBar* statusBar)
    : window_(window), statusBar_(statusBar), outer_(running) {
    clock_.start();
    running = this;
    if (outer_ != nullptr) {
        return; // the outer task shows the progress and has disabled the window
    }
    // Every control but the status bar: the window's direct children that are no
    // windows of their own (menus, dialogs) and are enabled now.
    focus_ = window_->focusWidget();
    const auto children = window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child != statusBar_ && !child->isWindow() && child->isEnabled()) {
            disabled_.emplace_back(child);
        }
    }
    for (const QPointer<QWidget>& child : disabled_) {
        child->setEnabled(false);
    }
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), window_);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, &TTaskProgress::Cancel);
    // Closing the window cancels the task; the window closes all the same.
    window_->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

TTaskProgress::~TTaskProgress() {
    running = outer_;
    if (outer_ != nullptr) {
        return;
    }
    QApplication::restoreOverrideCursor();
    window_->removeEventFilter(this);
    delete escape_;
    delete bar_;
    delete cancel_;
    for (const QPointer<QWidget>& child : disabled_) {
        if (child != nullptr) {
            child->setEnabled(true);
        }
    }
    if (focus_ != nullptr && focus_->isEnabled() && focus_->window() == window_) {
        focus_->setFocus(Qt::OtherFocusReason);
    }
}

bool TTaskProgress::Step(std::uint64_t done, std::uint64_t total) {
    if (outer_ != nullptr) {
        return outer_->Step(done, total) && !cancelled_;
    }
    const qint64 now = clock_.elapsed();
    if (now - lastEvents_ >= kEventsEveryMs && !cancelled_) {
        if (bar_ == nullptr && now >= kShowAfterMs) {
            Show();
        }
        if (bar_ != nullptr) {
            ShowValue(done, total);
        }
        QCoreApplication::processEvents();
        lastEvents_ = clock_.elapsed();
    }
    return !cancelled_;
}

bool TTaskProgress::Cancelled() const {
    return cancelled_ || (outer_ != nullptr && outer_->Cancelled());
}

void TTaskProgress::Cancel() {
    cancelled_ = true;
    if (outer_ != nullptr) {
        outer_->Cancel();
    }
}

bool TTaskProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        Cancel();
    }
    return QObject::eventFilter(watched, event);
}

void TTaskProgress::Show() {
    bar_ = new QProgressBar(statusBar_);
    bar_->setObjectName(QStringLiteral("TaskProgressBar"));
    bar_->setAccessibleName(tr("Progress"));
    bar_->setFixedWidth(kBarWidth);
    bar_->setMaximumHeight(statusBar_->height() - 4);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(tr("Cancel"), statusBar_);
    cancel_->setObjectName(QStringLiteral("BtnCancelTask"));
    cancel_->setAccessibleName(tr("Cancel"));
    cancel_->setAutoDefault(false);
    cancel_->setMaximumHeight(statusBar_->height() - 2);
    ClickOnEnter(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &TTaskProgress::Cancel);
    statusBar_->addPermanentWidget(bar_);
    statusBar_->addPermanentWidget(cancel_);
    bar_->show();
    cancel_->show();
    // The controls that had the focus are disabled: the keys go to Cancel.
    if (window_->focusWidget() == nullptr && window_->isActiveWindow()) {
        cancel_->setFocus(Qt::OtherFocusReason);
    }
}

void TTaskProgress::ShowValue(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done > total) {
        bar_->setRange(0, 0); // an unknown amount: the bar shows that it is busy
        return;
    }
    bar_->setRange(0, kBarSteps);
    bar_->setValue(
        static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kBarSteps));
}

} // namespace quorvel
