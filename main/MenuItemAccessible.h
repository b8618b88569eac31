// What screen readers get of the items of the window's menus: Qt's menu items, and
// their key bindings in the form of the desktop's own toolkit, which Orca reads.
//
// Orca speaks an item's shortcut from the item's first key binding, taken as
// "mnemonic;path;accelerator" in GTK's accelerator names ("g;<Alt>e:g;<Control>g" for
// Edit, Go to offset..., Ctrl+G): it speaks the third field. Qt's own menu items give
// only Qt's text of the shortcut ("Ctrl+G"), a single field, which Orca takes for the
// path and does not speak. The items made here are Qt's in every other respect.
#pragma once

#include <QKeySequence>
#include <QString>

class QAction;

namespace quorvel {

// A key sequence's first key as GTK names an accelerator: "<Control>g", "<Shift>F3",
// "<Shift><Control>e". Empty for no key.
QString AcceleratorName(const QKeySequence& keys);

// The key binding of a menu item as Orca reads it: "mnemonic;path;accelerator", the
// path being the mnemonics from the menu bar down ("<Alt>e:g"), empty where one of
// them has none. Empty when the item has neither a mnemonic nor a shortcut.
QString MenuItemKeyBinding(const QAction& action);

// Makes the items of every menu and menu bar of the program Quorvel's own (once).
void InstallMenuItemAccessibility();

} // namespace quorvel
