#include "main/TaskProgress.h"

#include "common/ButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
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
    // Escape anywhere in the window cancels, and so does closing the window (which
    // closes all the same). The keys are watched on their way to any widget of the
    // window: a shortcut would need the window to be the active one, which a menu that
    // has just started the task may keep it from being for a while.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

TTaskProgress::~TTaskProgress() {
    running = outer_;
    if (outer_ != nullptr) {
        return;
    }
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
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
    if (event->type() == QEvent::KeyPress &&
        static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape && InWindow(watched)) {
        Cancel();
        return true;
    }
    if (event->type() == QEvent::Close && watched == window_) {
        Cancel();
    }
    return QObject::eventFilter(watched, event);
}

// Whether `object` is the window or a widget of it, its menus included.
bool TTaskProgress::InWindow(const QObject* object) const {
    if (!object->isWidgetType()) {
        return false;
    }
    for (auto* w = static_cast<const QWidget*>(object); w != nullptr; w = w->parentWidget()) {
        if (w == window_) {
            return true;
        }
    }
    return false;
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
