// The import from file: File, Import from file..., Hex / Dec / Bin, and files dropped
// on a view. The reading itself is in ImportEngine; this side shows the dialog, keeps
// the status panel, shows the reading's progress, writes the target view once and
// starts the conversion.
#include "main/Importer.h"

#include "BusyCursor.h"
#include "common/Desktop.h"
#include "engine/FileBytes.h"
#include "engine/ImportEngine.h"
#include "engine/TextPieces.h"
#include "main/BaseTexts.h"
#include "main/FileWatch.h"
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

    // A file larger than memory is read from disk as it is shown.
    if (size > Desktop().FromDiskAbove()) {
        file->Close();
        FromDisk(kind, localPath);
        return;
    }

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

void TImporter::FromDisk(TBaseKind kind, const QByteArray& localPath) {
    const QString kindName = BaseName(kind);
    TByteEdit& target = host_.view(kind);
    const QString readingError = tr("Error while reading %1 file").arg(kindName);
    const auto fail = [&](const QString& message, const QString& status) {
        host_.showError(message);
        host_.setStatus(status);
    };
    const auto cannotRead = [&] {
        fail(tr("Cannot read from the specified %1 file: \r - %2").arg(kindName, Name(localPath)),
             readingError);
    };
    std::shared_ptr<TFileBytes> file;
    try {
        file = TFileBytes::Open(localPath.toStdString());
    } catch (...) {
        fail(tr("Cannot access the specified file: \r - %1").arg(Name(localPath)),
             tr("Error while opening %1 file").arg(kindName));
        return;
    }
    const std::uint64_t size = file->Size();

    // The text test: a look at the first block, where most binary files show what they
    // are; then, for what looks like text, one streaming pass over the rest of the file
    // with its progress, which stops at the first byte that is not text.
    const std::size_t firstBlock =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kImportBlockSize));
    std::string first(firstBlock, '\0');
    if (!file->Read(0, firstBlock, reinterpret_cast<unsigned char*>(first.data()))) {
        cannotRead();
        return;
    }
    bool binary = HoldsNonTextByte(first);
    auto block = TByteBlock::OverFile(file);
    const auto noMemory = [&] {
        fail(tr("There is not enough memory to import the specified %1 file of %2: \r - %3")
                 .arg(kindName, SizeText(size), Name(localPath)),
             readingError);
    };
    if (!binary) {
        // Then its line breaks are listed, in a second pass, for the view's lines. Both
        // passes share one progress: each counts for half.
        bool cancelled = false;
        bool read = true;
        {
            const std::unique_ptr<TTaskProgress> task = host_.startTask();
            const auto step = [&](std::uint64_t done) {
                cancelled = !task->Step(done, 2 * size);
                return !cancelled;
            };
            std::uint64_t done = firstBlock;
            if (size > firstBlock) {
                read = file->Stream(firstBlock, size - firstBlock,
                                    [&](const unsigned char* run, std::size_t count) {
                                        if (HoldsNonTextByte(std::string_view(
                                                reinterpret_cast<const char*>(run), count))) {
                                            binary = true;
                                            return false;
                                        }
                                        done += count;
                                        return step(done);
                                    });
            }
            if (read && !binary) {
                try {
                    block->ListFileLines(
                        [&](std::uint64_t listed, std::uint64_t) { return step(size + listed); });
                } catch (const std::bad_alloc&) {
                    noMemory();
                    return;
                }
                read = file->State() != TFileBytes::TState::Changed;
            }
        }
        if (cancelled) {
            host_.setStatus(tr("Import of %1 file cancelled").arg(kindName));
            return;
        }
        if (!read && !binary) {
            cannotRead();
            return;
        }
    }
    if (binary && kind != TBaseKind::bkHex) {
        fail(tr("The given file is not ASCII but binary.\rTry to open it as hexadecimal."),
             readingError);
        return;
    }

    // The view's one piece reads the file as it is shown; the conversion hands the other
    // two views dumps of the same file, or converts the text as it is read.
    try {
        const TBusyCursor busy;
        TPieceList pieces;
        pieces.push_back(binary ? DumpPiece(std::move(block), TBaseKind::bkHex)
                                : StoredPiece(std::move(block)));
        target.SetPieces(std::move(pieces));
    } catch (const std::bad_alloc&) {
        noMemory();
        return;
    }
    host_.watch(file, kind);
    host_.setStatus(tr("Finished importing %1 file").arg(kindName));
    host_.convert(kind);
    // Once the conversion has finished, the status says where the bytes come from; a file
    // changed or deleted meanwhile is told of last, so that no closing text hides it.
    const TFileBytes::TState state = file->Check();
    host_.look();
    if (state == TFileBytes::TState::Unchanged) {
        if (host_.status() == FinishedStatus(kind)) {
            host_.setStatus(
                tr("Showing the %1 file from disk: it is larger than memory").arg(kindName));
        }
        return;
    }
    const QString notice = state == TFileBytes::TState::Changed ? TFileWatch::ChangedText(kind)
                                                                : TFileWatch::DeletedText(kind);
    if (host_.status() != notice) {
        host_.setStatus(notice);
    }
}

} // namespace quorvel
