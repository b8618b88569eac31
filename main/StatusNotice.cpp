#include "main/StatusNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quorvel {

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String(TStatusNotice::staticMetaObject.className()) &&
        object != nullptr && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    }
    return nullptr;
}

} // namespace

TStatusNotice::TStatusNotice(const QString& text, QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("StatusNotice"));
    setAccessibleName(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A pixel in the corner, over whatever lies below: it paints nothing, so that
    // pixel shows what it showed. It is in no layout and moves no other control.
    setGeometry(0, 0, 1, 1);
}

void TStatusNotice::Announce(const QString& text) {
    // Hiding and showing again is what a reader hears (the state "showing" changes),
    // also when the text is the one it had.
    hide();
    setAccessibleName(text);
    show();
}

} // namespace quorvel
