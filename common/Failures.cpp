/*
 * Turns an exception into the text to show and passes such text to the dialogs in use, letting no
 * exception escape from the report itself.
 */
#include "common/Failures.h"

#include "common/Dialogs.h"

#include <QCoreApplication>

#include <new>

namespace quorvel {

QString FailureDescription(const std::exception& failure) {
    // Tested before what() is used, because the text of a bad_alloc is a technical name such as
    // "std::bad_alloc".
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return QCoreApplication::translate("Failures",
                                           "Not enough memory to complete the operation.");
    }
    const QString what = QString::fromLocal8Bit(failure.what());
    return what.isEmpty() ? QCoreApplication::translate("Failures", "An unknown failure occurred.")
                          : what;
}

void ReportUnhandledFailure(QWidget* parent, const QString& description) noexcept {
    try {
        Dialogs().ShowUnhandledFailure(parent, description);
    } catch (...) {
        // Nothing is left to report to; the event loop goes on.
    }
}

} // namespace quorvel
