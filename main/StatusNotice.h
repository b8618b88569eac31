// What screen readers hear of the status text. The status panel changes its text
// silently: a reader speaks a changed name only for the object that has the focus, and
// the focus stays in a view. A reader does speak an object of the notification role
// when it is shown, wherever the focus is. TStatusNotice is such an object in the
// status bar: its name is the status text, and it is hidden and shown again for each
// text. It takes no focus, no mouse and no room in the layout, and draws nothing.
#pragma once

#include <QString>
#include <QWidget>

namespace quorvel {

class TStatusNotice : public QWidget {
    Q_OBJECT
public:
    // A notice that holds `text` from the start, without telling it.
    TStatusNotice(const QString& text, QWidget* parent);

    // Makes `text` the notice's name and tells screen readers, which speak it.
    void Announce(const QString& text);
};

} // namespace quorvel
