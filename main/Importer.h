// The import from file: the file dialog, reading the file with its progress and the
// text test (in the engine), writing the target view and starting its conversion.
//
// The importer works for the main window through a small host: the status panel,
// pending events, the error dialog, the views, the conversion commands and the watch of
// the files shown from disk.
//
// A file larger than the desktop's FromDiskAbove() is not read whole: the view's pieces
// read it from disk as they are shown (a binary file as its hex dump, a text file as its
// text), and the status says so, or that the file changed or was deleted meanwhile.
#pragma once

#include "engine/BaseKind.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFileDialog;

namespace quorvel {

class IByteSource;
class TByteEdit;
class TFileBytes;
class TTaskProgress;

class TImporter {
    Q_DECLARE_TR_FUNCTIONS(TImporter)

public:
    struct THost {
        std::function<QFileDialog&()> dialog; // the import dialog, made on first use
        std::function<void(const QString&)> setStatus;
        std::function<void()> processMessages;
        std::function<void(const QString&)> showError; // "\r" is a line break
        std::function<TByteEdit&(TBaseKind)> view;
        std::function<void(TBaseKind)> convert;
        // Starts a task with its progress in the status bar (the file's reading).
        std::function<std::unique_ptr<TTaskProgress>()> startTask;
        std::function<QString()> status; // the status panel's text
        // Watches a file shown from disk, imported into the view of a base.
        std::function<void(std::shared_ptr<const TFileBytes>, TBaseKind)> watch;
        // Tells the new states of the files watched, if any.
        std::function<void()> look;
    };
    // Opens files for reading; tests replace it to make reads fail.
    using TFileOpener = std::function<std::unique_ptr<IByteSource>(const std::string& path)>;

    explicit TImporter(THost host);

    void SetFileOpener(TFileOpener opener) { opener_ = std::move(opener); }

    // Asks for a file with the dialog, then imports it into the view of `kind`.
    void FromDialog(TBaseKind kind);
    // Imports the file at `localPath` (its name's bytes, whatever their encoding).
    void FromFile(TBaseKind kind, const QByteArray& localPath);

private:
    // The import of a file larger than memory: shown from disk.
    void FromDisk(TBaseKind kind, const QByteArray& localPath);

    THost host_;
    TFileOpener opener_;
    QString lastPicked_; // offered again by the next dialog, whatever its kind
};

} // namespace quorvel
