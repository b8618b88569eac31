// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, shows the reading's progress, writes the target view once and
// starts the conversion.
#include "main/Importer.h"

#include "BusyCursor.h"
#include "common/Desktop.h"
#include "engine/ImportEngine.h"
#include "engine/TextPieces.h"
#include "main/BaseTexts.h"
#include "textview/ByteEdit.h"

#include "main/TaskProgress.h"

#include <QFile>
#include <QFileDialog>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>

namespace quorvel {

namespace {

// A file name inside a message; bytes of the name that are no UTF-8 show as U+FFFD.
QString Name(const QByteArray& localPath) {
    return QString::fromUtf8(localPath);
}

// A file's size: in a binary unit with one decimal, then to the byte, in the English
// of the messages ("1.0 TiB (1,099,511,627,776 bytes)").
QString SizeText(std::uint64_t bytes) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString exact = english.toString(static_cast<qulonglong>(bytes));
    if (bytes < 1024) {
        return QCoreApplication::translate("TImporter", "%1 bytes").arg(exact);
    }
    const auto clamped =
        static_cast<qint64>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(INT64_MAX)));
    return QCoreApplication::translate("TImporter", "%1 (%2 bytes)")
        .arg(english.formattedDataSize(clamped, 1, QLocale::DataSizeIecFormat), exact);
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
    if (!Desktop().ExecuteOpenDialog(dialog)) {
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
    const auto noMemory = [&](std::uint64_t size) {
        return tr("There is not enough memory to import the specified %1 file of %2: \r - %3")
            .arg(kindName, SizeText(size), Name(localPath));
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

    // A file larger than the memory the system can give is refused before anything
    // changes.
    if (!MemoryFor(size)) {
        fail(noMemory(size), readingError);
        return;
    }

    // One read to the end of the file, whatever size it reported (files of /proc report
    // 0), with its progress in the status bar. The text test and the text of the view
    // both come from these bytes, so they agree even when the file changes. Each block
    // is tested by the thread that read it, as it arrives, while it is still in the
    // cache; a binary file for the decimal or binary view is read no further than the
    // block that shows it.
    TBytes bytes;
    constexpr std::uint64_t kNone = UINT64_MAX;
    std::atomic<std::uint64_t> firstNonText{kNone}; // where the first such block starts
    const auto test = [&firstNonText](std::string_view block, std::uint64_t offset) {
        if (offset < firstNonText.load() && HoldsNonTextByte(block)) {
            std::uint64_t seen = firstNonText.load();
            while (offset < seen && !firstNonText.compare_exchange_weak(seen, offset)) {
            }
        }
    };
    // A block dropped (the file shrank before it) counts no more: the file may hold
    // other bytes there when the reading comes to them.
    const auto forget = [&firstNonText](std::uint64_t from) {
        if (firstNonText.load() >= from) {
            firstNonText = kNone;
        }
    };
    TLoadStop stop = TLoadStop::Completed;
    {
        const std::unique_ptr<TTaskProgress> task = host_.startTask();
        stop = ReadFileBytes(
            *file, bytes,
            [&](std::uint64_t read, std::uint64_t reported) {
                return !(firstNonText.load() != kNone && kind != TBaseKind::bkHex) &&
                       task->Step(read, reported);
            },
            test, forget);
    }
    // Only what was kept counts (a file that shrank meanwhile drops what was read past
    // its new end), unless the reading stopped for what it found.
    const bool binary = firstNonText.load() < bytes.size() ||
                        (stop == TLoadStop::Cancelled && firstNonText.load() != kNone);
    if (binary && kind != TBaseKind::bkHex) {
        fail(tr("The given file is not ASCII but binary.\rTry to open it as hexadecimal."),
             readingError);
        return;
    }
    if (stop == TLoadStop::Cancelled) {
        setStatus(tr("Import of %1 file cancelled").arg(kindName));
        return;
    }
    if (stop == TLoadStop::OutOfMemory) {
        const std::uint64_t wanted = std::max<std::uint64_t>(size, bytes.size());
        TBytes().swap(bytes); // the memory goes back before the message shows
        fail(noMemory(wanted), readingError);
        return;
    }

    // The view shows the bytes themselves: a text file as they are, a binary one as
    // their hex dump, made from them as it is drawn. After a failing read it shows the
    // bytes read before it. Should the view find no memory for the text's index, it
    // stays as it was.
    const std::uint64_t got = bytes.size();
    try {
        const TBusyCursor busy;
        TPieceList pieces;
        if (!bytes.empty()) {
            auto block = TByteBlock::AdoptBytes(std::move(bytes));
            pieces.push_back(binary ? DumpPiece(std::move(block), TBaseKind::bkHex)
                                    : StoredPiece(std::move(block)));
        }
        target.SetPieces(std::move(pieces));
    } catch (const std::bad_alloc&) {
        fail(noMemory(std::max<std::uint64_t>(size, got)), readingError);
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
