// The dumps of other tools: File, Import from file, Dump... reads a file in one of the
// formats of quorvel_formats into the Hex view as the bytes it stands for, then
// converts; Edit, Paste dump... inserts the bytes of the clipboard's dump at the caret
// of the focused view, in its base. Both ask through the Read a dump window.
#include "main/MainUnit.h"

#include "BusyCursor.h"
#include "common/Desktop.h"
#include "common/Failures.h"
#include "engine/ByteDump.h"
#include "engine/ImportEngine.h"
#include "engine/TextPieces.h"
#include "main/BaseTexts.h"
#include "main/CaretStatus.h"
#include "main/DumpUnit.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>

#include <cstring>
#include <new>
#include <system_error>

namespace quorvel {

namespace {

// The name of a dump in the import's texts: "Importing Dump file...".
QString DumpKind() {
    return TMainForm::tr("Dump");
}

} // namespace

void TMainForm::CreateDumpItems() {
    MenuFileImportDump = AddItem(MenuFileImport, QStringLiteral("MenuFileImportDump"),
                                 tr("&Dump..."), [this] { ImportDump(); });
    MenuEditPasteDump =
        AddItem(MenuEdit, QStringLiteral("MenuEditPasteDump"), tr("Paste d&ump..."),
                UnlessBusy([this] { PasteDump(); }), Qt::CTRL | Qt::SHIFT | Qt::Key_V);
}

void TMainForm::ImportDump() {
    QFileDialog& dialog = ImportDialog();
    dialog.setWindowTitle(tr("Select %1 file to import").arg(DumpKind()));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilter(tr("Any file (*.*)") + QStringLiteral(" (*)"));
    if (!Desktop().ExecuteOpenDialog(dialog)) {
        return;
    }
    const QStringList picked = dialog.selectedFiles();
    if (picked.isEmpty() || picked.first().isEmpty()) {
        return;
    }
    const QString name = picked.first();
    const QString kind = DumpKind();
    const QString readingError = tr("Error while reading %1 file").arg(kind);
    const auto fail = [&](const QString& message, const QString& status) {
        ShowError(message);
        SetStatus(status);
    };
    const auto noMemory = [&] {
        return tr("There is not enough memory to import the specified %1 file: \r - %2")
            .arg(kind, name);
    };
    SetStatus(tr("Importing %1 file...").arg(kind));
    ProcessMessages();

    std::unique_ptr<IByteSource> file;
    try {
        file = OpenFileForReading(QFile::encodeName(name).toStdString());
        if (!file) {
            throw TOpenFailure(name.toStdString());
        }
    } catch (...) {
        fail(tr("Cannot access the specified file: \r - %1").arg(name),
             tr("Error while opening %1 file").arg(kind));
        return;
    }
    // Nothing changes until the format is chosen and reads the whole text, which the
    // window reads from the file in blocks: the text is never held whole.
    TBytes bytes;
    bool accepted = false;
    try {
        TDumpForm form(this, *file);
        accepted = form.exec() == QDialog::Accepted;
        if (accepted) {
            bytes = form.TakeBytes(); // moved, not copied: the bytes are held once
        }
    } catch (const std::bad_alloc&) {
        fail(noMemory(), readingError);
        return;
    } catch (const std::system_error&) {
        fail(tr("Cannot read from the specified %1 file: \r - %2").arg(kind, name), readingError);
        return;
    }
    try {
        file->Close();
    } catch (...) {
    }
    file.reset();
    if (closing_) {
        throw TCommandAbandoned();
    }
    if (!accepted) {
        SetStatus(tr("Import of %1 file cancelled").arg(kind));
        return;
    }
    // The Hex view shows the bytes as their dump, as it shows a binary file.
    try {
        const TBusyCursor busy;
        TPieceList pieces;
        if (!bytes.empty()) {
            pieces.push_back(DumpPiece(TByteBlock::AdoptBytes(std::move(bytes)), TBaseKind::bkHex));
        }
        MemoHex->SetPieces(std::move(pieces));
    } catch (const std::bad_alloc&) {
        fail(noMemory(), readingError);
        return;
    }
    SetStatus(tr("Finished importing %1 file").arg(kind));
    ConvertFromHex();
}

// The bytes go in as one edit, each a value of the view's base, single spaces between
// them, and a space on each side where a value would otherwise run into its neighbour.
void TMainForm::PasteDump() {
    const TBaseKind kind = caret_->Kind();
    TByteEdit& view = caret_->View();
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isEmpty()) {
        SetStatus(tr("The clipboard holds no dump"));
        return;
    }
    if (static_cast<std::size_t>(clip.size()) > TByteEdit::kMaxClipboardText) {
        ShowError(tr("The clipboard's text is too large to read as a dump: %1 characters, of "
                     "at most %2.\rWrite it to a file and use File, Import from file, Dump.")
                      .arg(QLocale::system().toString(static_cast<qulonglong>(clip.size())),
                           QLocale::system().toString(
                               static_cast<qulonglong>(TByteEdit::kMaxClipboardText))));
        return;
    }
    TBytes bytes;
    {
        const std::string text = clip.toStdString();
        TDumpForm form(this, text);
        if (form.exec() != QDialog::Accepted) {
            SetStatus(tr("Paste dump cancelled"));
            return;
        }
        bytes = form.TakeBytes();
    }
    if (bytes.empty()) {
        SetStatus(tr("The dump holds no bytes"));
        return;
    }
    TByteDump dump(kind, 0);
    // The text put into the view is bounded as the clipboard's is.
    if (dump.MaxOutput(bytes.size()) > TByteEdit::kMaxClipboardText) {
        ShowError(tr("The dump's %1 make too long a text for the %2 view to paste: import it "
                     "with File, Import from file, Dump.")
                      .arg(ByteCount(bytes.size()), BaseName(kind)));
        return;
    }
    std::string values(dump.MaxOutput(bytes.size()) + 2, ' ');
    const std::size_t written = dump.Feed(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          bytes.size(), values.data() + 1);
    const std::size_t at = view.SelStart();
    const std::size_t end = at + view.SelLength();
    const TTextDocument& doc = view.Document();
    const auto apart = [&doc](std::size_t pos) {
        const char32_t c = doc.CharAt(pos);
        return c >= 0x80 || !TByteEdit::IsSpaceOrBreak(static_cast<char>(c));
    };
    const bool before = at > 0 && apart(at - 1);
    const bool after = end < doc.Size() && apart(end);
    const QString inserted = QString::fromLatin1(values.data() + (before ? 0 : 1),
                                                 static_cast<qsizetype>(written + before + after));
    view.SetFocus();
    if (view.ReplaceRange(at, end - at, inserted)) {
        SetStatus(tr("Pasted %1 from the dump").arg(ByteCount(bytes.size())));
    }
}

} // namespace quorvel
