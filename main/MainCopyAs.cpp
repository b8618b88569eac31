// Edit, Copy as: the bytes that the focused view's text stands for (or its selection's),
// read as Export Bytes reads them, put on the clipboard in a shape that other tools read;
// and File, Export to file, Dump..., which writes them into a file.
#include "main/MainUnit.h"

#include "common/Failures.h"
#include "engine/ValueBytes.h"
#include "formats/Dump.h"
#include "main/BaseTexts.h"
#include "main/CaretStatus.h"
#include "main/DumpShapes.h"
#include "main/Exporter.h"
#include "main/TaskProgress.h"
#include "main/ViewText.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>

namespace quorvel {

void TMainForm::CreateCopyAsMenu() {
    MenuEditCopyAs = MenuEdit->addMenu(tr("Copy &as"));
    MenuEditCopyAs->setObjectName(QStringLiteral("MenuEditCopyAs"));
    const std::span<const TDumpShape> shapes = DumpShapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].item == nullptr) {
            continue;
        }
        const TDumpShape& shape = shapes[i];
        AddItem(MenuEditCopyAs, QStringLiteral("MenuEditCopyAs") + QLatin1String(shape.item),
                ShapeCaption(shape), UnlessBusy([this, &shape] { CopyAs(shape); }));
    }
}

void TMainForm::ExportDump() {
    const TBaseKind kind = caret_->Kind();
    exporter_->Dump(caret_->View(), kind, caret_->Map(kind));
}

void TMainForm::CopyAs(const TDumpShape& shape) {
    const TBaseKind kind = caret_->Kind();
    TByteEdit& view = caret_->View();
    TValueMap& map = caret_->Map(kind);
    // A copy of the piece list, which the reading goes through while the window handles
    // events.
    const TPieceText text = Snapshot(view);
    if (text.Size() == 0) {
        ShowError(tr("Nothing to copy..."));
        return;
    }
    const std::optional<TValueSpan> span = ValuesToTake(view, text, map);
    if (!span) {
        ShowError(tr("The selection holds no value to copy..."));
        return;
    }
    const QString name = tr("%1 bytes as %2").arg(BaseName(kind), ShapeName(shape));
    const QString failed = tr("Error while copying %1 bytes").arg(BaseName(kind));
    constexpr std::size_t limit = TByteEdit::kMaxClipboardText;
    const auto tooLarge = [&] {
        ShowError(
            tr("The bytes are too large for the clipboard as %1: more than %2 "
               "characters.\rSelect fewer, or write them to a file with File, Export to "
               "file, Dump...")
                .arg(ShapeName(shape), QLocale::system().toString(static_cast<qulonglong>(limit))));
        SetStatus(failed);
    };
    // What is known to be too long is not made first.
    if (LeastDumpLength(shape, span->total, limit) > limit) {
        tooLarge();
        return;
    }
    SetStatus(tr("Copying %1...").arg(name));
    const std::unique_ptr<formats::TDumpWriter> writer = shape.writer();
    std::string out;
    bool over = false;
    bool cancelled = false;
    TByteReading reading;
    {
        TTaskProgress task(this, StatusBar);
        std::uint64_t read = 0;
        auto feed = [&](std::string_view run) {
            while (!run.empty()) {
                const std::string_view part = run.substr(0, 64 << 10);
                writer->Feed(reinterpret_cast<const unsigned char*>(part.data()), part.size(), out);
                read += part.size();
                run.remove_prefix(part.size());
                if (out.size() > limit) {
                    over = true;
                    return false;
                }
                if (!task.Step(read, span->total)) {
                    cancelled = true;
                    return false;
                }
            }
            return true;
        };
        reading = ReadValueBytes(text, kind, span->from, span->count, feed);
        if (!over && !cancelled && reading.stop == TConversionStop::Completed) {
            writer->Finish(out);
            over = out.size() > limit;
        }
    }
    if (closing_) {
        throw TCommandAbandoned(); // the window was closed while it read
    }
    if (!cancelled && ReportChangedFile(text, kind)) {
        return;
    }
    if (over) {
        tooLarge();
    } else if (cancelled) {
        SetStatus(tr("Copy of %1 cancelled").arg(name));
    } else if (reading.stop != TConversionStop::Completed) {
        // As the conversion stops: the message, and the bad input selected.
        ShowError(StopText(kind, reading.stop));
        view.SetFocus();
        view.SetSelStart(reading.errorStart);
        view.SetSelLength(reading.errorLength);
        SetStatus(failed);
    } else {
        QGuiApplication::clipboard()->setText(
            QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size())));
        SetStatus(tr("Copied %1").arg(name));
    }
}

} // namespace quorvel
