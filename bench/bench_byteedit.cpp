// Benchmark of the text view widget alone: with a large text in the view, how long
// typing a character, Page Down, Ctrl+End and a wheel step take until the view is
// repainted, each beside a memcpy of the whole text as the baseline of the same run.
// Also the write of the text and the memory it holds per character.
//
// With "dump", the view holds instead the hex dump of MiB mebibytes of bytes as one
// piece, as an import of a binary file shows it (three characters per byte, made as
// they are drawn); the baseline is then a memcpy of the bytes.
//
// With "rows", the view shows rows of 16 values with their offsets and characters, and
// the switch of the rows setting (16 and 32 values a row in turn) is timed too, and moves
// to places whose rows were never laid out: the scroll bar, the scroll of a linked view
// to a value, Ctrl+End after an edit at the start.
//
// With "lines", the text (not a dump) has a line feed after every 16 values.
//
// Usage: bench_byteedit [MiB] [dump] [rows] [lines]   (100 MiB by default; offscreen unless
// a display is set)
#include "bench/Figures.h"
#include "bench/ViewTiming.h"
#include "engine/TextPieces.h"
#include "textview/ByteEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using quorvel::TByteEdit;
using quorvel::bench::Median;
using quorvel::bench::Milliseconds;
using quorvel::bench::ResidentBytes;
using quorvel::bench::SendKey;

constexpr int kRepeats = 41;

// The median time of `action` followed by a synchronous repaint of the view.
// The slowest single run of any action timed by TimeRepaint.
double gSlowest = 0;

double TimeRepaint(TByteEdit& edit, const std::function<void()>& prepare,
                   const std::function<void()>& action) {
    std::vector<double> samples;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        edit.viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        action();
        edit.viewport()->repaint();
        samples.push_back(Milliseconds(timer));
        gSlowest = std::max(gSlowest, samples.back());
    }
    return Median(samples);
}

