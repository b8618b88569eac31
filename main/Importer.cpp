// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, writes the target view once and starts the conversion.
#include "main/Importer.h"

#include "BusyCursor.h"
#include "common/Dialogs.h"
#include "engine/ImportEngine.h"
#include "main/BaseTexts.h"
#include "textview/ByteEdit.h"

#include <QFile>
#include <QFileDialog>

#include <optional>
#include <string>

namespace quorvel {

namespace {

// A file name inside a message; bytes of the name that are no UTF-8 show as U+FFFD.
QString Name(const QByteArray& localPath) {
    return QString::fromUtf8(localPath);
}

QString SizeLimitText() {
    return QCoreApplication::translate("TImporter", "%1 MiB")
        .arg(kMaxImportFileSize / (1024 * 1024));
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

} // namespace

TImporter::TImporter(THost host) : host_(std::move(host)) {}

void TImporter::FromDialog(TBaseKind kind) {
    QFileDialog& dialog = host_.dialog();
    dialog.setWindowTitle(ImportTitle(kind));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // The dialog shows "Any file (*.*)" but matches with "*": on this platform a file
    // name need not hold a dot, and "*.*" would hide such files. With the filter
    // details hidden, the dialog shows the text before the last parenthesised pattern
    // list.
    dialog.setNameFilter(tr("Any file (*.*)") + QStringLiteral(" (*)"));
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
    const QString kindName = BaseName(kind);
    TByteEdit& target = host_.view(kind);
    const auto setStatus = [this](const QString& text) { host_.setStatus(text); };
    // Every refusal and failure: the error dialog, then the status text that names it.
    const QString openingError = tr("Error while opening %1 file").arg(kindName);
    const QString readingError = tr("Error while reading %1 file").arg(kindName);
    const auto fail = [&](const QString& message, const QString& status) {
        host_.showError(message);
        setStatus(status);
    };

    setStatus(tr("Importing %1 file...").arg(kindName));
    host_.processMessages();

    const std::string path = localPath.toStdString();
    std::unique_ptr<IByteSource> file;
    std::uint64_t size = 0;
    try {
        file = opener_ ? opener_(path) : OpenFileForReading(path);
        if (!file) {
            throw TOpenFailure(path);
        }
        size = file->Size();
    } catch (...) {
        if (file) {
            TCloseOnExit close(*file);
        }
        fail(tr("Cannot access the specified file: \r - %1").arg(Name(localPath)), openingError);
        return;
    }
    TCloseOnExit closeOnExit(*file);

    // A file too large to show is refused before anything changes.
    if (size > kMaxImportFileSize) {
        fail(tr("The specified file is larger than %1 and cannot be imported: \r - %2")
                 .arg(SizeLimitText(), Name(localPath)),
             openingError);
        return;
    }

    // One read to the end of the file, whatever size it reported (files of /proc
    // report 0), and no further than the limit. The text test and the text of the view
    // are both made from these bytes, so they agree even when the file changes.
    std::string bytes;
    std::optional<TBusyCursor> busy(std::in_place);
    TLoadStop stop = ReadFileBytes(*file, bytes);
    busy.reset();
    if (stop == TLoadStop::TooLarge) {
        fail(tr("The specified file grew larger than %1 while it was read: \r - %2")
                 .arg(SizeLimitText(), Name(localPath)),
             readingError);
        return;
    }

    const bool binary = HoldsNonTextByte(bytes);
    if (binary && kind != TBaseKind::bkHex) {
        fail(tr("The given file is not ASCII but binary.\rTry to open it as hexadecimal."),
             readingError);
        return;
    }

    // The text is made before the view changes, so that a failure for want of memory
    // leaves the view as it was. After a failing read the view gets the text of the
    // bytes read before it.
    const QString noMemory =
        tr("There is not enough memory to import the specified %1 file: \r - %2")
            .arg(kindName, Name(localPath));
    if (stop == TLoadStop::OutOfMemory) {
        fail(noMemory, readingError);
        return;
    }
    try {
        const TBusyCursor busyWhileShown;
        target.SetText(ImportedText(std::move(bytes), binary));
    } catch (const std::bad_alloc&) {
        fail(noMemory, readingError);
        return;
    }
    if (stop != TLoadStop::Completed) {
        fail(tr("Cannot read from the specified %1 file: \r - %2").arg(kindName, Name(localPath)),
             readingError);
        return;
    }

    file->Close();
    setStatus(tr("Finished importing %1 file").arg(kindName));

    host_.convert(kind);
}

} // namespace quorvel
