// Export to file: File, Export to file, Bytes... writes the bytes that the focused
// view's text stands for (or its selection's), read by the rules of the conversion from
// its base; Dump... writes the same bytes in a shape that other tools read (a dump, a C
// array, base64 ...); Hex text..., Dec text... and Bin text... write a view's text as it
// stands.
//
// A file is written as a new file that replaces the old one only once it is complete
// (QSaveFile), so that a failure or a cancel leaves the old one as it was. A device
// (/dev/null, /dev/full) is written into instead: replacing it would replace the
// device itself, where the program may do so.
#pragma once

#include "engine/BaseKind.h"
#include "engine/ValueBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class QFileDialog;

namespace quorvel {

class TByteEdit;
class TTaskProgress;
class TValueMap;
struct TDumpShape;

namespace formats {
class TDumpWriter;
}

// A file being exported: written whole and then put in place, or not at all.
class TExportFile {
    Q_DECLARE_TR_FUNCTIONS(TExportFile)

public:
    explicit TExportFile(const QString& path) : path_(path) {}

    // Each returns false on a failure, which Reason() then tells.
    bool Open();
    bool Write(std::string_view bytes);
    // Puts the written file in place of the old one.
    bool Commit();
    QString Reason() const { return reason_; }

private:
    // Puts what was written on the disk, telling a failure.
    bool Sync(QFileDevice& out);

    QString path_;
    std::optional<QSaveFile> file_;
    std::optional<QFile> device_;
    QString reason_;
};

enum class TExportEnd {
    Written,
    Failed,    // the file could not be written: TExportOutcome::reason tells why
    Cancelled, // by the progress
    Stopped,   // bad input in the text: TExportOutcome::reading tells where
};

struct TExportOutcome {
    TExportEnd end = TExportEnd::Written;
    QString reason;
    TByteReading reading;
};

// Told how much of `total` has been written; returns false to cancel.
using TExportProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Writes the bytes of `count` values of `text`, written in `base`, from position `from`
// (the text's start, or the first digit of a value) into the file at `path`.
TExportOutcome ExportBytes(const QString& path, const TPieceText& text, TBaseKind base,
                           std::size_t from, std::size_t count, std::size_t total,
                           const TExportProgress& progress);
// The same bytes, handed through `writer`, whose text is written.
TExportOutcome ExportDump(const QString& path, const TPieceText& text, TBaseKind base,
                          std::size_t from, std::size_t count, std::size_t total,
                          formats::TDumpWriter& writer, const TExportProgress& progress);
// Writes `text` as it stands into the file at `path`.
TExportOutcome ExportText(const QString& path, const TPieceText& text,
                          const TExportProgress& progress);

// The values that an export or a copy of bytes takes: from position `from`, `count` of
// them, `total` in all.
struct TValueSpan {
    std::size_t from = 0;
    std::size_t count = 0;
    std::size_t total = 0;
};

// Those of the selection of `view`, whose text is `text`, or all of them; nothing when
// the selection holds no value.
std::optional<TValueSpan> ValuesToTake(const TByteEdit& view, const TPieceText& text,
                                       TValueMap& map);

class TExporter {
    Q_DECLARE_TR_FUNCTIONS(TExporter)

public:
    struct THost {
        std::function<QFileDialog&()> dialog; // the save dialog, made on first use
        std::function<void(const QString&)> setStatus;
        std::function<void(const QString&)> showError; // "\r" is a line break
        std::function<std::unique_ptr<TTaskProgress>()> startTask;
        std::function<void()> afterTask; // may end the command (the window was closed)
        // Tells that the text of a view of a base read from a file that changed on disk,
        // instead of the export's success; false when it did not.
        std::function<bool(const TPieceText&, TBaseKind)> reportChanged;
    };

    explicit TExporter(THost host) : host_(std::move(host)) {}

    // Bytes...: the bytes of `view` (of base `kind`), or of its selection.
    void Bytes(TByteEdit& view, TBaseKind kind, TValueMap& map);
    // Dump...: the same bytes in the shape that the save dialog's filter picks.
    void Dump(TByteEdit& view, TBaseKind kind, TValueMap& map);
    // Hex text... and the others: the text of `view` (of base `kind`).
    void Text(TByteEdit& view, TBaseKind kind);

private:
    // The file the user names in the save dialog, or nothing when cancelled.
    // `filters`: the dialog's name filters, the one chosen last selected again; none:
    // any file.
    std::optional<QString> AskForFile(const QString& title, const QStringList& filters = {});
    // Runs an export with its status texts and its progress, and shows how it ended;
    // `shape`: the bytes as a dump of that name.
    template <class Write>
    void Run(TByteEdit& view, const TPieceText& text, TBaseKind kind, const QString& path,
             bool bytes, const QString& shape, Write&& write);
    // The bytes to export, or nothing after saying why there are none.
    std::optional<TValueSpan> TakeValues(TByteEdit& view, const TPieceText& text, TValueMap& map);

    THost host_;
    QString lastNamed_;  // offered again by the next save dialog
    QString lastFilter_; // the filter chosen in it last
};

} // namespace quorvel
