// The baseline of bench_startup: a bare Qt Widgets main window of the main window's
// size, shown and left to paint, as little as a Qt Widgets program can start with.
// With the argument "text" it also shows a menu, a label and a status text, so that
// it loads a font and lays out text as any window with captions must.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) {
        window.menuBar()->addMenu(QStringLiteral("&File"));
        window.setCentralWidget(new QLabel(QStringLiteral("Hex")));
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Ready for input")));
    }
    window.resize(602, 440);
    window.show();
    return QApplication::exec();
}
