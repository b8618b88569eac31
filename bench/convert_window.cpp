// Whole-window benchmark of "Convert from Hex": hex text in MemoHex, a mouse click on
// the real button, and the time until the status panel reports the finished
// conversion, in a real main window (offscreen unless a display is chosen). A second
// figure runs on until the window has painted the result.
//
// Usage: bench_convert_window            100 KB against 1 MB, best of 3 each, time ratio;
//                                        1 MB beside xxd -b and od on the same bytes
//        bench_convert_window <chars>    best of 3 for one size of hex text
#include "BenchSupport.h"
#include "app/TApplication.h"
#include "engine/Conversion.h"
#include "main/MainUnit.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using quorvel::bench::TBenchDesktop;

using quorvel::TMainForm;
namespace test = quorvel::test;

const QString kFinished = QStringLiteral("Finished conversion from Hex to Dec and Bin");

// Hex text as a user would paste it: pseudo-random bytes as "4D 5A 00 FF ...", 16 to
// a line (47 characters), lines ended by CR LF, cut to `size` characters at a line end.
std::string HexText(std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size + 64);
    std::uint32_t state = 2463534242U;
    int inLine = 0;
    while (out.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto b = static_cast<unsigned char>(state >> 8);
        if (inLine == 16) {
            out += "\r\n";
            inLine = 0;
        } else if (inLine > 0) {
            out += ' ';
        }
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
        ++inLine;
    }
    return out;
}

struct TTimes {
    double finished = 0; // from the click to the finished status
    double painted = 0;  // from the click until the window has handled its pending events
};

// One conversion in a fresh window.
TTimes ConvertOnce(const std::string& hex) {
    auto form = std::make_unique<TMainForm>();
    quorvel::bench::ShowAndWaitExposed(*form);
    test::View(*form, "MemoHex").SetText(hex);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(test::Child<QPushButton>(*form, "BtnConvFromHex"), Qt::LeftButton);
    while (test::Child<QLabel>(*form, "StatusPanel")->text() != kFinished &&
           timer.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    TTimes times;
    times.finished = quorvel::bench::Seconds(timer);
    form->repaint();
    QCoreApplication::processEvents();
    times.painted = quorvel::bench::Seconds(timer);

    const auto separators = static_cast<std::size_t>(
        std::count_if(hex.begin(), hex.end(), [](char c) { return quorvel::IsSeparator(c); }));
    const std::size_t values = (hex.size() - separators) / 2;
    if (test::Child<QLabel>(*form, "StatusPanel")->text() != kFinished ||
        test::View(*form, "MemoBin").Document().Size() != separators + values * 8) {
        std::fprintf(stderr, "the conversion of %zu characters did not complete: %s\n", hex.size(),
                     qPrintable(test::Child<QLabel>(*form, "StatusPanel")->text()));
        std::exit(1);
    }
    return times;
}

TTimes BestOf3(const std::string& hex) {
    TTimes best = ConvertOnce(hex);
    for (int i = 1; i < 3; ++i) {
        const TTimes t = ConvertOnce(hex);
        best.finished = std::min(best.finished, t.finished);
        best.painted = std::min(best.painted, t.painted);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    TBenchDesktop& dialogs = quorvel::bench::InstallBenchDesktop();

    if (argc > 1) {
        const auto size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
        const std::string hex = HexText(size);
        const TTimes t = BestOf3(hex);
        std::printf("Convert from Hex, %zu characters, best of 3: finished %.3f s, "
                    "painted %.3f s\n",
                    hex.size(), t.finished, t.painted);
        return dialogs.errors == 0 ? 0 : 1;
    }

    // One warm-up run, so that both measured sizes find the fonts and caches loaded.
    ConvertOnce(HexText(4096));
    const std::string small = HexText(100'000);
    const std::string large = HexText(1'000'000);
    const TTimes smallTimes = BestOf3(small);
    const TTimes largeTimes = BestOf3(large);
    const double linear = static_cast<double>(large.size()) / static_cast<double>(small.size());

    std::printf("Convert from Hex, whole window, best of 3 (linear ratio: %.2f):\n", linear);
    std::printf("  until finished: 100 KB %.3f s   1 MB %.3f s   ratio 1 MB / 100 KB %.2f\n",
                smallTimes.finished, largeTimes.finished,
                largeTimes.finished / smallTimes.finished);
    std::printf("  until painted:  100 KB %.3f s   1 MB %.3f s   ratio 1 MB / 100 KB %.2f\n",
                smallTimes.painted, largeTimes.painted, largeTimes.painted / smallTimes.painted);

    // The bytes behind the 1 MB of hex text, as a file for standard dumpers.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bytes.bin"));
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(large));
    quorvel::bench::WriteBytesFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    quorvel::bench::PrintBesideDumpers("1 MB until painted", largeTimes.painted, path);
    return dialogs.errors == 0 ? 0 : 1;
}
