// The context menu of the three views: which commands it offers when it opens, and
// the commands themselves. Each command acts on the view the menu was opened on, which
// need not be the one with the focus, and checks its own condition again when it runs,
// since the view or the clipboard may have changed while the menu was open.
#include "MainUnit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace quorvel {

namespace {

bool ClipboardHasText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    return data != nullptr && data->hasText();
}

// The Menu key and Shift+F10, the keyboard's requests for a context menu.
bool IsContextMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return key.key() == Qt::Key_Menu ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

} // namespace

// Qt's platform plugins differ here: on X11 the Menu key reaches a widget as a context
// menu event of its own, but Shift+F10 never does, and a platform without a keyboard
// (offscreen) sends none at all. On X11 the menu is open by the time the Menu key's
// press arrives, and the open menu takes the press, so a view sees these keys only when
// nothing has opened the menu yet. The view then gets the same context menu event as a
// right click on its text area, at the caret.
bool TMainForm::OpenPopupFromKeyboard(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    TTextView* view = ViewOf(watched);
    if (view == nullptr || !IsContextMenuKey(*static_cast<QKeyEvent*>(event))) {
        return false;
    }
    TMemo* memo = view->Widget();
    QWidget* area = memo->viewport();
    const QPoint caret = memo->cursorRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, caret, area->mapToGlobal(caret),
                              static_cast<QKeyEvent*>(event)->modifiers());
    QCoreApplication::sendEvent(area, &request);
    return true;
}

// Enables each command by the state of the view the menu was opened on and of the
// clipboard, at the moment the menu opens.
void TMainForm::PopupMenuPopup(QObject* /*sender*/) {
    const TTextView* view = ViewOf(popupComponent_);
    if (view == nullptr) {
        for (QAction* item :
             {PopupCut, PopupCopy, PopupPaste, PopupUndo, PopupDelete, PopupSelectall}) {
            item->setEnabled(false);
        }
        return;
    }
    const bool selected = view->HasSelection();
    PopupCut->setEnabled(selected);
    PopupCopy->setEnabled(selected);
    PopupDelete->setEnabled(selected);
    PopupPaste->setEnabled(ClipboardHasText());
    PopupUndo->setEnabled(view->CanUndo());
    PopupSelectall->setEnabled(!view->IsEmpty());
}

void TMainForm::AppUndoEdit(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && view->CanUndo()) {
        view->Undo();
    }
}

void TMainForm::AppCutToClipboard(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && view->HasSelection()) {
        view->CutToClipboard();
    }
}

void TMainForm::AppCopyToClipboard(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && view->HasSelection()) {
        view->CopyToClipboard();
    }
}

void TMainForm::AppPasteFromClipboard(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && ClipboardHasText()) {
        view->PasteFromClipboard();
    }
}

// Deletes the selection without touching the clipboard.
void TMainForm::AppDelSelection(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && view->HasSelection()) {
        view->ClearSelection();
    }
}

void TMainForm::AppSelectAll(QObject* /*sender*/) {
    TTextView* view = ViewOf(popupComponent_);
    if (view != nullptr && !view->IsEmpty()) {
        view->SelectAll();
    }
}

} // namespace quorvel
