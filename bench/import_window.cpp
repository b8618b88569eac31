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
//        bench_import_window <bytes> hex one import of a hex text file of that size
//                                       ("4D 5A ..." and CR LF, 16 values to a line)
//        bench_import_window <bytes> [lf|hex] noconvert
//                                       the import alone: the window is closed once
//                                       the imported text is painted, which ends the
//                                       command before its conversion
//        ... quick                      beside cat and cp only (xxd and od take
//                                       minutes for gigabytes)
//        ... xxd                        with quick: one run of xxd -b beside the import
//                                       with its conversion
//        ... shift                      then a digit typed first in the Hex view and
//                                       Convert from Hex, beside xxd -b
//        ... delete                     the same with the first digit deleted instead
//        ... dec | bin                  with shift or delete: the Dec or Bin view (a dump
//                                       of the bytes too) edited, and converted from it
//        bench_import_window <bytes> xxd-dump
//                                       the same random bytes imported as a binary file
//                                       and as their xxd -g1 dump (File, Import from
//                                       file, Dump..., OK once the Read a dump window has
//                                       read it), each with its conversion, beside
//                                       quorvel-convert --from xxd --to bytes of the dump
//
// The import of a hex text file with its conversion is also timed beside quorvel-convert
// --from hex, once --to dec and once --to bin, of the same file (the two conversions
// the window makes, each the best of three, added).
//
// After a single import with its conversion, Clear all is clicked and timed until the
// window is painted, with the memory left over the start once it is given back; or,
// with `exit`, the Exit button, until the window is gone with its texts.
//
// A single import also gives the time until the imported view is painted with the
// status "Finished importing Hex file" (before the conversion), beside cat and xxd -b
// of the same file, and the resident memory it took over the start, per byte.
#include "BenchSupport.h"
#include "app/TApplication.h"
#include "common/Failures.h"
#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"
#include "engine/ImportEngine.h"
#include "main/MainUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using quorvel::TMainForm;
namespace test = quorvel::test;
using quorvel::bench::TBenchDesktop;

long CurrentRssKiB() {
    return static_cast<long>(quorvel::bench::ResidentBytes() / 1024);
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

using quorvel::bench::TBenchFile;

// The view that is edited before its Convert button is clicked, with the names its
// view, the button and the status of the conversion go by.
struct TEditedView {
    quorvel::TBaseKind kind;
    const char* view;
    const char* button;
    const char* converted;
};
constexpr TEditedView kEditedViews[] = {
    {quorvel::TBaseKind::bkHex, "MemoHex", "BtnConvFromHex",
     "Finished conversion from Hex to Dec and Bin"},
    {quorvel::TBaseKind::bkDec, "MemoDec", "BtnConvFromDec",
     "Finished conversion from Dec to Hex and Bin"},
    {quorvel::TBaseKind::bkBin, "MemoBin", "BtnConvFromBin",
     "Finished conversion from Bin to Hex and Dec"},
};
const TEditedView* gEdited = &kEditedViews[0];

struct RunResult {
    QString path;
    double seconds = 0;       // until the conversion's result is painted
    double importSeconds = 0; // until the imported text is painted, before the conversion
    std::size_t totalText = 0;
    long rssBeforeKiB = 0;
    long rssImportedKiB = 0; // when the imported text is painted
};

// Watches the status texts as screen readers are told them: when the import says it
// has finished, paints the window at once and notes the time and the memory, and, if
// asked, closes the window so that the command ends before its conversion.
class TImportWatch : public QObject {
public:
    TImportWatch(TMainForm& form, RunResult& result, const QElapsedTimer& timer, bool close,
                 QString finished = QStringLiteral("Finished importing Hex file"))
        : form_(form), result_(result), timer_(timer), close_(close),
          finished_(std::move(finished)) {
        test::Child<QWidget>(form, "StatusNotice")->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            test::Child<QLabel>(form_, "StatusPanel")->text() == finished_) {
            form_.repaint();
            result_.importSeconds = quorvel::bench::Seconds(timer_);
            result_.rssImportedKiB = CurrentRssKiB();
            if (close_) {
                form_.close();
            }
        }
        return false;
    }

private:
    TMainForm& form_;
    RunResult& result_;
    const QElapsedTimer& timer_;
    bool close_;
    QString finished_;
};

std::unique_ptr<TMainForm> gForm; // the window of the last import, kept for what follows

