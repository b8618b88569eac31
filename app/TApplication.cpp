#include "app/TApplication.h"

#include "common/Failures.h"
#include "common/Version.h"

#include <QSettings>

namespace quorvel {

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
