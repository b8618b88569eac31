// The window's Edit menu (Go to offset, Find, Find next, Find previous), the export
// submenu of the File menu, and the zoom of the views. Each acts on the focused view,
// or on the view that had the focus last while a menu or a dialog has it.
#include "main/MainUnit.h"

#include "common/Desktop.h"
#include "common/Failures.h"
#include "engine/ValueBytes.h"
#include "main/BaseTexts.h"
#include "main/CaretStatus.h"
#include "main/DumpShapes.h"
#include "main/Exporter.h"
#include "main/FileIcons.h"
#include "main/GotoUnit.h"
#include "main/TaskProgress.h"
#include "main/ViewText.h"
#include "main/ViewZoom.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>

#include <utility>

namespace quorvel {

// ---- Menus and keys -------------------------------------------------------------------------

// The keys are Ctrl+Shift and a letter: with Ctrl alone, E ends the line and D deletes
// in text fields on X11.
void TMainForm::CreateExportMenu() {
    MenuFileExport = MenuFile->addMenu(tr("&Export to file"));
    MenuFileExport->setObjectName(QStringLiteral("MenuFileExport"));
    const auto add = [this](const char* name, const QString& caption, QKeySequence keys,
                            std::function<void()> command) {
        return AddItem(MenuFileExport, QLatin1String(name), caption, UnlessBusy(std::move(command)),
                       keys);
    };
    MenuFileExportBytes = add("MenuFileExportBytes", tr("&Bytes..."),
                              Qt::CTRL | Qt::SHIFT | Qt::Key_E, [this] { ExportBytes(); });
    MenuFileExportDump = add("MenuFileExportDump", tr("D&ump..."), {}, [this] { ExportDump(); });
    MenuFileExportHex =
        add("MenuFileExportHex", tr("&Hex text..."), Qt::CTRL | Qt::SHIFT | Qt::Key_H,
            [this] { exporter_->Text(ViewOf(TBaseKind::bkHex), TBaseKind::bkHex); });
    MenuFileExportDec =
        add("MenuFileExportDec", tr("&Dec text..."), Qt::CTRL | Qt::SHIFT | Qt::Key_D,
            [this] { exporter_->Text(ViewOf(TBaseKind::bkDec), TBaseKind::bkDec); });
    MenuFileExportBin =
        add("MenuFileExportBin", tr("B&in text..."), Qt::CTRL | Qt::SHIFT | Qt::Key_B,
            [this] { exporter_->Text(ViewOf(TBaseKind::bkBin), TBaseKind::bkBin); });
}

void TMainForm::CreateEditMenu() {
    MenuEdit = menuBar()->addMenu(tr("&Edit"));
    MenuEdit->setObjectName(QStringLiteral("MenuEdit"));
    const auto add = [this](const char* name, const QString& caption, QKeySequence keys,
                            std::function<void()> command) {
        return AddItem(MenuEdit, QLatin1String(name), caption, UnlessBusy(std::move(command)),
                       keys);
    };
    MenuEditGoto =
        add("MenuEditGoto", tr("&Go to offset..."), Qt::CTRL | Qt::Key_G, [this] { GotoOffset(); });
    MenuEditFind =
        add("MenuEditFind", tr("&Find..."), Qt::CTRL | Qt::Key_F, [this] { FindPattern(); });
    MenuEditFindNext =
        add("MenuEditFindNext", tr("Find &next"), Qt::Key_F3, [this] { FindAgain(true); });
    MenuEditFindPrevious = add("MenuEditFindPrevious", tr("Find &previous"), Qt::SHIFT | Qt::Key_F3,
                               [this] { FindAgain(false); });
}

// The zoom has keys but no menu item: actions of the window itself.
void TMainForm::CreateZoom() {
    zoom_ = new TViewZoom(this, {MemoHex, MemoDec, MemoBin});
    const auto add = [this](const char* name, const QString& text, QList<QKeySequence> keys,
                            void (TViewZoom::*command)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        addAction(action);
        Bind(action, [zoom = zoom_, command] { (zoom->*command)(); });
        return action;
    };
    // Ctrl+= is Ctrl+Plus without Shift on keyboards that have both on one key.
    ActZoomIn = add("ActZoomIn", tr("Zoom in"),
                    {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal,
                     Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus},
                    &TViewZoom::ZoomIn);
    ActZoomOut =
        add("ActZoomOut", tr("Zoom out"),
            {Qt::CTRL | Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus},
            &TViewZoom::ZoomOut);
    ActZoomReset = add("ActZoomReset", tr("Reset zoom"),
                       {Qt::CTRL | Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0},
                       &TViewZoom::Reset);
}

QFileDialog& TMainForm::ExportDialog() {
    if (SaveDialog == nullptr) {
        SaveDialog =
            NewFileDialog(this, QStringLiteral("SaveDialog"), QFileDialog::AcceptSave).release();
    }
    return *SaveDialog;
}

std::function<void()> TMainForm::UnlessBusy(std::function<void()> command) {
    return [this, command = std::move(command)] {
        // A conversion that runs disables the window's controls while it handles events.
        if (busy_ || !centralWidget()->isEnabled()) {
            return;
        }
        busy_ = true;
        const auto done = qScopeGuard([this] { busy_ = false; });
        command();
    };
}

// ---- Commands -------------------------------------------------------------------------------

void TMainForm::ExportBytes() {
    const TBaseKind kind = caret_->Kind();
    exporter_->Bytes(caret_->View(), kind, caret_->Map(kind));
}

// Asks for an offset and puts the caret at the start of that value; the link shows it
// in the other views.
void TMainForm::GotoOffset() {
    const TBaseKind kind = caret_->Kind();
    TByteEdit& view = caret_->View();
    TValueMap& map = caret_->Map(kind);
    std::size_t target = 0;
    const bool accepted = goto_.Ask(this, [&](const QString& typed) -> QString {
        const std::optional<TOffset> offset = ParseOffset(typed);
        if (!offset) {
            return tr("Not an offset: %1\rWrite it in decimal (1234), in hexadecimal after 0x "
                      "(0x4D2), or counted back from the end after a minus (-1 is the last "
                      "byte).")
                .arg(typed.trimmed());
        }
        const std::size_t count = map.Count(TextOf(view));
        if (offset->fromEnd && offset->value > count) {
            return tr("Offset %1 lies before the start: the %2 view holds %3.")
                .arg(typed.trimmed(), BaseName(kind), ByteCount(count));
        }
        if (offset->fromEnd ? offset->value == 0 : offset->value >= count) {
            return tr("Offset %1 lies past the end: the %2 view holds %3.")
                .arg(typed.trimmed(), BaseName(kind), ByteCount(count));
        }
        target = offset->fromEnd ? count - offset->value : offset->value;
        return {};
    });
    if (!accepted) {
        return;
    }
    view.SetFocus();
    view.SetSelStart(map.StartOf(TextOf(view), target));
    view.SetSelLength(0);
    // Written as the caret field writes an offset.
    SetStatus(
        tr("Went to offset %1 (0x%2)").arg(Grouped(target), QString::number(target, 16).toUpper()));
}

// Asks for what to find, then finds it.
void TMainForm::FindPattern() {
    bool forward = true;
    if (find_.Ask(this, caret_->Kind(), forward)) {
        FindAgain(forward);
    }
}

// Finds the pattern again from the caret or the selection, forward or backward; a
// match is selected, and the link lights it in the other views.
void TMainForm::FindAgain(bool forward) {
    const std::string& pattern = find_.Bytes();
    if (pattern.empty()) {
        FindPattern();
        return;
    }
    const TBaseKind kind = caret_->Kind();
    TByteEdit& view = caret_->View();
    TValueMap& map = caret_->Map(kind);
    // A copy of the piece list, which the search reads while the window handles events.
    const TPieceText text = Snapshot(view);
    const std::size_t start = view.SelStart();
    const auto selected =
        view.HasSelection() ? map.ValuesAt(text, start, start + view.SelLength()) : std::nullopt;
    std::size_t from = 0;
    if (selected) {
        // From the value after the selection's first, or before it.
        from = forward ? selected->first + 1 : selected->first;
    } else {
        // From the value the caret stands in, or the next one.
        const TValueState state = map.StateBefore(text, start);
        from = state.digits > 0 ? state.started - 1 : state.started;
    }
    TFindResult result;
    {
        TTaskProgress task(this, StatusBar);
        result = FindBytes(
            map, text, pattern, from, forward,
            [&task](std::size_t done, std::size_t total) { return task.Step(done, total); });
    }
    if (closing_) {
        throw TCommandAbandoned(); // the window was closed while it searched
    }
    if (result.outcome != TFindOutcome::Cancelled && ReportChangedFile(text, kind)) {
        return;
    }
    switch (result.outcome) {
    case TFindOutcome::Found: {
        const auto [begin, end] =
            map.CharsOf(text, result.value, result.value + pattern.size() - 1);
        view.SetFocus();
        view.SetSelStart(begin);
        view.SetSelLength(end - begin);
        const QString offset = Grouped(result.value);
        if (!result.wrapped) {
            SetStatus(tr("Found at offset %1").arg(offset));
        } else if (forward) {
            SetStatus(tr("Found at offset %1, going on from the start").arg(offset));
        } else {
            SetStatus(tr("Found at offset %1, going on from the end").arg(offset));
        }
        break;
    }
    case TFindOutcome::NotFound:
        SetStatus(tr("Not found"));
        break;
    case TFindOutcome::Stopped:
        // As the conversion stops: the message, and the bad input selected.
        ShowError(StopText(kind, result.stop));
        view.SetFocus();
        view.SetSelStart(result.errorStart);
        view.SetSelLength(result.errorLength);
        SetStatus(tr("Find stopped at bad input"));
        break;
    case TFindOutcome::Cancelled:
        SetStatus(tr("Find cancelled"));
        break;
    }
}

} // namespace quorvel
