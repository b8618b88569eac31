#include "ViewContextMenu.h"

#include "Failures.h"
#include "TextView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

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

TViewContextMenu::TViewContextMenu(QWidget* owner, std::function<void()> aboutToOpen)
    : QObject(owner), menu_(new QMenu(owner)), aboutToOpen_(std::move(aboutToOpen)) {
    menu_->setObjectName(QStringLiteral("PopupMenu"));
    undo_ = AddItem(menu_, "PopupUndo", tr("Undo"));
    separator1_ = AddSeparator(menu_, "PopupN1");
    cut_ = AddItem(menu_, "PopupCut", tr("Cut"));
    copy_ = AddItem(menu_, "PopupCopy", tr("Copy"));
    paste_ = AddItem(menu_, "PopupPaste", tr("Paste"));
    delete_ = AddItem(menu_, "PopupDelete", tr("Delete"));
    separator2_ = AddSeparator(menu_, "PopupN2");
    selectAll_ = AddItem(menu_, "PopupSelectall", tr("Select all"));
}

void TViewContextMenu::Attach(TTextView& view) {
    views_.push_back(&view);
    TMemo* memo = view.Widget();
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo, &QWidget::customContextMenuRequested, this,
            [this, &view](const QPoint& pos) { OpenOn(view, pos); });
    memo->installEventFilter(this); // the keyboard's ways to open the menu
}

TTextView* TViewContextMenu::ViewOfWidget(const QObject* widget) const {
    const auto found = std::find_if(views_.begin(), views_.end(),
                                    [widget](TTextView* v) { return v->Widget() == widget; });
    return found != views_.end() ? *found : nullptr;
}

void TViewContextMenu::OpenOn(TTextView& view, const QPoint& viewportPos) {
    RunGuarded(menu_->parentWidget(), [&] {
        target_ = &view;
        aboutToOpen_();
        menu_->popup(view.Widget()->viewport()->mapToGlobal(viewportPos));
    });
}

// Qt's platform plugins differ here: on X11 the Menu key reaches a widget as a context
// menu event of its own, but Shift+F10 never does, and a platform without a keyboard
// (offscreen) sends none at all. On X11 the menu is open by the time the Menu key's
// press arrives, and the open menu takes the press, so a view sees these keys only when
// nothing has opened the menu yet. The menu then opens at the caret.
bool TViewContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        TTextView* view = ViewOfWidget(watched);
        if (view != nullptr && IsContextMenuKey(*static_cast<QKeyEvent*>(event))) {
            OpenOn(*view, view->Widget()->cursorRect().center());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TViewContextMenu::EnableItems() {
    const TTextView* view = target_;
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
