// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, writes the target view once and starts the conversion.
#include "main/Importer.h"

#include "BusyCursor.h"
#include "common/Dialogs.h"
#include "engine/ImportEngine.h"
#include "textview/ByteEdit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>

#include <optional>
#include <string>

namespace quorvel {

namespace {

// The dialog shows "Any file (*.*)" but matches with "*": on this platform a file
// name need not hold a dot, and "*.*" would hide such files. With the filter details
// hidden, the dialog shows the text before the last parenthesised pattern list.
const QString kAnyFileFilter = QStringLiteral("Any file (*.*) (*)");

constexpr const char* kBinaryFileMessage =
    "The given file is not ASCII but binary.\rTry to open it as hexadecimal.";

QString KindName(TBaseKind kind) {
    return DisplayText(BaseInfo(kind).name);
}

// A file name inside a message; bytes of the name that are no UTF-8 show as U+FFFD.
QString Name(const QByteArray& localPath) {
    return QString::fromUtf8(localPath);
}

QString SizeLimitText() {
    return QStringLiteral("%1 MiB").arg(kMaxImportFileSize / (1024 * 1024));
}

// Closes the file on every way out of the import. Where the import closes it itself
// a failure of the close counts; here, on the ways out after a failure, it is ignored.
class TCloseOnExit {
public:
    explicit TCloseOnExit(IByteSource& file) : file_(file) {}
    ~TCloseOnExit() {
        try {
            file_.Close();
        } catch (...) {
        }
    }
    TCloseOnExit(const TCloseOnExit&) = delete;
    TCloseOnExit& operator=(const TCloseOnExit&) = delete;

private:
    IByteSource& file_;
};

QString Tr(const char* text) {
    return QCoreApplication::translate("TImporter", text);
}

} // namespace

TImporter::TImporter(THost host) : host_(std::move(host)) {}

void TImporter::FromDialog(TBaseKind kind) {
    QFileDialog& dialog = host_.dialog();
    dialog.setWindowTitle(DisplayText(ImportTitle(kind)));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(kAnyFileFilter);
    if (!lastPicked_.isEmpty()) {
        dialog.selectFile(lastPicked_);
    }
    if (!Dialogs().ExecuteOpenDialog(dialog)) {
        return;
    }
    const QStringList picked = dialog.selectedFiles();
    if (picked.isEmpty() || picked.first().isEmpty()) {
        return;
    }
    lastPicked_ = picked.first();
    FromFile(kind, QFile::encodeName(picked.first()));
}

void TImporter::FromFile(TBaseKind kind, const QByteArray& localPath) {
    const QString kindName = KindName(kind);
    TByteEdit& target = host_.view(kind);
    const auto SetStatus = [this](const QString& text) { host_.setStatus(text); };
    // Every refusal and failure: the error dialog, then the status text that names it.
    const QString openingError = Tr("Error while opening %1 file").arg(kindName);
    const QString readingError = Tr("Error while reading %1 file").arg(kindName);
    const auto Fail = [&](const QString& message, const QString& status) {
        host_.showError(message.toUtf8().toStdString());
        SetStatus(status);
    };

    SetStatus(Tr("Importing %1 file...").arg(kindName));
    host_.processMessages();

    const std::string path = localPath.toStdString();
    std::unique_ptr<IByteSource> file;
    std::uint64_t size = 0;
    try {
        file = opener_ ? opener_(path) : OpenFileForReading(path);
        if (!file) {
            throw OpenFailure(path);
        }
        size = file->Size();
    } catch (...) {
        if (file) {
            TCloseOnExit close(*file);
        }
        Fail(Tr("Cannot access the specified file: \r - %1").arg(Name(localPath)), openingError);
        return;
    }
    TCloseOnExit closeOnExit(*file);

    // A file too large to show is refused before anything changes.
    if (size > kMaxImportFileSize) {
        Fail(Tr("The specified file is larger than %1 and cannot be imported: \r - %2")
                 .arg(SizeLimitText(), Name(localPath)),
             openingError);
        return;
    }

    // One read to the end of the file, whatever size it reported (files of /proc
    // report 0), and no further than the limit. The text test and the text of the view
    // are both made from these bytes, so they agree even when the file changes.
    std::string bytes;
    std::optional<TBusyCursor> busy(std::in_place);
    LoadStop stop = ReadFileBytes(*file, bytes);
    busy.reset();
    if (stop == LoadStop::TooLarge) {
        Fail(Tr("The specified file grew larger than %1 while it was read: \r - %2")
                 .arg(SizeLimitText(), Name(localPath)),
             readingError);
        return;
    }

    const bool binary = HoldsNonTextByte(bytes);
    if (binary && kind != TBaseKind::bkHex) {
        Fail(Tr(kBinaryFileMessage), readingError);
        return;
    }

    // After a failing read the view gets the text of the bytes read before it.
    target.Clear();
    try {
        const TBusyCursor busyWhileShown;
        target.SetText(ImportedText(std::move(bytes), binary));
    } catch (...) {
        stop = LoadStop::ReadFailed;
    }
    if (stop != LoadStop::Completed) {
        Fail(Tr("Cannot read from the specified %1 file: \r - %2").arg(kindName, Name(localPath)),
             readingError);
        return;
    }

    file->Close();
    SetStatus(Tr("Finished importing %1 file").arg(kindName));

    host_.convert(kind);
}

} // namespace quorvel
