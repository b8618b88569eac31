// Whole-window benchmark of the Values panel at the size of a large import: the Hex
// view holds the dump of 256 MiB of random bytes (as an import of a binary file makes
// it), and in turns, within one run, with the panel shown and with it hidden (the
// caret field alone, the baseline):
//   - the caret put on a value anywhere in the view, until the window has handled the
//     move and repainted;
//   - a selection of 64 KiB made there, until the same: the panel's twelve rows of the
//     selection as one number.
// Prints each ratio (panel shown over hidden) and the median time with the panel, to
// set beside a frame (16.7 ms at 60 Hz) and the 50 ms that a 64 KiB selection may take.
//
// Usage: bench_values_window [MiB (256)] [rounds (9)]
// Run it on a real display (DISPLAY set, QT_QPA_PLATFORM=xcb): offscreen skips painting.
#include "BenchSupport.h"
#include "ViewTiming.h"
#include "app/TApplication.h"
#include "main/MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

namespace test = quorvel::test;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    quorvel::bench::InstallBenchDesktop();
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;

    std::string bytes(mib << 20, '\0');
    std::mt19937_64 random(20260101);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    const std::size_t values = bytes.size();

    quorvel::TMainForm form;
    quorvel::bench::ShowAndWaitExposed(form);
    quorvel::TByteEdit& hex = test::View(form, "MemoHex");
    hex.SetPieces({quorvel::DumpPiece(quorvel::TByteBlock::Adopt(std::move(bytes)),
                                      quorvel::TBaseKind::bkHex)});
    hex.SetFocus();
    auto* dock = test::Child<QDockWidget>(form, "DockValues");
    auto* table = test::Child<QTableWidget>(form, "TblValues");
    auto* item = test::Child<QAction>(form, "MenuViewValues");
    // The value maps are summed while the program is idle.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000) {
        QCoreApplication::processEvents();
    }

    // Puts the caret on value `value` (selecting `count` values from there), and waits
    // until the window has handled it and repainted; milliseconds.
    const auto move = [&](std::size_t value, std::size_t count) {
        QElapsedTimer timer;
        timer.start();
        const std::size_t at = 3 * value + 1;
        hex.SetSelection(count == 0 ? at : at - 1, count == 0 ? at : at - 1 + 3 * count - 1);
        QCoreApplication::processEvents();
        form.repaint();
        return quorvel::bench::Milliseconds(timer);
    };
    std::mt19937_64 where(7);
    std::vector<double> caretRatios;
    std::vector<double> caretShown;
    std::vector<double> selectionRatios;
    std::vector<double> selectionShown;
    constexpr std::size_t kSelection = 64 << 10;
    for (int r = 0; r < rounds; ++r) {
        const std::size_t value = where() % (values - kSelection);
        double times[2][2];
        for (const bool shown : {true, false}) {
            if (dock->isVisible() != shown) {
                item->trigger();
                QCoreApplication::processEvents();
            }
            move(value + 1000, 0); // elsewhere first, so that each move changes the rows
            times[shown][0] = move(value, 0);
            move(value + 1000, 0);
            times[shown][1] = move(value, kSelection);
        }
        if (table->item(table->rowCount() - 1, 1)->text().isEmpty()) {
            std::fprintf(stderr, "the panel shows no selection\n");
            return 2;
        }
        caretRatios.push_back(times[1][0] / times[0][0]);
        caretShown.push_back(times[1][0]);
        selectionRatios.push_back(times[1][1] / times[0][1]);
        selectionShown.push_back(times[1][1]);
    }
    std::printf("%zu MiB in the Hex view, %d rounds, %s\n", mib, rounds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("caret moved: panel shown over hidden %.2f (median), %.2f ms with the panel\n",
                Median(caretRatios), Median(caretShown));
    std::printf("64 KiB selected: panel shown over hidden %.2f (median), %.2f ms with the panel\n",
                Median(selectionRatios), Median(selectionShown));
    return 0;
}
