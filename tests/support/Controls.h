// The main window's controls by their object names, as a user's tools (and screen
// readers) know them: tests and benchmarks reach the window only this way.
#pragma once

#include "textview/ByteEdit.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace quorvel::test {

// The child of `form` named `name`; a missing control ends the run, since every test
// after it would only report its absence again.
template <typename T> T* Child(const QObject& form, const char* name) {
    T* child = form.findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        qFatal("No control named %s", name);
    }
    return child;
}

// The text view named `name` ("MemoHex", "MemoDec", "MemoBin").
inline TByteEdit& View(const QObject& form, const char* name) {
    return *Child<TByteEdit>(form, name);
}

} // namespace quorvel::test
