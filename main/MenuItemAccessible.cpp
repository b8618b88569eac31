/*
 * Gives each action shown in a menu or menu bar an accessible object, and builds the key binding
 * text which that object reports. Once InstallMenuItemAccessibility() has registered Factory(), Qt
 * passes it class names and objects; for an action that OwnerOf() finds in a menu or bar, it makes
 * a TMenuItemAccessible. That object stores nothing but guarded pointers to the action and its
 * owner, and works out its answers from their present state. A request for key bindings goes to
 * MenuItemKeyBinding(), which joins the captions' mnemonics with the shortcut as AcceleratorName()
 * writes it.
 */
#include "main/MenuItemAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QWindow>

#include <array>
#include <utility>

namespace quorvel {

namespace {

// The GTK names of the keys that are neither letters, digits nor function keys.
QString SpecialKeyName(int key) {
    // The array size is written out, so it has to change along with the number of entries. Return
    // and the keypad's Enter are separate keys with separate names.
    static const std::array<std::pair<int, const char*>, 23> kNames{{
        {Qt::Key_Plus, "plus"},     {Qt::Key_Minus, "minus"},    {Qt::Key_Equal, "equal"},
        {Qt::Key_Comma, "comma"},   {Qt::Key_Period, "period"},  {Qt::Key_Slash, "slash"},
        {Qt::Key_Space, "space"},   {Qt::Key_Tab, "Tab"},        {Qt::Key_Backspace, "BackSpace"},
        {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "KP_Enter"}, {Qt::Key_Escape, "Escape"},
        {Qt::Key_Delete, "Delete"}, {Qt::Key_Insert, "Insert"},  {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},       {Qt::Key_PageUp, "Page_Up"}, {Qt::Key_PageDown, "Page_Down"},
        {Qt::Key_Left, "Left"},     {Qt::Key_Right, "Right"},    {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},     {Qt::Key_Menu, "Menu"},
    }};
    for (const auto& [code, name] : kNames) {
        if (code == key) {
            return QLatin1String(name);
        }
    }
    // Any other key by Qt's name of it, which Orca speaks as it stands.
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

// Relies on Qt's codes being consecutive within each range. Letters come out in lower case, as
// Shift is written as a modifier of its own: Key_G is 6 past Key_A and gives "g".
QString KeyName(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return QChar(QLatin1Char(static_cast<char>('a' + (key - Qt::Key_A))));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return QChar(QLatin1Char(static_cast<char>('0' + (key - Qt::Key_0))));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    }
    return SpecialKeyName(key);
}

// The character after the '&' of a caption that marks its mnemonic ("&&" is an
// ampersand), in lower case; empty for none.
QString MnemonicKey(const QString& caption) {
    // Stops one short of the end, so that caption[i + 1] exists; an '&' that ends the caption
    // marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toLower();
            }
            // Steps over the second '&' of a pair, which would otherwise be taken for a mark:
            // "A&&B" has no mnemonic.
            ++i;
        }
    }
    return {};
}

// A caption as it is shown: without the mark of its mnemonic.
QString WithoutMnemonic(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Drops the '&' and takes the next character as it stands, so "&Go" gives "Go" and "A &&
        // B" gives "A & B". An '&' at the very end is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        shown += caption[i];
    }
    return shown;
}

// The menu or menu bar that shows `action` as one of its items.
QWidget* OwnerOf(const QAction& action) {
    // An action may also be added to widgets that are no menus, such as a toolbar; those are
    // passed over, and the first menu or bar that lists the action wins.
    const QList<QObject*> objects = action.associatedObjects();
    for (QObject* object : objects) {
        if (qobject_cast<QMenu*>(object) != nullptr || qobject_cast<QMenuBar*>(object) != nullptr) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->actions().contains(const_cast<QAction*>(&action))) {
                return widget;
            }
        }
    }
    return nullptr;
}

