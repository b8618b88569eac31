/*
 * Keeps one popup menu for the views attached to it. A request from a view reaches OpenOn, which
 * records that view as the target, sets the items' enabled state and shows the menu; a chosen item
 * later runs its command on the recorded target. Both paths go through RunGuarded with the menu's
 * parent widget. The commands test their conditions again, since the enabled state was computed
 * when the menu opened.
 */
#include "main/ViewContextMenu.h"

#include "common/Failures.h"
#include "textview/ByteEdit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

bool ClipboardHasText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    // Only the presence of plain text is asked for, so a clipboard that holds just an image counts
    // as having none.
    return data != nullptr && data->hasText();
}

// The caption is translated but the object name is not, so a lookup by name works in any language.
// The menu owns the returned action.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

} // namespace

TViewContextMenu::TViewContextMenu(QWidget* owner) : QObject(owner), menu_(new QMenu(owner)) {
    menu_->setObjectName(QStringLiteral("PopupMenu"));
    undo_ = AddItem(menu_, "PopupUndo", tr("Undo"));
    separator1_ = AddSeparator(menu_, "PopupN1");
    cut_ = AddItem(menu_, "PopupCut", tr("Cut"));
    copy_ = AddItem(menu_, "PopupCopy", tr("Copy"));
    paste_ = AddItem(menu_, "PopupPaste", tr("Paste"));
    delete_ = AddItem(menu_, "PopupDelete", tr("Delete"));
    separator2_ = AddSeparator(menu_, "PopupN2");
    selectAll_ = AddItem(menu_, "PopupSelectall", tr("Select all"));
    // Spelling out std::pair in the first entry fixes the element type, and the other braces
    // convert to it. So each command must be a void member function without arguments.
    for (const auto& [item, command] : {std::pair{undo_, &TViewContextMenu::UndoEdit},
                                        {cut_, &TViewContextMenu::CutToClipboard},
                                        {copy_, &TViewContextMenu::CopyToClipboard},
                                        {paste_, &TViewContextMenu::PasteFromClipboard},
                                        {delete_, &TViewContextMenu::DeleteSelection},
                                        {selectAll_, &TViewContextMenu::SelectAll}}) {
        // `command` is captured by value because the loop variable is gone when the item is
        // triggered.
        connect(item, &QAction::triggered, this, [this, command] {
            RunGuarded(menu_->parentWidget(), [&] { (this->*command)(); });
        });
    }
}

// Attach a view once: a second connection would answer each request twice. Qt emits the signal
// only under the policy Qt::CustomContextMenu, which is not set here.
void TViewContextMenu::Attach(TByteEdit& view) {
    views_.push_back(&view);
    // The view asks for its menu on a right click, the Menu key and Shift+F10, at the
    // pointer or at the caret.
    connect(&view, &QWidget::customContextMenuRequested, this,
            [this, &view](const QPoint& pos) { OpenOn(view, pos); });
}

void TViewContextMenu::OpenOn(TByteEdit& view, const QPoint& viewportPos) {
    RunGuarded(menu_->parentWidget(), [&] {
        // The target comes first, as EnableItems reads it. It must outlast this call, because
        // popup returns at once and the command runs later.
        target_ = &view;
        EnableItems();
        menu_->popup(view.viewport()->mapToGlobal(viewportPos));
    });
}

void TViewContextMenu::EnableItems() {
    const TByteEdit* view = target_;
    if (view == nullptr) {
        for (QAction* item : {cut_, copy_, paste_, undo_, delete_, selectAll_}) {
            item->setEnabled(false);
        }
        return;
    }
    const bool selected = view->HasSelection();
    cut_->setEnabled(selected);
    copy_->setEnabled(selected);
    delete_->setEnabled(selected);
    paste_->setEnabled(ClipboardHasText());
    undo_->setEnabled(view->CanUndo());
    selectAll_->setEnabled(!view->IsEmpty());
}

void TViewContextMenu::UndoEdit() {
    if (target_ != nullptr && target_->CanUndo()) {
        target_->Undo();
    }
}

void TViewContextMenu::CutToClipboard() {
    if (target_ != nullptr && target_->HasSelection()) {
        target_->CutToClipboard();
    }
}

void TViewContextMenu::CopyToClipboard() {
    if (target_ != nullptr && target_->HasSelection()) {
        target_->CopyToClipboard();
    }
}

void TViewContextMenu::PasteFromClipboard() {
    // Another program may have replaced the clipboard's content while the menu was open.
    if (target_ != nullptr && ClipboardHasText()) {
        target_->PasteFromClipboard();
    }
}

// Deletes the selection without touching the clipboard.
void TViewContextMenu::DeleteSelection() {
    if (target_ != nullptr && target_->HasSelection()) {
        target_->ClearSelection();
    }
}

void TViewContextMenu::SelectAll() {
    if (target_ != nullptr && !target_->IsEmpty()) {
        target_->SelectAll();
    }
}

} // namespace quorvel
