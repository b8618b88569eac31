// The application object: a QApplication whose event dispatch ends any failure that
// escaped a handler in the application's report of unhandled failures.
#pragma once

#include <QApplication>

namespace quorvel {

inline constexpr char kApplicationTitle[] = "Quorvel";

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace quorvel
