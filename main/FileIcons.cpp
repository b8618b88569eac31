#include "main/FileIcons.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMimeType>

namespace quorvel {

namespace {

// The icons of the kinds (folder, file, ...) are those of the widget style, as in
// Qt's own provider; only the icon and type of a listed file are told differently.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    TNameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir()) {
            return icon(Folder);
        }
        const QMimeType mime = MimeByName(info);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull()) {
            themed = QIcon::fromTheme(mime.genericIconName());
        }
        return themed.isNull() ? icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QCoreApplication::translate("FileIcons", "Folder");
        }
        return MimeByName(info).comment();
    }

private:
    // By the name's extension only; a name without one is just data. Asked for a
    // file's type by its name, the database still reads nothing.
    static QMimeType MimeByName(const QFileInfo& info) {
        return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
};

} // namespace

QAbstractFileIconProvider* NameOnlyIconProvider() {
    static TNameOnlyIconProvider provider;
    return &provider;
}

std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& name,
                                           QFileDialog::AcceptMode mode) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setObjectName(name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    dialog->setSizeGripEnabled(true);
    dialog->setFilter(dialog->filter() | QDir::System);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog->setIconProvider(NameOnlyIconProvider());
    // The completion list of the file name can outlive the dialog when a typed name was
    // accepted with Enter.
    QFileDialog* made = dialog.get();
    QObject::connect(made, &QDialog::finished, made, [made] {
        if (auto* edit = made->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            if (const QCompleter* completer = edit->completer()) {
                completer->popup()->hide();
            }
        }
    });
    return dialog;
}

} // namespace quorvel
