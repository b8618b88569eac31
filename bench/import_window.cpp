// Whole-window benchmark of the import: a binary file imported as Hex through the
// File menu's command, the hex dump written to the view, the conversion that follows
// and the painting of the result, in a real main window (offscreen unless a display
// is chosen; only figures from a display mean anything for a user).
//
// Usage: bench_import_window            100 KiB against 1 MiB, time ratio and memory;
//                                       10 MiB beside xxd -b and od on the same file
//        bench_import_window <bytes>    one import of a binary file of that size
//        bench_import_window <bytes> lf one import of a file of that many line feeds,
//                                       a text file of the most lines for its size
#include "BenchSupport.h"
#include "app/TApplication.h"
#include "engine/ImportEngine.h"
#include "main/MainUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using quorvel::TMainForm;
namespace test = quorvel::test;
using quorvel::bench::TBenchDialogs;

long CurrentRssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct RunResult {
    QString path;
    double seconds = 0;
    std::size_t totalText = 0;
    long rssBeforeKiB = 0;
};

RunResult RunImport(TBenchDialogs& dialogs, const QString& dir, std::size_t size,
                    bool lineFeeds = false) {
    const QString path = dir + QStringLiteral("/bench_%1.bin").arg(size);
    quorvel::bench::WriteBenchFile(path, size, lineFeeds);
    dialogs.answer = path;

    auto form = std::make_unique<TMainForm>();
    quorvel::bench::ShowAndWaitExposed(*form);
    QCoreApplication::processEvents();

    RunResult result;
    result.path = path;
    result.rssBeforeKiB = CurrentRssKiB();
    QElapsedTimer timer;
    timer.start();
    form->ImportFromFile(quorvel::TBaseKind::bkHex);
    form->repaint();
    QCoreApplication::processEvents();
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    result.totalText = test::View(*form, "MemoHex").Document().Size() +
                       test::View(*form, "MemoDec").Document().Size() +
                       test::View(*form, "MemoBin").Document().Size();

    const QString status = test::Child<QLabel>(*form, "StatusPanel")->text();
    if (status != QStringLiteral("Finished conversion from Hex to Dec and Bin") ||
        test::View(*form, "MemoHex").Document().Size() != (lineFeeds ? size : 3 * size - 1)) {
        std::fprintf(stderr, "import of %zu bytes did not complete: %s\n", size,
                     qPrintable(status));
        std::exit(1);
    }
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    TBenchDialogs& dialogs = quorvel::bench::InstallBenchDialogs();

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 2;
    }

    if (argc > 1) {
        const auto size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
        const bool lineFeeds = argc > 2 && std::string(argv[2]) == "lf";
        const RunResult r = RunImport(dialogs, dir.path(), size, lineFeeds);
        std::printf("bytes %zu: %.3f s, view text %zu characters, peak RSS %ld KiB "
                    "(%.1f bytes per character of view text)\n",
                    size, r.seconds, r.totalText, PeakRssKiB(),
                    static_cast<double>(PeakRssKiB()) * 1024.0 / static_cast<double>(r.totalText));
        quorvel::bench::PrintBesideDumpers("beside", r.seconds, r.path);
        return dialogs.errors == 0 ? 0 : 1;
    }

    constexpr std::size_t kSmall = 100 * 1024;
    constexpr std::size_t kLarge = 1024 * 1024;
    // One warm-up run, so that both measured runs find the fonts and caches loaded.
    RunImport(dialogs, dir.path(), 4096);
    const RunResult small = RunImport(dialogs, dir.path(), kSmall);
    const RunResult large = RunImport(dialogs, dir.path(), kLarge);
    const long peak = PeakRssKiB();

    std::printf("import as Hex with conversion, whole window:\n");
    std::printf("  100 KiB: %.3f s   1 MiB: %.3f s   time ratio 1 MiB / 100 KiB: %.2f "
                "(linear: 10.24)\n",
                small.seconds, large.seconds, large.seconds / small.seconds);
    std::printf("  1 MiB run: view text %zu characters, peak RSS %ld KiB, RSS before %ld KiB\n",
                large.totalText, peak, large.rssBeforeKiB);
    std::printf("  peak memory / view text: %.1f bytes per character "
                "(growth over the run: %.1f)\n",
                static_cast<double>(peak) * 1024.0 / static_cast<double>(large.totalText),
                static_cast<double>(peak - large.rssBeforeKiB) * 1024.0 /
                    static_cast<double>(large.totalText));

    // A big import beside standard dumpers of the same bytes.
    constexpr std::size_t kBig = 10 * 1024 * 1024;
    const RunResult big = RunImport(dialogs, dir.path(), kBig);
    quorvel::bench::PrintBesideDumpers("10 MiB", big.seconds, big.path);
    return dialogs.errors == 0 ? 0 : 1;
}