// An item of a menu or a menu bar, as Qt's own (QAccessibleMenuItem) with the key
// binding that Orca reads.
class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TMenuItemAccessible(QWidget* owner, QAction* action) : action_(action), owner_(owner) {}

    // Turns false once the action or its owner is destroyed. Most other methods use the two
    // pointers unchecked, so this has to hold before they are called.
    bool isValid() const override { return action_ != nullptr && owner_ != nullptr; }
    QObject* object() const override { return action_; }
    QWindow* window() const override {
        return owner_ != nullptr ? owner_->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(owner_.data());
    }
    // A submenu is the item's single child; an item without one is a leaf.
    int childCount() const override { return action_->menu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && action_->menu() != nullptr
                   ? QAccessible::queryAccessibleInterface(action_->menu())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->role() == QAccessible::PopupMenu &&
                       child->object() == action_->menu()
                   ? 0
                   : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* sub = child(0);
        return sub != nullptr && sub->rect().contains(x, y) ? sub : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return WithoutMnemonic(action_->text());
        }
        if (t == QAccessible::Accelerator) {
            // A shortcut takes precedence; the mnemonic with Alt, such as "Alt+G" for "&Go", is
            // given only when there is none.
            if (!action_->shortcut().isEmpty()) {
                return action_->shortcut().toString();
            }
            const QString key = MnemonicKey(action_->text());
            return key.isEmpty()
                       ? QString()
                       : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + key.toUpper();
        }
        return {};
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    QRect rect() const override {
        // actionGeometry() is relative to the owner, while accessibility wants screen coordinates:
        // an item at (10, 0) in a bar at (100, 200) is reported at (110, 200).
        if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
            return bar->actionGeometry(action_).translated(bar->mapToGlobal(QPoint(0, 0)));
        }
        if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
            return menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
        }
        return {};
    }
    QAccessible::Role role() const override {
        return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!owner_->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible()) {
            s.invisible = true;
        }
        // Items are no widgets and cannot hold the focus themselves, so the owner's active item
        // counts as the focused one.
        if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
            s.focused = menu->activeAction() == action_;
        } else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
            s.focused = bar->activeAction() == action_;
        }
        if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, owner_)) {
            s.hotTracked = true;
        }
        s.disabled = action_->isSeparator() || !action_->isEnabled();
        s.checked = action_->isChecked();
        s.checkable = action_->isCheckable();
        return s;
    }

    // The cast matters: the action interface is the second base, so its address differs from that
    // of the object, and a void pointer would lose the difference.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // ---- QAccessibleActionInterface ----
    QStringList actionNames() const override {
        if (action_ == nullptr || action_->isSeparator()) {
            return {};
        }
        return {action_->menu() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!action_->isEnabled()) {
            return;
        }
        if (name == pressAction()) {
            action_->trigger();
        } else if (name == showMenuAction()) {
            QMenu* sub = action_->menu();
            // An open submenu is hidden, so this action works as a toggle; otherwise the owner is
            // told to make the item active.
            if (sub != nullptr && sub->isVisible()) {
                sub->hide();
            } else if (auto* bar = qobject_cast<QMenuBar*>(owner_.data())) {
                bar->setActiveAction(action_);
            } else if (auto* menu = qobject_cast<QMenu*>(owner_.data())) {
                menu->setActiveAction(action_);
            }
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        // actionNames() is empty for a destroyed action, so action_ is dereferenced only while it
        // exists.
        const QString binding =
            actionNames().contains(name) ? MenuItemKeyBinding(*action_) : QString();
        return binding.isEmpty() ? QStringList() : QStringList{binding};
    }

private:
    // Neither object is owned here; the pointers become null when Qt destroys them, which
    // isValid() relies on.
    QPointer<QAction> action_;
    QPointer<QWidget> owner_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Null for other classes leaves them to the other factories and to Qt itself.
    if (className != QLatin1String("QAction")) {
        return nullptr;
    }
    auto* action = qobject_cast<QAction*>(object);
    QWidget* owner = action != nullptr ? OwnerOf(*action) : nullptr;
    return owner != nullptr ? new TMenuItemAccessible(owner, action) : nullptr;
}

} // namespace

QString AcceleratorName(const QKeySequence& keys) {
    if (keys.isEmpty()) {
        return {};
    }
    // Only the first chord of a sequence is named. Modifiers outside the list below, such as the
    // keypad's, are left out.
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString name;
    // In the order in which GTK writes them.
    for (const auto& [modifier, text] :
         {std::pair{Qt::ShiftModifier, "<Shift>"}, std::pair{Qt::ControlModifier, "<Control>"},
          std::pair{Qt::AltModifier, "<Alt>"}, std::pair{Qt::MetaModifier, "<Super>"}}) {
        if (modifiers.testFlag(modifier)) {
            name += QLatin1String(text);
        }
    }
    return name + KeyName(combination.key());
}

QString MenuItemKeyBinding(const QAction& action) {
    // Null for an action in no menu or bar; the casts below then give null too, and the path stays
    // empty.
    const QWidget* owner = OwnerOf(action);
    const QString key = MnemonicKey(action.text());
    const bool inBar = qobject_cast<const QMenuBar*>(owner) != nullptr;
    const QString alt = QStringLiteral("<Alt>");
    const QString mnemonic = key.isEmpty() ? QString() : inBar ? alt + key : key;
    // The mnemonics from the menu bar down to the item.
    QString path;
    if (!key.isEmpty()) {
        QStringList keys{key};
        bool reached = inBar;
        const QWidget* menu = owner;
        // Climbs from the item's menu to the bar, putting each mnemonic in front. For "g" in a
        // menu opened by "e" in the bar, keys goes from {g} to {e, g}, and the path becomes
        // "<Alt>e:g".
        while (!reached && qobject_cast<const QMenu*>(menu) != nullptr) {
            const QAction* above = static_cast<const QMenu*>(menu)->menuAction();
            const QString aboveKey = MnemonicKey(above->text());
            menu = OwnerOf(*above);
            // A context menu's own action has no owner, so the climb ends here with reached still
            // false.
            if (aboveKey.isEmpty() || menu == nullptr) {
                break;
            }
            keys.prepend(aboveKey);
            reached = qobject_cast<const QMenuBar*>(menu) != nullptr;
        }
        // A chain that breaks off gives no path, as its keys would not lead from the bar to the
        // item.
        if (reached) {
            keys.first().prepend(alt);
            path = keys.join(QLatin1Char(':'));
        }
    }
    const QString accelerator = AcceleratorName(action.shortcut());
    if (mnemonic.isEmpty() && accelerator.isEmpty()) {
        return {};
    }
    // Both separators stay when fields are empty, to keep the accelerator third: Ctrl+G without a
    // mnemonic gives ";;<Control>g".
    return mnemonic + QLatin1Char(';') + path + QLatin1Char(';') + accelerator;
}

void InstallMenuItemAccessibility() {
    // The static's initializer runs once, so further calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace quorvel
