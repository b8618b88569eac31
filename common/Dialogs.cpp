/*
 * Keeps the current dialogs object behind a single owning pointer and shows the real dialogs
 * through Qt. Dialogs() lends the object out, and SetDialogs exchanges it, so code that calls
 * through Dialogs() need not know which implementation answers. Error text has its line breaks
 * normalised before a box shows it.
 */
#include "common/Dialogs.h"

#include "common/Failures.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace quorvel {

namespace {
// Created on the first call, so it is ready whichever function is called first.
std::unique_ptr<TDialogs>& Current() {
    static std::unique_ptr<TDialogs> current = std::make_unique<TRealDialogs>();
    return current;
}

// A message with each "\r" (and "\r\n") as the line break a message box shows.
QString WithLineBreaks(QString message) {
    // "\r\n" must be handled before a lone "\r", or each pair would become two line breaks.
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return message;
}
} // namespace

TDialogs& Dialogs() {
    return *Current();
}

std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs) {
    // Null is replaced before the swap, which keeps the dereference in Dialogs() valid.
    if (!dialogs) {
        dialogs = std::make_unique<TRealDialogs>();
    }
    std::swap(Current(), dialogs);
    return dialogs;
}

void TRealDialogs::ShowError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TDialogs", "Error"),
                    WithLineBreaks(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorDialog"));
    // Keeps text such as "<b>" in a message literal.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TRealDialogs::ShowUnhandledFailure(QWidget* parent, std::exception_ptr failure) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    FailureDescription(failure), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("FailureDialog"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Closing or cancelling the dialog gives false; on true the caller reads the choice from its own
// `dialog`.
bool TRealDialogs::ExecuteOpenDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool TRealDialogs::ExecuteSaveDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

// The result of openUrl is dropped, so the caller cannot tell whether a handler was found.
void TRealDialogs::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

bool TRealDialogs::HasX11Selection() {
    return QGuiApplication::clipboard()->supportsSelection();
}

void TRealDialogs::OfferX11Selection(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

Qt::DropAction TRealDialogs::ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                                         Qt::DropAction defaultAction) {
    return drag.exec(actions, defaultAction);
}

} // namespace quorvel
