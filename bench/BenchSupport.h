// What the whole-window benchmarks share: dialogs that never block, the files they
// import, a window shown and waited for, and the command-line tools they are measured
// against; with what every benchmark that drives widgets shares (ViewTiming.h: the
// offscreen platform unless a display was chosen, times, memory) and prints its figures
// with (Figures.h).
#pragma once

#include "bench/Figures.h"
#include "bench/ViewTiming.h"
#include "common/Desktop.h"
#include "common/Failures.h"
#include "tests/support/Controls.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <string.h>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::bench {

// Answers every file dialog with `answer` (or cancels it when that is empty) and
// counts the error dialogs and failure reports, printing them; the X11 selection,
// drags and the bound of files shown from disk are the desktop's unless set.
class TBenchDesktop : public TDesktop {
public:
    QString answer;
    int errors = 0;
    void ShowError(QWidget*, const QString& message) override {
        ++errors;
        std::fprintf(stderr, "error dialog: %s\n", qPrintable(message));
    }
    void ShowUnhandledFailure(QWidget*, std::exception_ptr failure) override {
        ++errors;
        std::fprintf(stderr, "failure: %s\n", qPrintable(FailureDescription(failure)));
    }
    bool ExecuteOpenDialog(QFileDialog& dialog) override {
        if (answer.isEmpty()) {
            return false;
        }
        dialog.selectFile(answer);
        return true;
    }
    bool ExecuteSaveDialog(QFileDialog& dialog) override { return ExecuteOpenDialog(dialog); }
    void OpenUrl(const QUrl&) override {}
    bool HasX11Selection() override { return real_.HasX11Selection(); }
    void OfferX11Selection(const QString& text) override { real_.OfferX11Selection(text); }
    Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                               Qt::DropAction defaultAction) override {
        return real_.ExecuteDrag(drag, actions, defaultAction);
    }
    // The size above which a file is shown from disk; 0: the real bound.
    std::uint64_t fromDiskAbove = 0;
    std::uint64_t FromDiskAbove() override {
        return fromDiskAbove != 0 ? fromDiskAbove : real_.FromDiskAbove();
    }

private:
    TRealDesktop real_;
};

// The bytes that Find and Export are measured on: `size` pseudo-random bytes, the same
// in every run.
inline std::string FindBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(20260101);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// Four bytes that `bytes` does not hold, with no line feed or NUL (grep reads its
// patterns as lines).
inline std::string AbsentPattern(const std::string& bytes) {
    std::string needle = "\x13\x37\xC0\xDE";
    while (memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr) {
        needle[0] = static_cast<char>(needle[0] + 1);
    }
    return needle;
}

// Writes `bytes` to the file at `path`; ends the run when it cannot.
inline void WriteBytesFile(const QString& path, const char* bytes, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Writes a file of `size` bytes of every value, in an order without runs, so that the
// file is binary; or, with `lineFeeds`, only line feeds. Ends the run when it cannot.
// It is written a MiB at a time, so that the run holds no memory of the file's size
// before it is imported.
enum class TBenchFile {
    Random,    // pseudo-random bytes
    LineFeeds, // line feeds only: a text file of the most lines for its size
    HexText,   // pseudo-random values as hex text, "4D 5A ... 0F" and CR LF, 16 to a line
};

inline void WriteBenchFile(const QString& path, std::size_t size,
                           TBenchFile kind = TBenchFile::Random) {
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    std::vector<char> bytes(std::min<std::size_t>(size, std::size_t{1} << 20), '\n');
    std::uint32_t state = 12345;
    std::size_t column = 0; // of hex text: characters into its line of 49
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t done = 0; written && done < size;) {
        const std::size_t n = std::min(bytes.size(), size - done);
        for (std::size_t i = 0; i < n && kind != TBenchFile::LineFeeds; ++i) {
            state = state * 1103515245U + 12345U;
            bytes[i] = static_cast<char>(state >> 16);
            if (kind == TBenchFile::HexText) {
                bytes[i] = column == 47      ? '\r'
                           : column == 48    ? '\n'
                           : column % 3 == 2 ? ' '
                                             : kDigits[(state >> 16) & 15];
                column = (column + 1) % 49;
            }
        }
        written = file.write(bytes.data(), static_cast<qint64>(n)) == static_cast<qint64>(n);
        done += n;
    }
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Installs a TBenchDesktop for the rest of the run and returns it.
inline TBenchDesktop& InstallBenchDesktop() {
    auto owned = std::make_unique<TBenchDesktop>();
    TBenchDesktop& dialogs = *owned;
    SetDesktop(std::move(owned));
    return dialogs;
}

// Shows `window` and waits until the window system has put it on screen.
inline void ShowAndWaitExposed(QWidget& window) {
    window.show();
    QElapsedTimer timer;
    timer.start();
    while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
           timer.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window was not shown\n");
        std::exit(2);
    }
}

// One run of a tool, its output to /dev/null, in the C locale when `cLocale`: whether it
// ran to its end, its exit code and the seconds it took.
struct TToolRun {
    bool finished = false;
    int exitCode = -1;
    double seconds = 0;
};

