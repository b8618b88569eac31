#include "common/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace quorvel {

namespace {
std::unique_ptr<TDialogs>& Current() {
    static std::unique_ptr<TDialogs> current = std::make_unique<TRealDialogs>();
    return current;
}
} // namespace

TDialogs& Dialogs() {
    return *Current();
}

std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> dialogs) {
    if (!dialogs) {
        dialogs = std::make_unique<TRealDialogs>();
    }
    std::swap(Current(), dialogs);
    return dialogs;
}

QString DisplayText(std::string_view message) {
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void TRealDialogs::ShowError(QWidget* parent, std::string_view message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TDialogs", "Error"),
                    DisplayText(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorDialog"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TRealDialogs::ShowUnhandledFailure(QWidget* parent, const QString& description) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), description,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("FailureDialog"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TRealDialogs::ExecuteOpenDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void TRealDialogs::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace quorvel
