// The files the views show from disk, watched for changes: an inotify watch on each file
// and on its folder (a file replaced by a rename). A file written is changed from then
// on (its time may not show a write within the same tick as the one before); any other
// event makes the files look again at themselves (TFileBytes::Check). A change that a read found is
// seen too: the window looks at the files' states after each paint of a view and after its long
// commands; a file that has no watch (no inotify, or too many watches) looks at itself then.
// Each new state is told once: the window's notice, and the views painted again. While a long
// command runs (the views disabled) the telling waits for its end, so that the command's
// closing status text does not hide the notice; the command itself asks (ChangedIn).
#pragma once

#include "engine/BaseKind.h"
#include "engine/FileBytes.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QWidget;

namespace quorvel {

class TPieceText;

class TFileWatch : public QObject {
    Q_OBJECT
public:
    // Told each new state of a watched file, with the view it was imported into.
    using TTell = std::function<void(TBaseKind kind, TFileBytes::TState state)>;

    // Tells `window`'s user; its event handlers report their failures to `window`.
    TFileWatch(QWidget* window, TTell tell);
    ~TFileWatch() override;
    TFileWatch(const TFileWatch&) = delete;
    TFileWatch& operator=(const TFileWatch&) = delete;

    // Watches `file`, imported into the view of `kind`, for as long as some text reads
    // from it.
    void Watch(std::shared_ptr<const TFileBytes> file, TBaseKind kind);
    // Looks at the files' states (cheap) and tells each that is new; with `changedOnly`,
    // only a change (a deletion is told by a later look).
    void Look(bool changedOnly = false);
    // Follows each paint of `widget` (a view's viewport) by a look, while a file is
    // watched: a paint reads the bytes it shows, which may find the file changed. The
    // looks of the watch wait while `widget` is disabled, and come when it is enabled.
    void FollowPaints(QWidget* widget);

    // The message of a command whose text reads from a file that changed, after the
    // command's reading (a look at changes comes first: a deletion is told after the
    // command's closing text); empty when none did. A file that is not watched is named by
    // `kind`, the command's view.
    QString ChangedIn(const TPieceText& text, TBaseKind kind);

    // "The Hex file changed on disk: import it again to see its new bytes", and so for
    // the other bases.
    static QString ChangedText(TBaseKind kind);
    // The notice of a file deleted on disk, still read through the open file.
    static QString DeletedText(TBaseKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        std::weak_ptr<const TFileBytes> file;
        TBaseKind kind;
        TFileBytes::TState told;
        int watch = -1; // the inotify watch of the file itself, or none
    };
    // Reads the pending events: a file written is changed; after any other event every
    // file looks at itself.
    void Events();
    // Drops the files no text reads from any more, and watches those left anew.
    void Rewatch();
    void Close();
    QWidget* Window() const;
    bool Busy() const; // a followed widget is disabled: a long command runs

    TTell tell_;
    std::vector<TEntry> files_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool lookQueued_ = false; // a look after a paint is on its way
    std::vector<QPointer<QWidget>> followed_;
};

} // namespace quorvel
