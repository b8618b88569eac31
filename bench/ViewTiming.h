// What the benchmarks that drive widgets share: the offscreen platform unless a display
// was chosen, a text view set up as the main window shows one, the process's resident
// memory, elapsed time, and a key pressed and released as the keyboard would.
#pragma once

#include "textview/ByteEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <cstddef>
#include <fstream>

#include <unistd.h>

namespace quorvel::bench {

// Chooses the offscreen platform unless a display or platform was set; call before the
// application object is made.
inline void UseOffscreenUnlessDisplayed() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Shows `edit` alone with the window's font and about the size of one of its views,
// focused.
inline void ShowBenchView(TByteEdit& edit) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    edit.setFont(font);
    edit.resize(601, 97);
    edit.show();
    QApplication::processEvents();
    edit.SetFocus();
}

// Resident memory of the process, in bytes.
inline std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

inline double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

inline double Seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

inline void SendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers,
                    const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace quorvel::bench
