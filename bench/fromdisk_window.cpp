// Whole-window benchmark of files shown from disk (larger than the import's bound, read
// through the cache of blocks as they are shown), each figure beside a baseline of the
// same run:
//   - a sparse file of GIB gibibytes (no data written) imported as Hex with its
//     conversion, from File, Import from file until the window has painted the result,
//     against Quorvel's own start-up from the launch of its process to its first paint
//     (bench_startup's way: the X server's DAMAGE extension) plus 50 ms; the memory over
//     the start (VmRSS and VmHWM of the process against VmRSS before the import);
//   - in that window, Ctrl+End, Page Down, the scroll bar moved anywhere, a click and a
//     character typed in the Hex view, each until the window has handled it and
//     repainted: the first time (at places not shown before) and again (the blocks
//     cached), against a 16 ms frame, and the first time against that frame plus a cold
//     pread of one 256 KiB block of a file on the disk (its pages dropped with
//     posix_fadvise DONTNEED just before), measured in the same run, and what the first
//     time costs beyond the cached one in such block reads; also over series of 200
//     places (the scroll bar moved to places not shown before against between two
//     shown before, Page Down into blocks not read before against at a place shown
//     before); and the memory after them (the cache of blocks full);
//   - a file of MIB mebibytes of pseudo-random bytes written once into the temporary
//     folder (deleted at the end), shown from disk by an import whose bound lies below
//     it: the same actions the first time after the file's pages were dropped from the
//     page cache; then, the page cache warm, Find next of 8 bytes the file does not hold
//     against grep -c -F of them over the file, and Export, Bytes... to /dev/null
//     against cp of the file to /dev/null, in turns.
//
// Usage: bench_fromdisk_window [GIB (100)] [MIB (4096)] [rounds (3)] [real GIB]
//   "real N" also writes a file of N GiB of pseudo-random bytes (one larger than the
//   machine's memory, where the disk holds it) and imports it and acts in it as in the
//   sparse one, its pages dropped first.
// Run it on a real display (DISPLAY set, QT_QPA_PLATFORM=xcb): offscreen skips painting;
// without a display the start-up is not measured (the smoke test runs it so).
#include "BenchSupport.h"
#include "FirstPaint.h"
#include "app/TApplication.h"
#include "engine/FileBytes.h"
#include "main/MainUnit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using quorvel::TByteEdit;
using quorvel::TMainForm;
using quorvel::bench::Median;
using quorvel::bench::Milliseconds;
namespace test = quorvel::test;

constexpr std::size_t kBlock = quorvel::TFileBytes::kBlockSize;
constexpr int kRepeats = 21; // of each action once its blocks are cached
constexpr double kFrameMs = 16;
constexpr double kStartupSlackMs = 50;
// Where in the file the actions are done the first time (fractions of it, each a place
// not shown before); the cached ones go back to the second and the third.
constexpr double kPlaces[] = {0.13, 0.37, 0.61, 0.83, 0.29, 0.71, 0.47};

