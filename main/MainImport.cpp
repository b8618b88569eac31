// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, writes the target view once and starts the conversion.
#include "ImportEngine.h"
#include "MainUnit.h"

#include "Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>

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

void TMainForm::MenuFileImportHexClick(QObject* /*sender*/) {
    ImportFromFile(TBaseKind::bkHex);
}
void TMainForm::MenuFileImportDecClick(QObject* /*sender*/) {
    ImportFromFile(TBaseKind::bkDec);
}
void TMainForm::MenuFileImportBinClick(QObject* /*sender*/) {
    ImportFromFile(TBaseKind::bkBin);
}

void TMainForm::SetFileOpener(TFileOpener opener) {
    fileOpener_ = std::move(opener);
}

void TMainForm::ImportFromFile(TBaseKind kind) {
    OpenDialog->setWindowTitle(DisplayText(ImportTitle(kind)));
    OpenDialog->setOption(QFileDialog::HideNameFilterDetails, true);
    OpenDialog->setNameFilter(kAnyFileFilter);
    // The file picked last is offered again, whatever the kind of either import.
    const QString previous = OpenDialog->property("lastPickedFile").toString();
    if (!previous.isEmpty()) {
        OpenDialog->selectFile(previous);
    }
    if (!Dialogs().ExecuteOpenDialog(*OpenDialog)) {
        return;
    }
    const QStringList picked = OpenDialog->selectedFiles();
    if (picked.isEmpty() || picked.first().isEmpty()) {
        return;
    }
    OpenDialog->setProperty("lastPickedFile", picked.first());
    ImportFile(kind, QFile::encodeName(picked.first()));
}

void TMainForm::ImportDroppedFile(TBaseKind kind, const QByteArray& localPath) {
    ImportFile(kind, localPath);
}

void TMainForm::ImportFile(TBaseKind kind, const QByteArray& localPath) {
    const QString kindName = KindName(kind);
    TByteEdit& target = ViewOf(kind);

    SetStatus(QStringLiteral("Importing ") + kindName + QStringLiteral(" file..."));
    ProcessMessages();

    const std::string path = localPath.toStdString();
    std::unique_ptr<IByteSource> file;
    std::uint64_t size = 0;
    try {
        file = fileOpener_ ? fileOpener_(path) : OpenFileForReading(path);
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
    LoadStop stop = ReadFileBytes(*file, bytes);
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

    RunCommand(kind);
}

} // namespace quorvel
