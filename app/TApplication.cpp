#include "TApplication.h"

#include "Failures.h"
#include "Version.h"

namespace quorvel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kApplicationTitle));
    // No display name: Qt would add it to the title of every window.
    setApplicationVersion(QString::fromLatin1(kVersion));
    setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Handlers of our own windows catch their failures themselves; this catches what
    // reaches the dispatch from anywhere else, so that the event loop goes on.
    bool handled = false;
    RunGuarded(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace quorvel
