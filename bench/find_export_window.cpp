// Whole-window benchmark of Find and Export at the size of a large import: the Hex view
// holds the dump of 1 GiB of random bytes (as an import of a binary file makes it), and
// in turns, within one run:
//   - Find next of a 4-byte pattern that the bytes do not hold, until the window has
//     handled the command and repainted, beside `grep -c -F` of it over the file;
//   - File, Export to file, Bytes... to a new file, until written, synced to the disk
//     and put in place, beside `cp` of the file to a new file, and beside `cp` with
//     `sync` of the copy.
//
// Usage: bench_find_export_window [MiB (1024)] [rounds (5)]
// Run it on a real display (DISPLAY set, QT_QPA_PLATFORM=xcb): offscreen skips painting.
#include "BenchSupport.h"
#include "app/TApplication.h"
#include "main/MainUnit.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <vector>

namespace {

using quorvel::TMainForm;
using quorvel::bench::Seconds;
namespace test = quorvel::test;

void PrintRatios(const char* what, const std::vector<double>& ratios) {
    std::printf("%s:", what);
    quorvel::bench::PrintSpread(ratios);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    quorvel::bench::TBenchDesktop& dialogs = quorvel::bench::InstallBenchDesktop();
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("bytes.bin"));
    const QString pattern = dir.filePath(QStringLiteral("pattern"));
    const QString exported = dir.filePath(QStringLiteral("export.bin"));
    const QString copied = dir.filePath(QStringLiteral("copy.bin"));

    std::string bytes = quorvel::bench::FindBytes(mib << 20);
    const std::string needle = quorvel::bench::AbsentPattern(bytes);
    quorvel::bench::WriteBytesFile(file, bytes.data(), bytes.size());
    quorvel::bench::WriteBytesFile(pattern, needle.data(), needle.size());

    TMainForm form;
    quorvel::bench::ShowAndWaitExposed(form);
    quorvel::TByteEdit& hex = test::View(form, "MemoHex");
    hex.SetPieces({quorvel::DumpPiece(quorvel::TByteBlock::Adopt(std::move(bytes)),
                                      quorvel::TBaseKind::bkHex)});
    hex.SetFocus();
    QCoreApplication::processEvents();

    // The pattern, given once in the Find window as hex values.
    quorvel::bench::FindThroughWindow(form, needle);

    auto* status = test::Child<QLabel>(form, "StatusPanel");
    std::vector<double> find;
    std::vector<double> exportRatios;
    std::vector<double> syncedRatios;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        test::Child<QAction>(form, "MenuEditFindNext")->trigger();
        form.repaint();
        const double findSeconds = Seconds(timer);
        if (status->text() != QStringLiteral("Not found")) {
            std::fprintf(stderr, "find: %s\n", qPrintable(status->text()));
            return 2;
        }
        const double grep = quorvel::bench::ToolOnce(
            QStringLiteral("grep"),
            {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-f"), pattern, file});
        dialogs.answer = exported;
        QFile::remove(exported); // a new file, as cp makes one
        timer.start();
        test::Child<QAction>(form, "MenuFileExportBytes")->trigger();
        form.repaint();
        const double exportSeconds = Seconds(timer);
        if (status->text() != QStringLiteral("Finished exporting Hex bytes") ||
            QFileInfo(exported).size() != QFileInfo(file).size()) {
            std::fprintf(stderr, "export: %s\n", qPrintable(status->text()));
            return 2;
        }
        QFile::remove(copied);
        const double cp = quorvel::bench::ToolOnce(QStringLiteral("cp"), {file, copied});
        QFile::remove(copied);
        const double synced = quorvel::bench::ToolOnce(QStringLiteral("cp"), {file, copied}) +
                              quorvel::bench::ToolOnce(QStringLiteral("sync"), {copied});
        std::printf("round %d: find %.3f s, grep -c -F %.3f s; export %.3f s, cp %.3f s, cp "
                    "and sync %.3f s\n",
                    r, findSeconds, grep, exportSeconds, cp, synced);
        std::fflush(stdout);
        find.push_back(findSeconds / grep);
        exportRatios.push_back(exportSeconds / cp);
        syncedRatios.push_back(exportSeconds / synced);
    }
    PrintRatios("Find next over grep -c -F", find);
    PrintRatios("Export of the bytes over cp", exportRatios);
    PrintRatios("Export of the bytes over cp and sync of the copy", syncedRatios);
    return dialogs.errors == 0 ? 0 : 1;
}
