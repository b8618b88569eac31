// The baseline of bench_startup: a bare Qt Widgets main window of the main window's
// size, shown and left to paint, as little as a Qt Widgets program can start with.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(602, 440);
    window.show();
    return QApplication::exec();
}
