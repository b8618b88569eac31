/*
 * Writes a view's content to a file the user picks: the bytes its values stand for, those bytes as
 * a dump in another tool's format, or the text as it stands. Each command takes a snapshot of the
 * text, asks for the path and hands a writing function to Run, which shows the progress and
 * reports the outcome. Underneath, one helper opens the destination, gives the reader a sink that
 * writes and tells the progress, and commits once the reading has completed without a failure or a
 * cancel. An ordinary file is thus replaced at the commit or left as it was, while a character
 * device receives the bytes as they come.
 */
#include "main/Exporter.h"

#include "common/Desktop.h"
#include "engine/ValueMap.h"
#include "formats/Dump.h"
#include "main/BaseTexts.h"
#include "main/DumpShapes.h"
#include "main/TaskProgress.h"
#include "main/ViewText.h"
#include "textview/ByteEdit.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

// ---- The file -------------------------------------------------------------------------------

bool TExportFile::Open() {
    // An existing path that is neither a regular file nor a directory must be a character device,
    // such as /dev/null, and is written in place. Anything else, a new path included, goes to
    // `file_`; a directory goes there too, so that its open fails with the system's own reason.
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        struct stat status {};
        const QByteArray local = QFile::encodeName(path_);
        if (::stat(local.constData(), &status) != 0 || !S_ISCHR(status.st_mode)) {
            // A named pipe would hold the program until something reads it.
            reason_ = tr("It is neither a file nor a device.");
            return false;
        }
        // A device cannot be replaced by a finished temporary file, so it is opened directly: what
        // has been written to it stays written even if the export then fails or is cancelled.
        device_.emplace(path_);
        if (!device_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            reason_ = device_->errorString();
            return false;
        }
        return true;
    }
    // The bytes collect beside the target until commit(). Unbuffered, each write goes straight to
    // the system, so a full disk shows in Write and no bytes wait in Qt when Sync runs.
    file_.emplace(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason_ = file_->errorString();
        return false;
    }
    return true;
}

