#include "FileIcons.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>

namespace quorvel {

namespace {

class TNameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    TNameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QAbstractFileIconProvider::icon;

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
            return QStringLiteral("Folder");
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