// A line "Name: N kB" of /proc/self/status, in bytes.
std::size_t StatusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string word;
    const std::string wanted = std::string(name) + ":";
    while (status >> word) {
        if (word == wanted) {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// MiB of memory held now over `before` (negative when less is held).
double MiBOver(const char* name, std::size_t before) {
    return (static_cast<double>(StatusBytes(name)) - static_cast<double>(before)) / (1 << 20);
}

// Writes `size` pseudo-random bytes to `path` a MiB at a time, and puts them on the disk.
void WriteRandomFile(const QString& path, std::uint64_t size) {
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    std::mt19937_64 random(20261231);
    std::vector<std::uint64_t> words((1 << 20) / 8);
    for (std::uint64_t done = 0; written && done < size;) {
        for (std::uint64_t& w : words) {
            w = random();
        }
        const auto n = static_cast<qint64>(std::min<std::uint64_t>(1 << 20, size - done));
        written = file.write(reinterpret_cast<const char*>(words.data()), n) == n;
        done += static_cast<std::uint64_t>(n);
    }
    written = written && file.flush() && ::fdatasync(file.handle()) == 0;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// Drops the pages of `path` from the page cache.
void DropPages(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
        std::fprintf(stderr, "cannot drop the pages of %s\n", qPrintable(path));
        std::exit(2);
    }
    ::close(fd);
}

// The median milliseconds of a pread of one block at places spread over `path`, the
// file's pages dropped just before each (all of them: pages just written may be left in
// the cache by a drop of a range).
double ColdBlockMs(const QString& path, std::uint64_t size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buffer(kBlock);
    std::vector<double> ms;
    const std::uint64_t blocks = size / kBlock;
    for (std::uint64_t i = 0; fd >= 0 && i < 9; ++i) {
        const auto offset = static_cast<off_t>((blocks * (2 * i + 1) / 19) * kBlock);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        QElapsedTimer timer;
        timer.start();
        if (::pread(fd, buffer.data(), kBlock, offset) != static_cast<ssize_t>(kBlock)) {
            break;
        }
        ms.push_back(Milliseconds(timer));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (ms.size() != 9) {
        std::fprintf(stderr, "cannot read the blocks of %s\n", qPrintable(path));
        std::exit(2);
    }
    return Median(ms);
}

std::unique_ptr<TMainForm> gForm; // the window of the last import

// Imports `path` as Hex into a new window and returns the seconds until the result of
// its conversion is painted; `rssBefore` gets the resident memory once the new window
// is shown, before the import. Ends the run when the file is not shown from disk.
double ImportFromDisk(quorvel::bench::TBenchDesktop& dialogs, const QString& path,
                      std::size_t& rssBefore) {
    gForm.reset();
    gForm = std::make_unique<TMainForm>();
    quorvel::bench::ShowAndWaitExposed(*gForm);
    QCoreApplication::processEvents();
    dialogs.answer = path;
    rssBefore = StatusBytes("VmRSS");
    QElapsedTimer timer;
    timer.start();
    quorvel::RunGuarded(gForm.get(), [&] { gForm->ImportFromFile(quorvel::TBaseKind::bkHex); });
    gForm->repaint();
    QCoreApplication::processEvents();
    const double seconds = quorvel::bench::Seconds(timer);
    const QString status = test::Child<QLabel>(*gForm, "StatusPanel")->text();
    const auto size = static_cast<std::size_t>(QFileInfo(path).size());
    if (status != QStringLiteral("Showing the Hex file from disk: it is larger than memory") ||
        test::View(*gForm, "MemoHex").Document().Size() != 3 * size - 1 ||
        test::View(*gForm, "MemoBin").Document().Size() != 9 * size - 1) {
        std::fprintf(stderr, "the import of %s did not show it from disk: %s\n", qPrintable(path),
                     qPrintable(status));
        std::exit(2);
    }
    return seconds;
}

// The milliseconds of `action` until the window has handled what it posted and has
// repainted.
double FrameMs(const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    QCoreApplication::processEvents();
    gForm->repaint();
    return Milliseconds(timer);
}

// The actions timed in a view, each the first time and once its blocks are cached.
struct TActions {
    double ctrlEnd = 0;
    double pageDown = 0;
    double bar = 0;
    double click = 0;
    double typing = 0;
};

struct TActionTimes {
    TActions first;
    TActions cached; // medians
    double slowestCached = 0;
    // Medians of long series: the scroll bar moved to places not shown before, and
    // between two shown before; Page Down into blocks not read before, and at a place
    // shown before.
    double barSeriesNew = 0;
    double barSeriesShown = 0;
    double pageSeriesNew = 0;
    double pageSeriesShown = 0;
};

constexpr int kSeries = 200; // places of a series

TByteEdit& FocusedHex() {
    gForm->activateWindow();
    if (!QTest::qWaitForWindowActive(gForm.get())) {
        std::fprintf(stderr, "the window did not become active\n");
        std::exit(2);
    }
    TByteEdit& hex = test::View(*gForm, "MemoHex");
    hex.setFocus();
    QCoreApplication::processEvents();
    return hex;
}

void Key(QWidget& view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&view, key, modifiers);
}

void Click(TByteEdit& hex) {
    QTest::mouseClick(hex.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
}

void Bar(TByteEdit& hex, double fraction) {
    QScrollBar* bar = hex.verticalScrollBar();
    bar->setSliderPosition(static_cast<int>(fraction * bar->maximum()));
}

// The actions in the Hex view of the window just imported, whose file has `bytes` bytes:
// once each in the first block; then each at places not shown before (Ctrl+End once, the
// others the median of kPlaces); then each again and again where it was done.
TActionTimes TimeActions(std::uint64_t bytes) {
    TByteEdit& hex = FocusedHex();
    TActionTimes times;
    bool ok = true;
    // Each action done once in the first block, so that the first times below are those
    // of places not shown before, not of the window's first keys and clicks.
    for (const auto& warm : std::vector<std::function<void()>>{
             [&] { Key(hex, Qt::Key_PageDown); }, [&] { Bar(hex, 1e-6); }, [&] { Click(hex); },
             [&] { Key(hex, Qt::Key_1); }, [&] { Key(hex, Qt::Key_Home, Qt::ControlModifier); }}) {
        FrameMs(warm);
    }
    const std::size_t size = hex.Document().Size();
    times.first.ctrlEnd = FrameMs([&] { Key(hex, Qt::Key_End, Qt::ControlModifier); });
    ok = ok && hex.CaretPosition() == size;
    // At places spread over the file: the scroll bar moved there, a click and a character
    // typed there; then Page Down from three rows above the first character of a block
    // not read yet, on the last full row, so that the next page starts in that block.
    std::vector<double> bar;
    std::vector<double> click;
    std::vector<double> typing;
    std::vector<double> pageDown;
    std::size_t above = 0;
    for (const double place : kPlaces) {
        bar.push_back(FrameMs([&] { Bar(hex, place); }));
        click.push_back(FrameMs([&] { Click(hex); }));
        const std::size_t clicked = hex.CaretPosition();
        ok = ok && clicked >= hex.TopPosition() && clicked < hex.TopPosition() + 400;
        typing.push_back(FrameMs([&] { Key(hex, Qt::Key_1); }));
        const auto [rowStart, rowEnd] = hex.RowBounds(hex.TopPosition());
        const auto block =
            static_cast<std::uint64_t>(static_cast<double>(bytes / kBlock) * (place + 0.05));
        above = 3 * static_cast<std::size_t>(block * kBlock) - 3 * (rowEnd - rowStart);
        hex.SetSelection(above, above);
        QCoreApplication::processEvents();
        gForm->repaint();
        pageDown.push_back(FrameMs([&] { Key(hex, Qt::Key_PageDown); }));
        ok = ok && hex.CaretPosition() > above;
    }
    ok = ok && hex.Document().Size() == size + std::size(kPlaces);
    times.first.bar = Median(bar);
    times.first.click = Median(click);
    times.first.typing = Median(typing);
    times.first.pageDown = Median(pageDown);

    std::vector<double> all;
    auto median = [&](const std::function<void()>& prepare, const std::function<void()>& action) {
        std::vector<double> ms;
        for (int i = 0; i < kRepeats; ++i) {
            prepare();
            QCoreApplication::processEvents();
            gForm->repaint();
            ms.push_back(FrameMs(action));
        }
        all.insert(all.end(), ms.begin(), ms.end());
        return Median(ms);
    };
    times.cached.ctrlEnd = median([&] { Key(hex, Qt::Key_Home, Qt::ControlModifier); },
                                  [&] { Key(hex, Qt::Key_End, Qt::ControlModifier); });
    times.cached.pageDown =
        median([&] { hex.SetSelection(above, above); }, [&] { Key(hex, Qt::Key_PageDown); });
    bool there = false;
    times.cached.bar = median([] {},
                              [&] {
                                  there = !there;
                                  Bar(hex, there ? 0.37 : 0.61);
                              });
    times.cached.click = median([] {}, [&] { Click(hex); });
    const std::size_t before = hex.Document().Size();
    times.cached.typing = median([] {}, [&] { Key(hex, Qt::Key_1); });
    ok = ok && hex.Document().Size() == before + kRepeats;
    times.slowestCached = *std::max_element(all.begin(), all.end());

    // The series, at places between those above.
    std::vector<double> barNew;
    std::vector<double> barShown;
    std::vector<double> pageNew;
    std::vector<double> pageShown;
    for (int i = 0; i < kSeries; ++i) {
        const double place = (i + 0.5) / kSeries + 0.0007;
        barNew.push_back(FrameMs([&] { Bar(hex, place); }));
        barShown.push_back(FrameMs([&] { Bar(hex, i % 2 == 0 ? 0.37 : 0.61); }));
        const auto [rowStart, rowEnd] = hex.RowBounds(hex.TopPosition());
        const auto block = static_cast<std::uint64_t>(static_cast<double>(bytes / kBlock) *
                                                      std::min(place + 0.0011, 0.999));
        const std::size_t next =
            3 * static_cast<std::size_t>(block * kBlock) - 3 * (rowEnd - rowStart);
        for (const std::size_t at : {next, above}) {
            hex.SetSelection(at, at);
            QCoreApplication::processEvents();
            gForm->repaint();
            (at == next ? pageNew : pageShown).push_back(FrameMs([&] {
                Key(hex, Qt::Key_PageDown);
            }));
        }
    }
    times.barSeriesNew = Median(barNew);
    times.barSeriesShown = Median(barShown);
    times.pageSeriesNew = Median(pageNew);
    times.pageSeriesShown = Median(pageShown);
    if (!ok) {
        std::fprintf(stderr, "an action in the view did not do what it does\n");
        std::exit(2);
    }
    return times;
}

void PrintActions(const TActionTimes& t, double coldBlockMs) {
    const struct {
        const char* name;
        double first;
        double cached;
    } rows[] = {
        {"Ctrl+End", t.first.ctrlEnd, t.cached.ctrlEnd},
        {"Page Down", t.first.pageDown, t.cached.pageDown},
        {"the scroll bar moved", t.first.bar, t.cached.bar},
        {"a click", t.first.click, t.cached.click},
        {"a character typed", t.first.typing, t.cached.typing},
    };
    std::printf("    %-22s %9s %9s %14s %16s %24s\n", "", "first ms", "again ms", "again / 16 ms",
                "first / (16 ms", "(first - again) / block");
    std::printf("    %-22s %9s %9s %14s %16s\n", "", "", "", "", "+ block)");
    for (const auto& row : rows) {
        std::printf("    %-22s %9.2f %9.2f %14.3f %16.3f %24.2f\n", row.name, row.first, row.cached,
                    row.cached / kFrameMs, row.first / (kFrameMs + coldBlockMs),
                    (row.first - row.cached) / coldBlockMs);
    }
    std::printf("    the slowest single run once cached: %.2f ms (%.3f of a 16 ms frame)\n",
                t.slowestCached, t.slowestCached / kFrameMs);
    std::printf(
        "    series of %d places: the scroll bar moved to a place not shown before %.2f ms, "
        "between two shown before %.2f ms (%.2f blocks more); Page Down into a block not "
        "read before %.2f ms, at a place shown before %.2f ms (%.2f blocks more)\n",
        kSeries, t.barSeriesNew, t.barSeriesShown,
        (t.barSeriesNew - t.barSeriesShown) / coldBlockMs, t.pageSeriesNew, t.pageSeriesShown,
        (t.pageSeriesNew - t.pageSeriesShown) / coldBlockMs);
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    quorvel::bench::TBenchDesktop& dialogs = quorvel::bench::InstallBenchDesktop();
    const quorvel::bench::TLetGoAtEnd formGoes(gForm);
    const std::uint64_t sparseGiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const std::uint64_t fileMiB = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4096;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const std::uint64_t realGiB =
        argc > 5 && std::strcmp(argv[4], "real") == 0 ? std::strtoull(argv[5], nullptr, 10) : 0;

    // Without a display (the smoke test) the start-up is not measured.
    quorvel::bench::TDisplayWatch display;
    const bool displayed = display.Open();
    if (!displayed) {
        std::printf("no X display with the DAMAGE extension (Xvfb has it): the start-up is not "
                    "measured\n");
    }
    const auto startupMs = [&] {
        std::vector<double> launches;
        for (int i = 0; displayed && i < 5; ++i) {
            const double ms = quorvel::bench::TimeToFirstPaint(display, QUORVEL_PROGRAM);
            if (ms < 0) {
                std::fprintf(stderr, "Quorvel did not paint\n");
                std::exit(2);
            }
            launches.push_back(ms);
        }
        return launches.empty() ? 0.0 : Median(launches);
    };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvel-fromdisk-XXXXXX"));
    const QString sparse = dir.filePath(QStringLiteral("sparse.bin"));
    const QString file = dir.filePath(QStringLiteral("bytes.bin"));
    const QString pattern = dir.filePath(QStringLiteral("pattern"));
    const QString real = dir.filePath(QStringLiteral("real.bin"));
    {
        QFile out(sparse);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(static_cast<qint64>(sparseGiB << 30))) {
            std::fprintf(stderr, "cannot make the sparse file\n");
            return 2;
        }
    }
    const std::uint64_t fileBytes = fileMiB << 20;
    WriteRandomFile(file, fileBytes);
    const std::string needle = "\x13\x37\xC0\xDE\x5A\xA5\x42\x24"; // not held: checked below
    quorvel::bench::WriteBytesFile(pattern, needle.data(), needle.size());

    const std::uint64_t bound = dialogs.FromDiskAbove();
    if (sparseGiB << 30 <= bound) {
        // A machine of more memory: the window's bound is set below the sparse file.
        dialogs.fromDiskAbove = (sparseGiB << 30) / 2;
        std::printf("the sparse file is not above the bound: the window's is set below it\n");
    }
    std::printf("Files shown from disk: the bound is %.1f GiB on this machine (%.1f GiB of "
                "memory, %ld cores); a sparse file of %llu GiB, a file of %llu MiB on the disk\n",
                static_cast<double>(bound) / (1 << 30),
                static_cast<double>(quorvel::SystemMemory()) / (1 << 30),
                sysconf(_SC_NPROCESSORS_ONLN), static_cast<unsigned long long>(sparseGiB),
                static_cast<unsigned long long>(fileMiB));

    // (a) The import of the sparse file beside the program's start-up, in turns.
    std::vector<double> importRatios;
    std::size_t rssBefore = 0;
    double rssGrowth = 0;
    double peakGrowth = 0;
    for (int r = 0; r <= rounds; ++r) {
        const double startup = startupMs();
        const double importMs = 1000 * ImportFromDisk(dialogs, sparse, rssBefore);
        if (r == 0) {
            // The first import of the run, as the first after the program's start.
            rssGrowth = MiBOver("VmRSS", rssBefore);
            peakGrowth = MiBOver("VmHWM", rssBefore);
            continue; // the first round also warms the file cache of the program and its libraries
        }
        std::printf("  round %d: import until painted %.1f ms; start-up to the first paint %.1f ms "
                    "(median of 5 launches)\n",
                    r, importMs, startup);
        if (displayed) {
            importRatios.push_back(importMs / (startup + kStartupSlackMs));
        }
    }
    std::printf("(a) the sparse file of %llu GiB imported as Hex with its conversion until "
                "painted, over start-up + 50 ms (goal 1.2):",
                static_cast<unsigned long long>(sparseGiB));
    quorvel::bench::PrintSpread(importRatios);
    std::printf("\n    memory of the first import over the start (the window shown before it): "
                "VmRSS %.1f MiB, VmHWM %.1f MiB (goal 64 MiB)\n",
                rssGrowth, peakGrowth);

    // (b) The actions, in the sparse file and in the file on the disk.
    const double coldBlock = ColdBlockMs(file, fileBytes);
    std::printf("(b) a cold pread of one 256 KiB block of the file on the disk: %.3f ms "
                "(median of 9)\n",
                coldBlock);
    std::printf("  in the view of the sparse file:\n");
    PrintActions(TimeActions(sparseGiB << 30), coldBlock);
    std::printf("    memory over the start after them: VmRSS %.1f MiB, VmHWM %.1f MiB\n",
                MiBOver("VmRSS", rssBefore), MiBOver("VmHWM", rssBefore));

    dialogs.fromDiskAbove = fileBytes / 2; // below the file: shown from disk
    DropPages(file);
    ImportFromDisk(dialogs, file, rssBefore);
    std::printf("  in the view of the %llu MiB file, its pages dropped from the page cache "
                "before the import:\n",
                static_cast<unsigned long long>(fileMiB));
    PrintActions(TimeActions(fileBytes), coldBlock);
    std::printf("    memory over the start after them: VmRSS %.1f MiB, VmHWM %.1f MiB\n",
                MiBOver("VmRSS", rssBefore), MiBOver("VmHWM", rssBefore));

    // The real file only where the disk holds it with 4 GiB to spare.
    struct statvfs disk {};
    const std::uint64_t freeBytes = ::statvfs(QFile::encodeName(dir.path()).constData(), &disk) == 0
                                        ? static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize
                                        : 0;
    if (realGiB > 0 && freeBytes < (realGiB + 4) << 30) {
        std::printf("  no real file of %llu GiB: the disk has %.1f GiB free\n",
                    static_cast<unsigned long long>(realGiB),
                    static_cast<double>(freeBytes) / (1 << 30));
    } else if (realGiB > 0) {
        std::printf("  the disk has %.1f GiB free\n", static_cast<double>(freeBytes) / (1 << 30));
        WriteRandomFile(real, realGiB << 30);
        dialogs.fromDiskAbove = realGiB << 30 > bound ? 0 : (realGiB << 30) / 2; // 0: the real one
        DropPages(real);
        const double startup = startupMs();
        const double importMs = 1000 * ImportFromDisk(dialogs, real, rssBefore);
        std::printf("  a file of %llu GiB of pseudo-random bytes on the disk, its pages dropped: "
                    "imported until painted %.1f ms, start-up %.1f ms, ratio %.2f (goal 1.2)\n",
                    static_cast<unsigned long long>(realGiB), importMs, startup,
                    importMs / (startup + kStartupSlackMs));
        PrintActions(TimeActions(realGiB << 30), coldBlock);
        std::printf("    memory over the start after them: VmRSS %.1f MiB, VmHWM %.1f MiB\n",
                    MiBOver("VmRSS", rssBefore), MiBOver("VmHWM", rssBefore));
        gForm.reset();
        QFile::remove(real);
    }

    // (c), (d) Find and Export over the file on the disk, the page cache warm.
    dialogs.fromDiskAbove = fileBytes / 2;
    ImportFromDisk(dialogs, file, rssBefore);
    quorvel::bench::ToolOnce(QStringLiteral("cat"), {file});
    TByteEdit& hex = FocusedHex();
    Key(hex, Qt::Key_Home, Qt::ControlModifier);
    quorvel::bench::FindThroughWindow(*gForm, needle);
    auto* status = test::Child<QLabel>(*gForm, "StatusPanel");
    if (status->text() != QStringLiteral("Not found")) {
        std::fprintf(stderr, "find: %s\n", qPrintable(status->text()));
        return 2;
    }
    std::vector<double> findSpeed;
    std::vector<double> exportRatios;
    for (int r = 0; r < rounds; ++r) {
        Key(hex, Qt::Key_Home, Qt::ControlModifier);
        QElapsedTimer timer;
        timer.start();
        test::Child<QAction>(*gForm, "MenuEditFindNext")->trigger();
        gForm->repaint();
        const double findSeconds = quorvel::bench::Seconds(timer);
        if (status->text() != QStringLiteral("Not found")) {
            std::fprintf(stderr, "find: %s\n", qPrintable(status->text()));
            return 2;
        }
        const double grep = quorvel::bench::ToolOnce(
            QStringLiteral("grep"),
            {QStringLiteral("-c"), QStringLiteral("-F"), QStringLiteral("-f"), pattern, file});
        dialogs.answer = QStringLiteral("/dev/null");
        timer.start();
        test::Child<QAction>(*gForm, "MenuFileExportBytes")->trigger();
        gForm->repaint();
        const double exportSeconds = quorvel::bench::Seconds(timer);
        if (status->text() != QStringLiteral("Finished exporting Hex bytes")) {
            std::fprintf(stderr, "export: %s\n", qPrintable(status->text()));
            return 2;
        }
        const double cp =
            quorvel::bench::ToolOnce(QStringLiteral("cp"), {file, QStringLiteral("/dev/null")});
        std::printf("  round %d: find %.3f s, grep -c -F %.3f s; export to /dev/null %.3f s, cp to "
                    "/dev/null %.3f s\n",
                    r, findSeconds, grep, exportSeconds, cp);
        std::fflush(stdout);
        findSpeed.push_back(grep / findSeconds);
        exportRatios.push_back(exportSeconds / cp);
    }
    std::printf("(c) Find next over the %llu MiB file, speed against grep -c -F (goal 0.5 or "
                "more):",
                static_cast<unsigned long long>(fileMiB));
    quorvel::bench::PrintSpread(findSpeed);
    std::printf("\n(d) Export, Bytes... of it to /dev/null over cp of it to /dev/null (goal 2 or "
                "less):");
    quorvel::bench::PrintSpread(exportRatios);
    std::printf("\n");
    return dialogs.errors == 0 ? 0 : 1;
}
