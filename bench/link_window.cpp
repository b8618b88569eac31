// Whole-window benchmark of the linked views: a 10 MiB binary file imported as Hex,
// then the selection moved to places all over the Hex view, each move timed until the
// Dec and Bin views have repainted their highlights. Beside it, in the same run, the
// same moves with the views unlinked (the Hex view alone repaints), as a baseline.
//
// Usage: bench_link_window [bytes]   (10 MiB by default)
// Run it on a real display (DISPLAY set, QT_QPA_PLATFORM=xcb): offscreen skips painting.
#include "BenchSupport.h"
#include "app/TApplication.h"
#include "main/MainUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using quorvel::TByteEdit;
using quorvel::TMainForm;
namespace test = quorvel::test;

struct TTimes {
    double median;
    double slowest;
};

// Median and slowest milliseconds of selecting one value at each of `positions` in `hex` and
// repainting the views at once.
TTimes MoveMs(TByteEdit& hex, TByteEdit& dec, TByteEdit& bin,
              const std::vector<std::size_t>& positions) {
    std::vector<double> ms;
    for (const std::size_t p : positions) {
        QElapsedTimer timer;
        timer.start();
        hex.SetSelection(p, p + 2);
        hex.repaint();
        dec.repaint();
        bin.repaint();
        ms.push_back(quorvel::bench::Milliseconds(timer));
    }
    return {quorvel::bench::Median(ms), *std::max_element(ms.begin(), ms.end())};
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    quorvel::bench::TBenchDesktop& dialogs = quorvel::bench::InstallBenchDesktop();
    const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10U << 20;

    QTemporaryDir dir;
    dialogs.answer = dir.path() + QStringLiteral("/link.bin");
    quorvel::bench::WriteBenchFile(dialogs.answer, size);
    TMainForm form;
    quorvel::bench::ShowAndWaitExposed(form);
    QCoreApplication::processEvents();
    form.ImportFromFile(quorvel::TBaseKind::bkHex);
    QCoreApplication::processEvents();

    TByteEdit& hex = test::View(form, "MemoHex");
    TByteEdit& dec = test::View(form, "MemoDec");
    TByteEdit& bin = test::View(form, "MemoBin");
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 2;
    }
    hex.setFocus();
    QCoreApplication::processEvents();

    // Pairs spread over the whole view, in an order that jumps back and forth.
    std::vector<std::size_t> positions;
    std::uint32_t state = 777;
    for (int i = 0; i < 200; ++i) {
        state = state * 1103515245U + 12345U;
        positions.push_back((state % size) * 3);
    }
    const TTimes linked = MoveMs(hex, dec, bin, positions);
    bool highlighted = !dec.ExtraHighlights().empty() && !bin.ExtraHighlights().empty();

    // Select all with the keyboard, until the other views have painted all of theirs lit.
    QElapsedTimer selectAll;
    selectAll.start();
    QTest::keyClick(&hex, Qt::Key_A, Qt::ControlModifier);
    hex.repaint();
    dec.repaint();
    bin.repaint();
    const double selectAllMs = quorvel::bench::Milliseconds(selectAll);
    highlighted = highlighted && hex.SelLength() == hex.Document().Size() &&
                  !dec.ExtraHighlights().empty() && !bin.ExtraHighlights().empty();

    // The baseline: the same moves once the views are unlinked by an edit.
    QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&hex, Qt::Key_Space);
    const TTimes plain = MoveMs(hex, dec, bin, positions);

    std::printf("selection moved in the Hex view of a %zu-byte import (%zu characters in the "
                "three views)\n",
                size, hex.Document().Size() + dec.Document().Size() + bin.Document().Size());
    std::printf("  linked: median %.2f ms per move (%s), %.2f of a 16 ms frame; slowest %.2f ms "
                "(the first, which indexes the views)\n",
                linked.median, highlighted ? "both other views highlighted" : "NOT highlighted",
                linked.median / 16.0, linked.slowest);
    std::printf("  unlinked baseline: median %.2f ms per move; linked / unlinked = %.2f\n",
                plain.median, linked.median / plain.median);
    std::printf("  Select all (Ctrl+A), the other views lit and painted: %.2f ms (%.2f of a 16 ms "
                "frame)\n",
                selectAllMs, selectAllMs / 16.0);
    return highlighted ? 0 : 1;
}
