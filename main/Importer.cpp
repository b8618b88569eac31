// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, writes the target view once and starts the conversion.
#include "Importer.h"

#include "BusyCursor.h"
#include "ByteEdit.h"
#include "Dialogs.h"
#include "ImportEngine.h"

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

constexpr std::string_view kBinaryFileMessage =
    "The given file is not ASCII but binary.\rTry to open it as hexadecimal.";

QString KindName(TBaseKind kind) {
    return DisplayText(BaseInfo(kind).name);
}

// A file name inside a message, in UTF-8 as the dialog shows messages; bytes of the
// name that are no UTF-8 are shown as U+FFFD.
std::string MessageName(const QByteArray& localPath) {
    return QString::fromUtf8(localPath).toUtf8().toStdString();
}

std::string SizeLimitText() {
    return std::to_string(kMaxImportFileSize / (1024 * 1024)) + " MiB";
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

TImporter::TImporter(QFileDialog& dialog, THost host) : dialog_(dialog), host_(std::move(host)) {}

void TImporter::FromDialog(TBaseKind kind) {
    dialog_.setWindowTitle(DisplayText(ImportTitle(kind)));
    dialog_.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog_.setNameFilter(kAnyFileFilter);
    if (!lastPicked_.isEmpty()) {
        dialog_.selectFile(lastPicked_);
    }
    if (!Dialogs().ExecuteOpenDialog(dialog_)) {
        return;
    }
    const QStringList picked = dialog_.selectedFiles();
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
    const auto ShowError = [this](std::string_view message) { host_.showError(message); };

    SetStatus(QStringLiteral("Importing ") + kindName + QStringLiteral(" file..."));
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
        ShowError("Cannot access the specified file: \r - " + MessageName(localPath));
        SetStatus(QStringLiteral("Error while opening ") + kindName + QStringLiteral(" file"));
        return;
    }
    TCloseOnExit closeOnExit(*file);

    // A file too large to show is refused before anything changes.
    if (size > kMaxImportFileSize) {
        ShowError("The specified file is larger than " + SizeLimitText() +
                  " and cannot be imported: \r - " + MessageName(localPath));
        SetStatus(QStringLiteral("Error while opening ") + kindName + QStringLiteral(" file"));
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
        ShowError("The specified file grew larger than " + SizeLimitText() +
                  " while it was read: \r - " + MessageName(localPath));
        SetStatus(QStringLiteral("Error while reading ") + kindName + QStringLiteral(" file"));
        return;
    }

    const bool binary = HoldsNonTextByte(bytes);
    if (binary && kind != TBaseKind::bkHex) {
        ShowError(kBinaryFileMessage);
        SetStatus(QStringLiteral("Error while reading ") + kindName + QStringLiteral(" file"));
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
        ShowError("Cannot read from the specified " + kindName.toStdString() + " file: " + "\r" +
                  " - " + MessageName(localPath));
        SetStatus(QStringLiteral("Error while reading ") + kindName + QStringLiteral(" file"));
        return;
    }

    file->Close();
    SetStatus(QStringLiteral("Finished importing ") + kindName + QStringLiteral(" file"));

    host_.convert(kind);
}

} // namespace quorvel
