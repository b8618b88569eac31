// The window's handlers of the views' context menu: entry points into its controller.
#include "main/MainUnit.h"
#include "main/ViewContextMenu.h"

namespace quorvel {

void TMainForm::PopupMenuPopup(QObject* /*sender*/) {
    contextMenu_->EnableItems();
}

void TMainForm::AppUndoEdit(QObject* /*sender*/) {
    contextMenu_->UndoEdit();
}

void TMainForm::AppCutToClipboard(QObject* /*sender*/) {
    contextMenu_->CutToClipboard();
}

void TMainForm::AppCopyToClipboard(QObject* /*sender*/) {
    contextMenu_->CopyToClipboard();
}

void TMainForm::AppPasteFromClipboard(QObject* /*sender*/) {
    contextMenu_->PasteFromClipboard();
}

void TMainForm::AppDelSelection(QObject* /*sender*/) {
    contextMenu_->DeleteSelection();
}

void TMainForm::AppSelectAll(QObject* /*sender*/) {
    contextMenu_->SelectAll();
}

} // namespace quorvel
