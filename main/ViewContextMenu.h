// The context menu of the three views: Undo, Cut, Copy, Paste, Delete and Select all.
//
// The controller owns the menu and its items, opens it on the view where it was asked
// for (right click, the Menu key or Shift+F10), enables each item by the state of that
// view and of the clipboard, and carries out the commands on that view, which need not
// be the one with the focus: each item is connected to its command.
#pragma once

#include <QObject>

#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace quorvel {

class TByteEdit;

class TViewContextMenu : public QObject {
    Q_OBJECT
public:
    // The menu is a child of `owner`, which reports the failures of its commands.
    explicit TViewContextMenu(QWidget* owner);

    QMenu* Menu() const { return menu_; }
    QAction* UndoItem() const { return undo_; }
    QAction* FirstSeparator() const { return separator1_; }
    QAction* CutItem() const { return cut_; }
    QAction* CopyItem() const { return copy_; }
    QAction* PasteItem() const { return paste_; }
    QAction* DeleteItem() const { return delete_; }
    QAction* SecondSeparator() const { return separator2_; }
    QAction* SelectAllItem() const { return selectAll_; }

    // Offers the menu on `view`.
    void Attach(TByteEdit& view);
    // The view the menu was last opened on, or nullptr.
    TByteEdit* Target() const { return target_; }

    // Enables the commands for the target's state and the clipboard's; run after the
    // target is known and before the menu shows.
    void EnableItems();
    // The commands; each acts only when its condition holds at the moment it runs.
    void UndoEdit();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void DeleteSelection();
    void SelectAll();

private:
    void OpenOn(TByteEdit& view, const QPoint& viewportPos);

    QMenu* menu_;
    QAction* undo_;
    QAction* separator1_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* delete_;
    QAction* separator2_;
    QAction* selectAll_;
    std::vector<TByteEdit*> views_;
    TByteEdit* target_ = nullptr;
};

} // namespace quorvel
