/*
 * Gives a push button an event filter that turns a plain Enter or Return press into a click. The
 * filter is the button's child, so it is deleted with it.
 */
#include "common/ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace quorvel {

namespace {

class TEnterClicks : public QObject {
public:
    explicit TEnterClicks(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as
        // plain; Ctrl+Enter still passes through.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            modifiers != Qt::NoModifier) {
            return false;
        }
        button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

} // namespace

void ClickOnEnter(QPushButton* button) {
    button->installEventFilter(new TEnterClicks(button));
}

} // namespace quorvel