inline TToolRun RunTool(const QString& program, const QStringList& arguments,
                        bool cLocale = false) {
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    if (cLocale) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        tool.setProcessEnvironment(environment);
    }
    QElapsedTimer timer;
    timer.start();
    tool.start(program, arguments);
    TToolRun run;
    run.finished = tool.waitForFinished(600'000) && tool.exitStatus() == QProcess::NormalExit;
    run.seconds = Seconds(timer);
    run.exitCode = run.finished ? tool.exitCode() : -1;
    return run;
}

// One run of a tool in the C locale, whatever its exit code (grep -c exits 1 when it
// counts none); a tool that does not run to its end ends the benchmark.
inline double ToolOnce(const QString& program, const QStringList& arguments) {
    const TToolRun run = RunTool(program, arguments, true);
    if (!run.finished) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(2);
    }
    return run.seconds;
}

// Seconds that `program` with `arguments` takes, its output going to /dev/null; best of
// `runs` runs, 0 when it cannot run.
inline double ToolSeconds(const QString& program, const QStringList& arguments, int runs = 3) {
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const TToolRun run = RunTool(program, arguments);
        if (!run.finished || run.exitCode != 0) {
            return 0;
        }
        best = i == 0 ? run.seconds : std::min(best, run.seconds);
    }
    return best;
}

// Prints the window's time beside two standard dumpers of the same file, as ratios:
// xxd -b (binary digits) and od -An -tx1 -v (hex pairs), both to /dev/null.
inline void PrintBesideDumpers(const char* what, double seconds, const QString& path) {
    const double xxd = ToolSeconds(QStringLiteral("xxd"), {QStringLiteral("-b"), path});
    const double od =
        ToolSeconds(QStringLiteral("od"),
                    {QStringLiteral("-An"), QStringLiteral("-tx1"), QStringLiteral("-v"), path});
    std::printf("  %s: %.3f s; xxd -b %.3f s (ratio %.3f); od -An -tx1 -v %.3f s (ratio %.3f)\n",
                what, seconds, xxd, xxd > 0 ? seconds / xxd : 0.0, od, od > 0 ? seconds / od : 0.0);
}

// Prints the window's time beside `cat` of the same file (reading it, to /dev/null),
// `xxd -b`, and `cp` of it into /dev/shm (memory: a copy that holds the bytes, in
// memory the system hands out as the window's is), as ratios; each tool's best of three
// runs after one run that brings the file into the cache.
// With `xxd` false, xxd -b is not run (it takes minutes for gigabytes).
inline void PrintBesideTools(const char* what, double seconds, const QString& path,
                             bool xxdToo = true) {
    ToolSeconds(QStringLiteral("cat"), {path});
    const double cat = ToolSeconds(QStringLiteral("cat"), {path});
    const double xxd =
        xxdToo ? ToolSeconds(QStringLiteral("xxd"), {QStringLiteral("-b"), path}) : 0.0;
    const QString copy =
        QStringLiteral("/dev/shm/quorvel-bench-%1").arg(QCoreApplication::applicationPid());
    double cp = 0;
    for (int i = 0; i < 3; ++i) {
        QFile::remove(copy);
        const double once = ToolSeconds(QStringLiteral("cp"), {path, copy}, 1);
        cp = i == 0 ? once : std::min(cp, once);
    }
    QFile::remove(copy);
    std::printf("  %s: %.3f s; cat %.3f s (ratio %.2f); xxd -b %.3f s (ratio %.2f); "
                "cp to /dev/shm %.3f s (ratio %.2f)\n",
                what, seconds, cat, cat > 0 ? seconds / cat : 0.0, xxd,
                xxd > 0 ? seconds / xxd : 0.0, cp, cp > 0 ? seconds / cp : 0.0);
}

// Finds `needle` once through the window's Find window, which it fills with the needle's
// bytes as hex values and closes with Find next.
inline void FindThroughWindow(QWidget& form, std::string_view needle) {
    QString hexNeedle;
    for (const char c : needle) {
        hexNeedle +=
            QStringLiteral("%1 ").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        poll.stop();
        modal->findChild<QLineEdit*>(QStringLiteral("EditPattern"))->setText(hexNeedle);
        modal->findChild<QPushButton*>(QStringLiteral("BtnFindNext"))->click();
    });
    poll.start(10);
    test::Child<QAction>(form, "MenuEditFind")->trigger();
}

// Lets go of what `kept` holds when it goes: a window kept from one run to the next goes
// before the application does.
template <class T> class TLetGoAtEnd {
public:
    explicit TLetGoAtEnd(std::unique_ptr<T>& kept) : kept_(kept) {}
    TLetGoAtEnd(const TLetGoAtEnd&) = delete;
    TLetGoAtEnd& operator=(const TLetGoAtEnd&) = delete;
    ~TLetGoAtEnd() { kept_.reset(); }

private:
    std::unique_ptr<T>& kept_;
};

} // namespace quorvel::bench