// A new main window in place of the last one, shown and exposed.
std::unique_ptr<TMainForm>& ShowNewForm() {
    gForm.reset();
    gForm = std::make_unique<TMainForm>();
    quorvel::bench::ShowAndWaitExposed(*gForm);
    QCoreApplication::processEvents();
    return gForm;
}

// The characters of the three views.
std::size_t ViewsText(const TMainForm& form) {
    return test::View(form, "MemoHex").Document().Size() +
           test::View(form, "MemoDec").Document().Size() +
           test::View(form, "MemoBin").Document().Size();
}

RunResult RunImport(TBenchDesktop& dialogs, const QString& dir, std::size_t size,
                    TBenchFile kind = TBenchFile::Random, bool convert = true) {
    const QString path = dir + QStringLiteral("/bench_%1.bin").arg(size);
    quorvel::bench::WriteBenchFile(path, size, kind);
    dialogs.answer = path;
    auto& form = ShowNewForm();

    RunResult result;
    result.path = path;
    result.rssBeforeKiB = CurrentRssKiB();
    QElapsedTimer timer;
    const TImportWatch watch(*form, result, timer, !convert);
    timer.start();
    // As the menu runs it: a closed window ends the command without a report.
    quorvel::RunGuarded(form.get(), [&] { form->ImportFromFile(quorvel::TBaseKind::bkHex); });
    if (convert) {
        form->repaint();
        QCoreApplication::processEvents();
    }
    result.seconds = quorvel::bench::Seconds(timer);
    result.totalText = ViewsText(*form);

    const QString status = test::Child<QLabel>(*form, "StatusPanel")->text();
    const QString expected = convert ? QStringLiteral("Finished conversion from Hex to Dec and Bin")
                                     : QStringLiteral("Converting from Hex to Dec and Bin...");
    if (status != expected || result.importSeconds == 0 ||
        test::View(*form, "MemoHex").Document().Size() !=
            (kind == TBenchFile::Random ? 3 * size - 1 : size)) {
        std::fprintf(stderr, "import of %zu bytes did not complete: %s\n", size,
                     qPrintable(status));
        std::exit(1);
    }
    return result;
}

// The import of the dump at `path` of `size` bytes through File, Import from file,
// Dump...: OK is pressed as soon as the Read a dump window has read the whole dump.
// `shownSeconds` gets the time until the window is first seen (the file opened and
// its start read for the detection; the window then reads the file itself), and
// `readSeconds` the time until OK.
RunResult RunDumpImport(TBenchDesktop& dialogs, const QString& path, std::size_t size,
                        double& shownSeconds, double& readSeconds) {
    dialogs.answer = path;
    auto& form = ShowNewForm();

    RunResult result;
    result.path = path;
    result.rssBeforeKiB = CurrentRssKiB();
    QElapsedTimer timer;
    const TImportWatch watch(*form, result, timer, false,
                             QStringLiteral("Finished importing Dump file"));
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal->objectName() != QStringLiteral("DumpForm")) {
            return;
        }
        if (shownSeconds == 0) {
            shownSeconds = quorvel::bench::Seconds(timer);
        }
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("BtnOk"));
        if (ok->isEnabled() &&
            !modal->findChild<QLabel*>(QStringLiteral("LblBytes"))->text().isEmpty()) {
            readSeconds = quorvel::bench::Seconds(timer);
            poll.stop();
            ok->click();
        }
    });
    poll.start();
    timer.start();
    quorvel::RunGuarded(form.get(), [&] { form->ImportDump(); });
    form->repaint();
    QCoreApplication::processEvents();
    result.seconds = quorvel::bench::Seconds(timer);
    poll.stop();
    result.totalText = ViewsText(*form);
    const QString status = test::Child<QLabel>(*form, "StatusPanel")->text();
    if (status != QStringLiteral("Finished conversion from Hex to Dec and Bin") ||
        result.importSeconds == 0 ||
        test::View(*form, "MemoHex").Document().Size() != 3 * size - 1) {
        std::fprintf(stderr, "import of the dump of %zu bytes did not complete: %s\n", size,
                     qPrintable(status));
        std::exit(1);
    }
    return result;
}

