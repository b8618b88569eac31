#include "main/FileIcons.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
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

} // namespace quorvel
