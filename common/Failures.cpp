#include "common/Failures.h"

#include "common/Desktop.h"

#include <QCoreApplication>

#include <new>
#include <utility>

namespace quorvel {

QString FailureDescription(std::exception_ptr failure) {
    QString what;
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("Failures",
                                           "Not enough memory to complete the operation.");
    } catch (const std::exception& known) {
        what = QString::fromLocal8Bit(known.what());
    } catch (...) {
        // Not one of ours: described as unknown.
    }
    return what.isEmpty() ? QCoreApplication::translate("Failures", "An unknown failure occurred.")
                          : what;
}

void ReportUnhandledFailure(QWidget* parent, std::exception_ptr failure) noexcept {
    try {
        Desktop().ShowUnhandledFailure(parent, std::move(failure));
    } catch (...) {
        // Nothing is left to report to; the event loop goes on.
    }
}

} // namespace quorvel