// The same random bytes imported as a binary file and as their xxd -g1 dump, each with
// its conversion, beside the command line's reading of the dump.
int CompareDumpImport(TBenchDesktop& dialogs, const QString& dir, std::size_t size) {
    const RunResult binary = RunImport(dialogs, dir, size);
    const QString dump = dir + QStringLiteral("/bench_%1.xxd").arg(size);
    {
        QProcess xxd;
        xxd.setStandardOutputFile(dump);
        xxd.start(QStringLiteral("xxd"), {QStringLiteral("-g1"), binary.path});
        if (!xxd.waitForFinished(-1) || xxd.exitCode() != 0) {
            std::fprintf(stderr, "xxd -g1 did not write the dump\n");
            return 2;
        }
    }
    double shown = 0;
    double read = 0;
    const RunResult imported = RunDumpImport(dialogs, dump, size, shown, read);
    const long peak = PeakRssKiB();
    gForm.reset();
    const double cli =
        quorvel::bench::ToolSeconds(QStringLiteral(QUORVEL_CONVERT_PROGRAM),
                                    {QStringLiteral("--from"), QStringLiteral("xxd"),
                                     QStringLiteral("--to"), QStringLiteral("bytes"), dump});
    const double goal = binary.seconds + cli;
    std::printf("bytes %zu as a binary file: imported and painted in %.3f s, with the conversion "
                "%.3f s\n",
                size, binary.importSeconds, binary.seconds);
    std::printf(
        "their xxd -g1 dump (%lld characters): the Read a dump window shown in %.3f s, "
        "the file read by it in %.3f s, imported and painted in %.3f s, with the conversion %.3f "
        "s; peak RSS of the "
        "run %.2f bytes per byte\n",
        static_cast<long long>(QFileInfo(dump).size()), shown, read, imported.importSeconds,
        imported.seconds, static_cast<double>(peak) * 1024.0 / static_cast<double>(size));
    std::printf("  quorvel-convert --from xxd --to bytes of the dump %.3f s; the dump's import "
                "with its conversion over the binary one's plus that read: %.2f (goal 2)\n",
                cli, goal > 0 ? imported.seconds / goal : 0.0);
    return dialogs.errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    quorvel::TApplication app(argc, argv);
    TBenchDesktop& dialogs = quorvel::bench::InstallBenchDesktop();
    // The last window goes before the application does.
    const quorvel::bench::TLetGoAtEnd formGoes(gForm);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 2;
    }

    if (argc > 1) {
        const auto size = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
        TBenchFile kind = TBenchFile::Random;
        bool convert = true;
        bool quick = false;
        bool exitToo = false;
        bool shift = false;
        bool deleteFirst = false;
        bool xxdOnce = false;
        for (int i = 2; i < argc; ++i) {
            const std::string option = argv[i];
            kind = option == "lf"    ? TBenchFile::LineFeeds
                   : option == "hex" ? TBenchFile::HexText
                                     : kind;
            convert = convert && option != "noconvert";
            quick = quick || option == "quick";
            exitToo = exitToo || option == "exit";
            shift = shift || option == "shift";
            deleteFirst = deleteFirst || option == "delete";
            gEdited = option == "dec"   ? &kEditedViews[1]
                      : option == "bin" ? &kEditedViews[2]
                                        : gEdited;
            xxdOnce = xxdOnce || option == "xxd";
        }
        if (std::string(argc > 2 ? argv[2] : "") == "xxd-dump") {
            return CompareDumpImport(dialogs, dir.path(), size);
        }
        const RunResult r = RunImport(dialogs, dir.path(), size, kind, convert);
        const double perByte = static_cast<double>(r.rssImportedKiB - r.rssBeforeKiB) * 1024.0 /
                               static_cast<double>(size);
        std::printf("bytes %zu: imported and painted in %.3f s, resident memory over the start "
                    "%.3f bytes per byte of the file\n",
                    size, r.importSeconds, perByte);
        quorvel::bench::PrintBesideTools("  the import alone", r.importSeconds, r.path, !quick);
        if (!convert) {
            return dialogs.errors == 0 ? 0 : 1;
        }
        std::printf("with the conversion: %.3f s (the conversion %.3f s), view text %zu "
                    "characters, peak RSS over the start %.3f bytes per byte of the file, "
                    "resident after it %.3f\n",
                    r.seconds, r.seconds - r.importSeconds, r.totalText,
                    static_cast<double>(PeakRssKiB() - r.rssBeforeKiB) * 1024.0 /
                        static_cast<double>(size),
                    static_cast<double>(CurrentRssKiB() - r.rssBeforeKiB) * 1024.0 /
                        static_cast<double>(size));
        if (kind == TBenchFile::HexText) {
            const QString program = QStringLiteral(QUORVEL_CONVERT_PROGRAM);
            const auto cli = [&](const char* to) {
                return quorvel::bench::ToolSeconds(
                    program, {QStringLiteral("--from"), QStringLiteral("hex"),
                              QStringLiteral("--to"), QString::fromLatin1(to), r.path});
            };
            const double dec = cli("dec");
            const double bin = cli("bin");
            const double both = dec + bin;
            std::printf("  beside quorvel-convert --from hex --to dec %.3f s and --to bin %.3f s "
                        "(%.3f s): the import with its conversion %.2f, the conversion alone "
                        "%.2f, the import alone %.2f\n",
                        dec, bin, both, both > 0 ? r.seconds / both : 0.0,
                        both > 0 ? (r.seconds - r.importSeconds) / both : 0.0,
                        both > 0 ? r.importSeconds / both : 0.0);
        }
        if (!quick) {
            quorvel::bench::PrintBesideDumpers("  with the conversion", r.seconds, r.path);
        } else if (xxdOnce) {
            const double xxd = quorvel::bench::ToolSeconds(QStringLiteral("xxd"),
                                                           {QStringLiteral("-b"), r.path}, 1);
            std::printf("  with the conversion: xxd -b %.3f s (ratio %.3f)\n", xxd,
                        xxd > 0 ? r.seconds / xxd : 0.0);
        }
        if (shift || deleteFirst) {
            // A digit typed or deleted first shifts every later pair of a hex dump:
            // Convert from Hex must walk (or shift) all of it. In a decimal or binary
            // dump the first group ends at the next space.
            QWidget* view = &test::View(*gForm, gEdited->view);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(view, deleteFirst ? Qt::Key_Delete : Qt::Key_1);
            const std::size_t stride = quorvel::DigitCount(gEdited->kind) + 1;
            if (test::View(*gForm, gEdited->view).Document().Size() !=
                stride * size - (deleteFirst ? 2 : 0)) {
                std::fprintf(stderr, "the first digit was not %s\n",
                             deleteFirst ? "deleted" : "typed");
                return 1;
            }
            QElapsedTimer converting;
            converting.start();
            QTest::mouseClick(test::Child<QPushButton>(*gForm, gEdited->button), Qt::LeftButton);
            gForm->repaint();
            const double seconds = quorvel::bench::Seconds(converting);
            std::printf("Convert after a digit %s first: %.3f s (%s), peak RSS over the start "
                        "%.3f bytes per byte of the file\n",
                        deleteFirst ? "deleted" : "typed", seconds,
                        qPrintable(test::Child<QLabel>(*gForm, "StatusPanel")->text()),
                        static_cast<double>(PeakRssKiB() - r.rssBeforeKiB) * 1024.0 /
                            static_cast<double>(size));
            const double xxd = quorvel::bench::ToolSeconds(QStringLiteral("xxd"),
                                                           {QStringLiteral("-b"), r.path}, 1);
            std::printf("  that Convert: xxd -b %.3f s (ratio %.4f)\n", xxd,
                        xxd > 0 ? seconds / xxd : 0.0);
            if (test::Child<QLabel>(*gForm, "StatusPanel")->text() !=
                QString::fromLatin1(gEdited->converted)) {
                return 1;
            }
        }
        QElapsedTimer timer;
        timer.start();
        if (exitToo) {
            QTest::mouseClick(test::Child<QPushButton>(*gForm, "BtnExit"), Qt::LeftButton);
            const double hidden = quorvel::bench::Milliseconds(timer);
            gForm.reset();
            const double gone = quorvel::bench::Milliseconds(timer);
            std::printf("Exit: the window hidden in %.2f ms (%.3f of a 16 ms frame), gone with "
                        "its texts in %.2f ms (%.3f)\n",
                        hidden, hidden / 16, gone, gone / 16);
        } else {
            QTest::mouseClick(test::Child<QPushButton>(*gForm, "BtnClear"), Qt::LeftButton);
            gForm->repaint();
            const double ms = quorvel::bench::Milliseconds(timer);
            QCoreApplication::processEvents(); // what is given back after the paint
            quorvel::WaitForReleasedMemory();  // given back a moment later, aside
            std::printf("Clear all: painted in %.2f ms (%.3f of a 16 ms frame); resident memory "
                        "over the start after it %.4f bytes per byte of the file\n",
                        ms, ms / 16,
                        static_cast<double>(CurrentRssKiB() - r.rssBeforeKiB) * 1024.0 /
                            static_cast<double>(size));
        }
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