// A hex dump on one line, as an import writes it: "4F A0 13 ..."; with `lines`, a line
// feed in place of every 16th space.
std::string HexDump(std::size_t size, bool lines) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(size, ' ');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        state = state * 1103515245U + 12345U;
        text[i] = digits[(state >> 16) & 15];
        text[i + 1] = digits[(state >> 20) & 15];
        if (lines && i % 48 == 45) {
            text[i + 2] = '\n';
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    QApplication app(argc, argv);
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const std::size_t size = std::max<std::size_t>(mib, 1) << 20;
    bool dump = false;
    bool rows = false;
    bool lineFeeds = false;
    for (int i = 2; i < argc; ++i) {
        dump = dump || std::strcmp(argv[i], "dump") == 0;
        rows = rows || std::strcmp(argv[i], "rows") == 0;
        lineFeeds = lineFeeds || std::strcmp(argv[i], "lines") == 0;
    }

    TByteEdit edit;
    quorvel::bench::ShowBenchView(edit);

    const std::size_t before = ResidentBytes();
    std::string text = dump ? std::string(size, '\0') : HexDump(size, lineFeeds);
    if (dump) {
        std::uint32_t state = 12345;
        for (char& c : text) {
            state = state * 1103515245U + 12345U;
            c = static_cast<char>(state >> 16);
        }
    }
    // Baseline: a copy of the same number of bytes.
    std::vector<double> copies;
    std::string target(size, '\0');
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::memcpy(target.data(), text.data(), size);
        copies.push_back(Milliseconds(timer));
    }
    const double memcpyMs = Median(copies);
    target = std::string();
    target.shrink_to_fit();

    QElapsedTimer write;
    write.start();
    if (dump) {
        edit.SetPieces({quorvel::DumpPiece(quorvel::TByteBlock::Adopt(std::move(text)),
                                           quorvel::TBaseKind::bkHex)});
    } else {
        edit.SetText(std::move(text));
    }
    if (rows) {
        edit.SetValueRows({quorvel::TBaseKind::bkHex, 16});
        edit.SetRowMargins({true, true, true});
    }
    edit.viewport()->repaint();
    const double writeMs = Milliseconds(write);
    const std::size_t held = ResidentBytes() - std::min(before, ResidentBytes());
    const std::size_t written = edit.Document().Size();
    auto perCharacter = [&] {
        const std::size_t now = ResidentBytes() - std::min(before, ResidentBytes());
        return static_cast<double>(now) / static_cast<double>(edit.Document().Size());
    };

    // The first character typed makes room for edits in the written text: once.
    QElapsedTimer first;
    SendKey(&edit, Qt::Key_End, Qt::ControlModifier);
    first.start();
    SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    edit.viewport()->repaint();
    const double firstTypeMs = Milliseconds(first);

    const double typeEnd = TimeRepaint(
        edit, [] {}, [&] { SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("A")); });
    // Each time at the other end of the text from the last edit.
    bool nearStart = false;
    const double typeFar = TimeRepaint(
        edit,
        [&] {
            nearStart = !nearStart;
            const std::size_t n = edit.Document().Size();
            edit.SetSelStart(nearStart ? n / 8 : n - n / 8);
        },
        [&] { SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("A")); });
    const double afterEdits = perCharacter();
    const double pageDown = TimeRepaint(
        edit, [] {}, [&] { SendKey(&edit, Qt::Key_PageDown, Qt::NoModifier); });
    const double ctrlEnd = TimeRepaint(
        edit, [&] { SendKey(&edit, Qt::Key_Home, Qt::ControlModifier); },
        [&] { SendKey(&edit, Qt::Key_End, Qt::ControlModifier); });
    const double wheel = TimeRepaint(
        edit, [] {},
        [&] {
            const QPointF at(10, 10);
            QWheelEvent step(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(edit.viewport(), &step);
        });
    const double click = TimeRepaint(
        edit, [] {},
        [&] {
            const QPointF at(150, 30);
            QMouseEvent press(QEvent::MouseButtonPress, at, edit.viewport()->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit.viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, edit.viewport()->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(edit.viewport(), &release);
        });
    const double selectAll = TimeRepaint(
        edit, [&] { SendKey(&edit, Qt::Key_Home, Qt::ControlModifier); },
        [&] { SendKey(&edit, Qt::Key_A, Qt::ControlModifier); });
    const double doubleClick = TimeRepaint(
        edit, [] {},
        [&] {
            const QPointF at(150, 30);
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, edit.viewport()->mapToGlobal(at),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit.viewport(), &twice);
            QMouseEvent release(QEvent::MouseButtonRelease, at, edit.viewport()->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(edit.viewport(), &release);
        });
    const double undo = TimeRepaint(
        edit, [&] { SendKey(&edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("B")); },
        [&] { SendKey(&edit, Qt::Key_Z, Qt::ControlModifier); });
    const double backspace = TimeRepaint(
        edit, [&] { SendKey(&edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("B")); },
        [&] { SendKey(&edit, Qt::Key_Backspace, Qt::NoModifier); });
    const double redo = TimeRepaint(
        edit,
        [&] {
            SendKey(&edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("B"));
            SendKey(&edit, Qt::Key_Z, Qt::ControlModifier);
        },
        [&] { SendKey(&edit, Qt::Key_Y, Qt::ControlModifier); });
    QGuiApplication::clipboard()->setText(QStringLiteral("4D 5A 90 00 "));
    const double paste = TimeRepaint(
        edit, [] {}, [&] { SendKey(&edit, Qt::Key_V, Qt::ControlModifier); });
    const double barDrag = TimeRepaint(
        edit, [] {},
        [&] {
            QScrollBar* bar = edit.verticalScrollBar();
            bar->setSliderPosition(bar->sliderPosition() == bar->maximum() / 3
                                       ? bar->maximum() / 2
                                       : bar->maximum() / 3);
        });

    // With rows: moves to places not shown before, whose rows nothing has laid out yet.
    int fresh = 0;
    auto freshPlace = [&](std::size_t count) {
        fresh = (fresh + 17) % 97;
        return count / 97 * static_cast<std::size_t>(fresh) + static_cast<std::size_t>(fresh);
    };
    const double barFresh =
        rows ? TimeRepaint(
                   edit, [] {},
                   [&] {
                       QScrollBar* bar = edit.verticalScrollBar();
                       bar->setSliderPosition(
                           static_cast<int>(freshPlace(static_cast<std::size_t>(bar->maximum()))));
                   })
             : 0;
    // As a linked view is scrolled to the first value of another view (three characters a
    // value).
    const double linkedScroll =
        rows ? TimeRepaint(
                   edit, [] {}, [&] { edit.ScrollToValue(freshPlace(edit.Document().Size() / 3)); })
             : 0;
    const double ctrlEndAfterStart =
        rows ? TimeRepaint(
                   edit,
                   [&] {
                       SendKey(&edit, Qt::Key_Home, Qt::ControlModifier);
                       SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
                   },
                   [&] { SendKey(&edit, Qt::Key_End, Qt::ControlModifier); })
             : 0;

    bool wide = false;
    const double switchRows =
        rows ? TimeRepaint(
                   edit, [] {},
                   [&] {
                       wide = !wide;
                       edit.SetValueRows({quorvel::TBaseKind::bkHex, wide ? std::size_t{32} : 16});
                   })
             : 0;

    std::printf("text view with %s %zu MiB %s%s (%zu characters; median of %d, ms; "
                "memcpy of the %s: %.2f ms)\n",
                dump ? "the hex dump of" : "", mib,
                lineFeeds && !dump ? "in lines of 16 values" : "on one line",
                rows ? ", in rows of 16 values with offsets and characters" : "",
                edit.Document().Size(), kRepeats, dump ? "bytes" : "text", memcpyMs);
    if (rows) {
        std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "rows setting switched (16, 32)",
                    switchRows, switchRows / memcpyMs);
        std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "scroll bar moved to a new place",
                    barFresh, barFresh / memcpyMs);
        std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "a linked scroll to a new place",
                    linkedScroll, linkedScroll / memcpyMs);
        std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Ctrl+End after typing at the start",
                    ctrlEndAfterStart, ctrlEndAfterStart / memcpyMs);
    }
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "write (SetText + first paint)", writeMs,
                writeMs / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "first character typed", firstTypeMs,
                firstTypeMs / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "typing a character at the end", typeEnd,
                typeEnd / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "typing far from the last edit", typeFar,
                typeFar / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Page Down", pageDown, pageDown / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Ctrl+End from the start", ctrlEnd,
                ctrlEnd / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "wheel step", wheel, wheel / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "scroll bar moved", barDrag,
                barDrag / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "a click in the text", click,
                click / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Select all (Ctrl+A)", selectAll,
                selectAll / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "a double click (a word)", doubleClick,
                doubleClick / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Undo of a character typed", undo,
                undo / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Backspace", backspace, backspace / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "Redo of a character typed", redo,
                redo / memcpyMs);
    std::printf("  %-34s %9.3f ms  %6.2f x memcpy\n", "a paste of four values", paste,
                paste / memcpyMs);
    std::printf("  the slowest single run of any of these actions: %.3f ms (%.2f of a 16 ms "
                "frame)\n",
                gSlowest, gSlowest / 16);
    std::printf("  memory held after the write: %.3f bytes per character; after the edits: "
                "%.3f; by the store's count: %.3f\n",
                static_cast<double>(held) / static_cast<double>(written), afterEdits,
                static_cast<double>(edit.Document().Store().MemoryBytes()) /
                    static_cast<double>(edit.Document().Size()));

    if (dump || rows) {
        return 0;
    }
    // A text of line feeds only: the index of line starts is what it costs.
    const std::size_t lines = 2000000;
    edit.Clear();
    QElapsedTimer writeLines;
    writeLines.start();
    edit.SetText(std::string(lines, '\n'));
    edit.viewport()->repaint();
    const double writeLinesMs = Milliseconds(writeLines);
    const double linesEnd = TimeRepaint(
        edit, [&] { SendKey(&edit, Qt::Key_Home, Qt::ControlModifier); },
        [&] { SendKey(&edit, Qt::Key_End, Qt::ControlModifier); });
    const double linesType = TimeRepaint(
        edit, [&] { edit.SetSelStart(lines / 2); },
        [&] { SendKey(&edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("A")); });
    std::printf("text view with %zu line feeds\n", lines);
    std::printf("  %-34s %9.3f ms\n", "write (SetText + first paint)", writeLinesMs);
    std::printf("  %-34s %9.3f ms\n", "Ctrl+End from the start", linesEnd);
    std::printf("  %-34s %9.3f ms\n", "typing a character in the middle", linesType);
    // (The resident size says little here: the freed big text's memory is reused.)
    std::printf("  memory held by the store: %.1f bytes per line (the line feed included)\n",
                static_cast<double>(edit.Document().Store().MemoryBytes()) /
                    static_cast<double>(lines));
    return 0;
}