bool TExportFile::Write(std::string_view bytes) {
    // Open has filled exactly one of the two, so without `file_` the device is there; calling this
    // before a successful Open would dereference an empty one.
    QFileDevice& out = file_ ? static_cast<QFileDevice&>(*file_) : *device_;
    // A write that meets the end of the room (a full disk, a quota, the file size limit)
    // writes what fits and says nothing; the write of the rest then fails with the reason.
    while (!bytes.empty()) {
        const qint64 wrote = out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Zero counts as a failure too: nothing would be removed from `bytes`, and the loop would
        // not end.
        if (wrote <= 0) {
            reason_ = out.errorString();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool TExportFile::Sync(QFileDevice& out) {
    // QSaveFile syncs before it puts the file in place, but does not say when that fails;
    // a file system that writes back later (a network one, a quota) tells its failure
    // here. A device that cannot be synced has nothing to sync.
    if (::fsync(out.handle()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        reason_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool TExportFile::Commit() {
    if (device_) {
        // The result is kept until the device is closed, so that it is closed on both ways out,
        // and a failed sync keeps its own reason instead of one from the closing.
        const bool synced = Sync(*device_);
        device_->close();
        if (!synced) {
            return false;
        }
        if (device_->error() != QFileDevice::NoError) {
            reason_ = device_->errorString();
            return false;
        }
        return true;
    }
    // The sync comes before the commit: when it fails, the old file at the path has not been
    // replaced yet, and the new bytes are dropped with `file_`.
    if (!Sync(*file_)) {
        return false;
    }
    if (!file_->commit()) {
        reason_ = file_->errorString();
        return false;
    }
    return true;
}

// ---- Writing --------------------------------------------------------------------------------

namespace {

// Writes what `produce` hands its sink into `path`, counting it against `total`.
template <class Produce>
TExportOutcome Export(const QString& path, std::uint64_t total, const TExportProgress& progress,
                      Produce&& produce) {
    TExportOutcome outcome;
    TExportFile file(path);
    if (!file.Open()) {
        outcome.end = TExportEnd::Failed;
        outcome.reason = file.Reason();
        return outcome;
    }
    std::uint64_t done = 0;
    // The sink answers a plain false both for a write that failed and for a cancel; these two
    // flags tell them apart once `produce` has returned.
    bool failed = false;
    bool cancelled = false;
    auto write = [&](std::string_view run) {
        if (run.empty()) {
            // Nothing to write yet: the progress alone is told.
            if (progress && !progress(done, total)) {
                cancelled = true;
                return false;
            }
            return true;
        }
        // Long runs of stored text go out in parts, so that the progress is told often.
        while (!run.empty()) {
            // The last part is whatever remains: a run two and a half times kByteRun long goes out
            // as two full parts and a half one, with the progress told three times.
            const std::string_view part = run.substr(0, kByteRun);
            if (!file.Write(part)) {
                failed = true;
                return false;
            }
            done += part.size();
            // Asked after the part is written, so a cancel on the very last part still counts, and
            // the file is not committed although all its bytes were out.
            if (progress && !progress(done, total)) {
                cancelled = true;
                return false;
            }
            run.remove_prefix(part.size());
        }
        return true;
    };
    outcome.reading = produce(TSpanSink(write));
    // The order of the tests matters: Commit runs after neither a failed write, nor a cancel, nor
    // a reading that stopped at bad input. A Commit that fails ends as Failed, like a write.
    if (failed ||
        (!cancelled && outcome.reading.stop == TConversionStop::Completed && !file.Commit())) {
        outcome.end = TExportEnd::Failed;
        outcome.reason = file.Reason();
    } else if (cancelled) {
        outcome.end = TExportEnd::Cancelled;
    } else if (outcome.reading.stop != TConversionStop::Completed) {
        outcome.end = TExportEnd::Stopped;
    }
    return outcome; // a file not committed is dropped with `file`
}

} // namespace

// `from` is a position in the text but `count` is a number of values, which may be the largest
// size_t to mean up to the end; hence the separate `total` for the progress.
TExportOutcome ExportBytes(const QString& path, const TPieceText& text, TBaseKind base,
                           std::size_t from, std::size_t count, std::size_t total,
                           const TExportProgress& progress) {
    return Export(path, total, progress,
                  [&](TSpanSink sink) { return ReadValueBytes(text, base, from, count, sink); });
}

TExportOutcome ExportDump(const QString& path, const TPieceText& text, TBaseKind base,
                          std::size_t from, std::size_t count, std::size_t total,
                          formats::TDumpWriter& writer, const TExportProgress& progress) {
    // The progress counts the bytes read, not the characters written.
    std::uint64_t read = 0;
    // The two arguments that Export passes, characters written and the total, are ignored in
    // favour of `read`. The wrapper is never empty, so a missing `progress` has to be answered
    // here, with true to go on.
    const TExportProgress byBytes = [&](std::uint64_t, std::uint64_t) {
        return !progress || progress(read, total);
    };
    return Export(path, total, byBytes, [&](TSpanSink sink) {
        std::string out;
        // Remembers that the sink refused, so that the writer's closing text is not made and sent
        // after a cancel or a failed write.
        bool stopped = false;
        auto feed = [&](std::string_view run) {
            // In parts, so that the text waiting to be written stays short.
            while (!run.empty()) {
                // A run of 150,000 bytes is fed as 65,536, 65,536 and 18,928 bytes.
                const std::string_view part = run.substr(0, 64 << 10);
                writer.Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size(), out);
                read += part.size();
                run.remove_prefix(part.size());
                // A shape that writes little (hexdump's repeated lines) still tells the
                // progress as it reads.
                stopped =
                    !sink(out.size() >= kByteRun ? std::string_view(out) : std::string_view());
                // The same test as for the sink above: the text is dropped only if it was handed
                // over. Shorter text stays in `out` and goes out with later parts, or after
                // Finish.
                if (out.size() >= kByteRun) {
                    out.clear();
                }
                if (stopped) {
                    return false;
                }
            }
            return true;
        };
        TByteReading reading = ReadValueBytes(text, base, from, count, feed);
        if (!stopped && reading.stop == TConversionStop::Completed) {
            // Finish adds what the writer still holds back, and this last sink call also takes the
            // text that stayed below kByteRun. After a reading stopped by bad input neither
            // happens, as the file will not be committed.
            writer.Finish(out);
            reading.stoppedBySink = !sink(out);
        }
        return reading;
    });
}

TExportOutcome ExportText(const QString& path, const TPieceText& text,
                          const TExportProgress& progress) {
    return Export(path, text.Size(), progress, [&](TSpanSink sink) {
        // No conversion takes place: the stored spans go to the sink as they are, so the progress
        // counts characters of the text against its size.
        TByteReading reading;
        reading.stoppedBySink = !text.ForEachSpan(0, text.Size(), sink);
        return reading;
    });
}

// ---- The commands ---------------------------------------------------------------------------

namespace {

QString ExportTitle(TBaseKind kind, bool bytes) {
    return bytes ? TExporter::tr("Export %1 bytes to file").arg(BaseName(kind))
                 : TExporter::tr("Export %1 text to file").arg(BaseName(kind));
}

} // namespace

// Without a selection the span is the whole text: from 0, with a count that no text reaches and
// the real number of values in `total`. No result means that there is a selection but no value in
// it.
std::optional<TValueSpan> ValuesToTake(const TByteEdit& view, const TPieceText& text,
                                       TValueMap& map) {
    TValueSpan span{0, std::numeric_limits<std::size_t>::max(), 0};
    if (!view.HasSelection()) {
        span.total = map.Count(text);
        return span;
    }
    const std::size_t start = view.SelStart();
    const auto values = map.ValuesAt(text, start, start + view.SelLength());
    if (!values) {
        return std::nullopt;
    }
    // The reading starts where the map places the first value, not at the selection's own start.
    span.from = map.StartOf(text, values->first);
    // Both ends are included: values 10 to 12 make 12 - 10 + 1 = 3.
    span.count = values->second - values->first + 1;
    span.total = span.count;
    return span;
}

// Returns the path chosen, or nothing if the dialog is cancelled or names no file. The host's
// dialog is set up afresh on each call, since exports with and without filters share it. The path
// and filter are remembered only after a choice is accepted.
std::optional<QString> TExporter::AskForFile(const QString& title, const QStringList& filters) {
    QFileDialog& dialog = host_.dialog();
    dialog.setWindowTitle(title);
    // With no filters given, the pattern "(*)" that does the matching is hidden, leaving the
    // caption "Any file (*.*)"; the dump filters keep their patterns visible.
    dialog.setOption(QFileDialog::HideNameFilterDetails, filters.isEmpty());
    if (filters.isEmpty()) {
        dialog.setNameFilter(tr("Any file (*.*)") + QStringLiteral(" (*)"));
    } else {
        dialog.setNameFilters(filters);
        // On the first dump there is no remembered filter, and the dialog keeps its own choice.
        if (filters.contains(lastFilter_)) {
            dialog.selectNameFilter(lastFilter_);
        }
    }
    if (!lastNamed_.isEmpty()) {
        dialog.selectFile(lastNamed_);
    }
    if (!Desktop().ExecuteSaveDialog(dialog)) {
        return std::nullopt;
    }
    const QStringList named = dialog.selectedFiles();
    if (named.isEmpty() || named.first().isEmpty()) {
        return std::nullopt;
    }
    lastNamed_ = named.first();
    // A bytes or text export leaves the remembered filter alone, so the next dump still offers the
    // shape used last.
    if (!filters.isEmpty()) {
        lastFilter_ = dialog.selectedNameFilter();
    }
    return lastNamed_;
}

// Runs `write` under a progress task and tells the user how it ended. `write` is called before
// this returns, so the callers' lambdas may hold references to their locals. An empty `shape`
// means that the export is not a dump; a dump comes with `bytes` true as well.
template <class Write>
void TExporter::Run(TByteEdit& view, const TPieceText& text, TBaseKind kind, const QString& path,
                    bool bytes, const QString& shape, Write&& write) {
    const QString name =
        shape.isEmpty() ? BaseName(kind) : tr("%1 bytes as %2").arg(BaseName(kind), shape);
    const bool dump = !shape.isEmpty();
    host_.setStatus(dump    ? tr("Exporting %1...").arg(name)
                    : bytes ? tr("Exporting %1 bytes...").arg(name)
                            : tr("Exporting %1 text...").arg(name));
    const QString failed = bytes ? tr("Error while exporting %1 bytes").arg(BaseName(kind))
                                 : tr("Error while exporting %1 text").arg(name);
    TExportOutcome outcome;
    {
        // The inner scope ends the task before afterTask and before any error dialog. Step's
        // answer goes back to the sink, where false cancels the export.
        const std::unique_ptr<TTaskProgress> task = host_.startTask();
        outcome = write(
            [&task](std::uint64_t done, std::uint64_t total) { return task->Step(done, total); });
    }
    host_.afterTask();
    // If the host reports a change, that report takes the place of the outcome's messages, even
    // for a file already written. A cancelled export skips the question.
    if (outcome.end != TExportEnd::Cancelled && host_.reportChanged(text, kind)) {
        return;
    }
    switch (outcome.end) {
    case TExportEnd::Written:
        host_.setStatus(dump    ? tr("Finished exporting %1").arg(name)
                        : bytes ? tr("Finished exporting %1 bytes").arg(name)
                                : tr("Finished exporting %1 text").arg(name));
        break;
    case TExportEnd::Failed:
        host_.showError(
            tr("Cannot write the specified file: \r - %1\r%2").arg(path, outcome.reason));
        host_.setStatus(failed);
        break;
    case TExportEnd::Cancelled:
        host_.setStatus(dump    ? tr("Export of %1 cancelled").arg(name)
                        : bytes ? tr("Export of %1 bytes cancelled").arg(name)
                                : tr("Export of %1 text cancelled").arg(name));
        break;
    case TExportEnd::Stopped:
        // As the conversion stops: the message, and the bad input selected.
        host_.showError(StopText(kind, outcome.reading.stop));
        // The error's position and length are those in the snapshot that was read, and are applied
        // to the view as they are.
        view.SetFocus();
        view.SetSelStart(outcome.reading.errorStart);
        view.SetSelLength(outcome.reading.errorLength);
        host_.setStatus(failed);
        break;
    }
}

// Shows the error itself when there is nothing to take, so callers just return on an empty result.
// An empty text is told apart from a selection without values.
std::optional<TValueSpan> TExporter::TakeValues(TByteEdit& view, const TPieceText& text,
                                                TValueMap& map) {
    if (text.Size() == 0) {
        host_.showError(tr("Nothing to export..."));
        return std::nullopt;
    }
    const std::optional<TValueSpan> span = ValuesToTake(view, text, map);
    if (!span) {
        host_.showError(tr("The selection holds no value to export..."));
    }
    return span;
}

void TExporter::Bytes(TByteEdit& view, TBaseKind kind, TValueMap& map) {
    // A copy of the piece list: the text stays as it is while the export runs.
    const TPieceText text = Snapshot(view);
    // Settled before the file dialog, so that the user is not asked for a name when there is
    // nothing to export.
    const std::optional<TValueSpan> span = TakeValues(view, text, map);
    if (!span) {
        return;
    }
    const std::optional<QString> path = AskForFile(ExportTitle(kind, true));
    if (!path) {
        return;
    }
    Run(view, text, kind, *path, true, {}, [&](const TExportProgress& progress) {
        return ExportBytes(*path, text, kind, span->from, span->count, span->total, progress);
    });
}

void TExporter::Dump(TByteEdit& view, TBaseKind kind, TValueMap& map) {
    const TPieceText text = Snapshot(view);
    const std::optional<TValueSpan> span = TakeValues(view, text, map);
    if (!span) {
        return;
    }
    QStringList filters;
    // The filters keep the order of DumpShapes, because the position of the chosen one selects the
    // shape below.
    for (const TDumpShape& shape : DumpShapes()) {
        filters << ShapeFilter(shape);
    }
    const std::optional<QString> path =
        AskForFile(tr("Export %1 bytes as a dump to file").arg(BaseName(kind)), filters);
    if (!path) {
        return;
    }
    // AskForFile has just stored the chosen filter. The Base64 one is at index 5, which is the
    // Base64 shape; a filter not in the list gives -1, raised to 0, which is xxd.
    const qsizetype chosen = std::max<qsizetype>(filters.indexOf(lastFilter_), 0);
    const TDumpShape& shape = DumpShapes()[static_cast<std::size_t>(chosen)];
    // Made anew for each export, as a writer carries state from one Feed to the next until Finish.
    const std::unique_ptr<formats::TDumpWriter> writer = shape.writer();
    Run(view, text, kind, *path, true, ShapeName(shape), [&](const TExportProgress& progress) {
        return ExportDump(*path, text, kind, span->from, span->count, span->total, *writer,
                          progress);
    });
}

// Takes the whole text whatever is selected, and has no check for an empty one: that gives an
// empty file.
void TExporter::Text(TByteEdit& view, TBaseKind kind) {
    const TPieceText text = Snapshot(view);
    const std::optional<QString> path = AskForFile(ExportTitle(kind, false));
    if (!path) {
        return;
    }
    Run(view, text, kind, *path, false, {},
        [&](const TExportProgress& progress) { return ExportText(*path, text, progress); });
}

} // namespace quorvel
