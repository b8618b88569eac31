// The import from file: the file dialog, reading the file with its progress and the
// text test (in the engine), writing the target view and starting its conversion.
//
// The importer works for the main window through a small host: the status panel,
// pending events, the error dialog, the views and the conversion commands.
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
    THost host_;
    TFileOpener opener_;
    QString lastPicked_; // offered again by the next dialog, whatever its kind
};

} // namespace quorvel
