// The application's report of unhandled failures.
//
// A command that fails in a way it does not handle itself ends where the failure
// happens; the failure is shown in a message box of the error kind, titled with the
// application's title, and the event loop goes on. Qt does not let exceptions pass
// through its event loop, so every event handler runs inside RunGuarded, which is
// where a failure leaves the command.
#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace quorvel {

// Ends a command silently: thrown where a command processes pending events and finds
// that its window was closed meanwhile, so that nothing of it runs on after the close.
class TCommandAbandoned {};

// The description shown for a failure: the exception's own text, or what ran out.
QString FailureDescription(std::exception_ptr failure);

// Shows the report (Desktop().ShowUnhandledFailure); never throws.
void ReportUnhandledFailure(QWidget* parent, std::exception_ptr failure) noexcept;

template <typename Handler> void RunGuarded(QWidget* parent, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const TCommandAbandoned&) {
        // Nothing to report: the user closed the window.
    } catch (...) {
        ReportUnhandledFailure(parent, std::current_exception());
    }
}

} // namespace quorvel
