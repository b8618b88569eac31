/*
 * Swaps in a Qt message handler for the length of one call, which drops messages by their start
 * and forwards the rest. The list and the previous handler are process-wide, so they serve one
 * call at a time.
 */
#include "common/QuietCall.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <vector>

namespace quorvel {

namespace {

// Messages may come from other threads while a call runs.
std::atomic<const std::vector<QLatin1String>*> droppedStarts{nullptr};
std::atomic<QtMessageHandler> previousHandler{nullptr};

void DropOrPass(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const std::vector<QLatin1String>* dropped = droppedStarts.load()) {
        for (const QLatin1String start : *dropped) {
            if (message.startsWith(start)) {
                return;
            }
        }
    }
    // Still null when another thread logs between the handler's installation and the store of its
    // predecessor.
    if (const QtMessageHandler previous = previousHandler.load()) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

} // namespace

void RunWithoutMessages(std::initializer_list<const char*> messageStarts,
                        const std::function<void()>& call) {
    std::vector<QLatin1String> starts;
    for (const char* start : messageStarts) {
        starts.emplace_back(start);
    }
    // Set before the handler is installed, so that its first message already meets the list.
    droppedStarts.store(&starts);
    previousHandler.store(qInstallMessageHandler(DropOrPass));
    // Restores on an exception too, and runs before `starts`, declared earlier, is destroyed.
    struct TRestore {
        ~TRestore() {
            qInstallMessageHandler(previousHandler.load());
            droppedStarts.store(nullptr);
        }
    } restore;
    call();
}

} // namespace quorvel
