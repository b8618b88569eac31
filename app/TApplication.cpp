#include "app/TApplication.h"

#include "common/Failures.h"
#include "common/Version.h"

#include <QSettings>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel {

namespace {

#if defined(__GLIBC__)
// One heap for every thread of the program, set before any thread starts. The threads
// that index a long text's lines in parts allocate the index's blocks; in heaps of
// their own (the C library's default for new threads), giving those blocks back made
// Clear all of a 1 GiB text of 22 million lines take 70 to 105 ms instead of 11 to 13.
// Those threads allocate a block per thousand lines, so they hardly wait for each other.
const bool kOneHeap = ::mallopt(M_ARENA_MAX, 1) == 1;
#endif

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // No display name: Qt would add it to the title of every window.
    setApplicationVersion(QString::fromLatin1(kVersion));
    setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));

    // The program keeps no settings, but Qt's own file dialog writes its history and
    // last folder to Qt's per-user settings (~/.config/QtProject.conf) when it is
    // destroyed, and offers no option against it. The dialog cannot be kept from
    // being destroyed, nor given other settings; what can be chosen is the folder of
    // the per-user settings of the format it uses. A path below /dev/null, which is
    // no folder, can never be created, so those writes fail without a word (Qt does
    // not report them) and the dialog reads no other program's history either. The
    // program itself uses no QSettings; within a session the main window offers the
    // file picked last.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStringLiteral("/dev/null/no-settings"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Handlers of our own windows catch their failures themselves; this catches what
    // reaches the dispatch from anywhere else, so that the event loop goes on.
    bool handled = false;
    RunGuarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace quorvel
