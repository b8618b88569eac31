#include "MainUnit.h"

namespace quorvel {

void TMainForm::PopupMenuPopup(QObject* /*sender*/) {}
void TMainForm::AppUndoEdit(QObject* /*sender*/) {}
void TMainForm::AppCutToClipboard(QObject* /*sender*/) {}
void TMainForm::AppCopyToClipboard(QObject* /*sender*/) {}
void TMainForm::AppPasteFromClipboard(QObject* /*sender*/) {}
void TMainForm::AppDelSelection(QObject* /*sender*/) {}
void TMainForm::AppSelectAll(QObject* /*sender*/) {}

} // namespace quorvel
