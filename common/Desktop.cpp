/*
 * Holds the one desktop object in use and implements the real one on Qt. Callers reach the object
 * through Desktop(), while SetDesktop swaps in another and hands the old one back. Both share the
 * owning pointer in Current(), which is never null. The real dialogs and drags block their caller
 * until the user is done.
 */
#include "common/Desktop.h"

#include "common/Failures.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

namespace quorvel {

namespace {
std::unique_ptr<TDesktop>& Current() {
    static std::unique_ptr<TDesktop> current = std::make_unique<TRealDesktop>();
    return current;
}

// A message with each "\r" (and "\r\n") as the line break a message box shows.
QString WithLineBreaks(QString message) {
    // Pairs go first: replacing single "\r" first would turn "a\r\nb" into "a\n\nb", with an extra
    // blank line.
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    message.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return message;
}
} // namespace

TDesktop& Desktop() {
    return *Current();
}

std::unique_ptr<TDesktop> SetDesktop(std::unique_ptr<TDesktop> desktop) {
    if (!desktop) {
        desktop = std::make_unique<TRealDesktop>();
    }
    // After the swap `desktop` owns the previous object. A caller that drops the result destroys
    // it, and references taken from Desktop() earlier then dangle.
    std::swap(Current(), desktop);
    return desktop;
}

void TRealDesktop::ShowError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TDesktop", "Error"),
                    WithLineBreaks(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorDialog"));
    // Without this Qt guesses the format, and a message that looks like markup would be rendered
    // instead of shown as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TRealDesktop::ShowUnhandledFailure(QWidget* parent, std::exception_ptr failure) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    FailureDescription(failure), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("FailureDialog"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TRealDesktop::ExecuteOpenDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool TRealDesktop::ExecuteSaveDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void TRealDesktop::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

bool TRealDesktop::HasX11Selection() {
    return QGuiApplication::clipboard()->supportsSelection();
}

void TRealDesktop::OfferX11Selection(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

Qt::DropAction TRealDesktop::ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                                         Qt::DropAction defaultAction) {
    return drag.exec(actions, defaultAction);
}

std::uint64_t TDesktop::FromDiskAbove() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which the cast would turn into a huge number, so both values
    // are checked first. Unknown memory counts as 0 and leaves the 4 GiB floor; 16 GiB gives 8
    // GiB, 6 GiB gives 4 GiB.
    const std::uint64_t memory =
        pages > 0 && pageSize > 0
            ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
            : 0;
    return std::max<std::uint64_t>(memory / 2, std::uint64_t{4} << 30);
}

} // namespace quorvel
