// The inotify watch of the files shown from disk. The descriptor is read only when it
// has events (a socket notifier). A write names its file; after the events every watched
// file looks at itself, which costs one fstat and one stat a file: the events are few,
// and which file each of the others names is not worth the bookkeeping.
#include "main/FileWatch.h"

#include "common/Failures.h"
#include "engine/TextPieces.h"
#include "main/BaseTexts.h"

#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

// What happens to a file that makes it look again at itself.
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// ... and in its folder: a file created, moved or renamed in over it, or removed.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

TFileWatch::TFileWatch(QWidget* window, TTell tell) : QObject(window), tell_(std::move(tell)) {}

QWidget* TFileWatch::Window() const {
    return static_cast<QWidget*>(parent());
}

TFileWatch::~TFileWatch() {
    Close();
}

QString TFileWatch::ChangedText(TBaseKind kind) {
    return tr("The %1 file changed on disk: import it again to see its new bytes")
        .arg(BaseName(kind));
}

QString TFileWatch::DeletedText(TBaseKind kind) {
    return tr("The %1 file was deleted on disk: it stays readable while it is shown")
        .arg(BaseName(kind));
}

void TFileWatch::Watch(std::shared_ptr<const TFileBytes> file, TBaseKind kind) {
    files_.push_back({file, kind, TFileBytes::TState::Unchanged});
    Rewatch();
}

void TFileWatch::Close() {
    if (notifier_ != nullptr) {
        // Perhaps from within its own signal: it goes once that has returned.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
}

void TFileWatch::Rewatch() {
    std::erase_if(files_, [](const TEntry& entry) { return entry.file.expired(); });
    Close();
    for (TEntry& entry : files_) {
        entry.watch = -1;
    }
    if (files_.empty()) {
        return;
    }
    // Without a watch (no inotify, or too many watches) a change is still found by the
    // reads and the looks after them.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        return;
    }
    for (TEntry& entry : files_) {
        if (const std::shared_ptr<const TFileBytes> file = entry.file.lock()) {
            entry.watch = inotify_add_watch(inotify_, file->Path().c_str(), kFileEvents);
            inotify_add_watch(inotify_, FolderOf(file->Path()).c_str(), kFolderEvents);
        }
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this,
            [this] { RunGuarded(Window(), [this] { Events(); }); });
}

void TFileWatch::Events() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool any = false;
    while (inotify_ >= 0) {
        const ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
        if (n > 0) {
            any = true;
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += sizeof(inotify_event) + event->len;
                if ((event->mask & IN_MODIFY) == 0) {
                    continue;
                }
                for (const TEntry& entry : files_) {
                    const std::shared_ptr<const TFileBytes> file = entry.file.lock();
                    if (file && entry.watch == event->wd) {
                        file->MarkChanged();
                    }
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break; // EAGAIN: read to the end
    }
    if (!any) {
        return;
    }
    for (const TEntry& entry : files_) {
        if (const std::shared_ptr<const TFileBytes> file = entry.file.lock()) {
            file->Check();
        }
    }
    if (!Busy()) {
        Look();
    }
}

bool TFileWatch::Busy() const {
    return std::any_of(followed_.begin(), followed_.end(), [](const QPointer<QWidget>& widget) {
        return widget && !widget->isEnabled();
    });
}

void TFileWatch::Look(bool changedOnly) {
    bool gone = false;
    // Told in turn; a tell may run events of its own, which may watch another file.
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::shared_ptr<const TFileBytes> file = files_[i].file.lock();
        if (!file) {
            gone = true;
            continue;
        }
        const TFileBytes::TState state = file->State();
        if (state != files_[i].told && (!changedOnly || state == TFileBytes::TState::Changed)) {
            files_[i].told = state;
            tell_(files_[i].kind, state);
        }
    }
    if (gone) {
        Rewatch();
    }
}

QString TFileWatch::ChangedIn(const TPieceText& text, TBaseKind kind) {
    Look(true);
    if (files_.empty()) {
        return {}; // no text reads from a file: no need to walk its pieces
    }
    for (const std::shared_ptr<const TFileBytes>& file : FilesOf(text)) {
        if (file->State() != TFileBytes::TState::Changed) {
            continue;
        }
        const auto entry = std::find_if(files_.begin(), files_.end(),
                                        [&](const TEntry& e) { return e.file.lock() == file; });
        return ChangedText(entry != files_.end() ? entry->kind : kind);
    }
    return {};
}

void TFileWatch::FollowPaints(QWidget* widget) {
    followed_.emplace_back(widget);
    widget->installEventFilter(this);
}

bool TFileWatch::eventFilter(QObject* watched, QEvent* event) {
    const bool paintOrEnabled =
        event->type() == QEvent::Paint || event->type() == QEvent::EnabledChange;
    if (paintOrEnabled && !files_.empty() && !lookQueued_) {
        lookQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                lookQueued_ = false;
                RunGuarded(Window(), [this] {
                    // A file without a watch of its own looks at itself here: a paint may
                    // show blocks cached before a change, which no read tells of.
                    for (const TEntry& entry : files_) {
                        const std::shared_ptr<const TFileBytes> file = entry.file.lock();
                        if (file && entry.watch < 0) {
                            file->Check();
                        }
                    }
                    if (!Busy()) {
                        Look();
                    }
                });
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel
