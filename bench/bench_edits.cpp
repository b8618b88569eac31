// Benchmark of whole-text edits in the text view, and of the screen reader's offsets in
// a text of many lines, each beside a memcpy of the text as the baseline of the same
// run:
// - with a hex dump of N MiB of bytes (3 N MiB of text on one line, as an import of N
//   MiB shows it): Select all + Delete, its Undo, a paste of 50 MB at the end and a
//   character typed after it, each until repainted, with the memory they hold;
// - with 6 million lines: the offset of a position near the end and the position of
//   an offset, as a screen reader asks for them, plain and with 10,000 characters
//   beyond U+FFFF in the text.
//
// Usage: bench_edits [MiB of bytes]   (256 by default; offscreen unless a display is set)
#include "bench/Figures.h"
#include "bench/ViewTiming.h"
#include "textview/ByteEdit.h"
#include "textview/ByteEditAccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using quorvel::TByteEdit;
using quorvel::bench::Median;
using quorvel::bench::Milliseconds;
using quorvel::bench::ResidentBytes;
using quorvel::bench::SendKey;

// The time of a key and the repaint after it.
double KeyUntilRepainted(TByteEdit& edit, int key, Qt::KeyboardModifiers modifiers,
                         const QString& text = {}) {
    edit.viewport()->repaint();
    QElapsedTimer timer;
    timer.start();
    SendKey(&edit, key, modifiers, text);
    edit.viewport()->repaint();
    return Milliseconds(timer);
}

std::string HexDump(std::size_t bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(bytes * 3 - 1, ' ');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        state = state * 1103515245U + 12345U;
        text[i] = digits[(state >> 16) & 15];
        text[i + 1] = digits[(state >> 20) & 15];
    }
    return text;
}

double MemcpyMs(const std::string& text) {
    std::string target(text.size(), '\0');
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::memcpy(target.data(), text.data(), text.size());
        best = std::min(best, Milliseconds(timer));
    }
    return best;
}

void Row(const char* what, double ms, double memcpyMs) {
    std::printf("  %-44s %9.3f ms  %7.4f x memcpy  %5.2f of a 16 ms frame\n", what, ms,
                ms / memcpyMs, ms / 16.0);
}

// The median time of `query` over `rounds` calls, in milliseconds.
template <class Query> double QueryMs(std::size_t rounds, Query&& query) {
    std::vector<double> samples;
    for (std::size_t i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        query(i);
        samples.push_back(Milliseconds(timer));
    }
    return Median(std::move(samples));
}

void WholeTextEdits(TByteEdit& edit, std::size_t mib) {
    const std::size_t before = ResidentBytes();
    std::string text = HexDump(mib << 20);
    const double memcpyMs = MemcpyMs(text);
    const std::size_t size = text.size();
    edit.SetText(std::move(text));
    edit.viewport()->repaint();
    auto perChar = [&] {
        return static_cast<double>(ResidentBytes() - std::min(before, ResidentBytes())) /
               static_cast<double>(size);
    };
    std::printf("text view with the hex dump of %zu MiB (%zu characters on one line; memcpy "
                "of it: %.1f ms)\n",
                mib, size, memcpyMs);
    std::printf("  memory held after the write: %.3f bytes per character\n", perChar());
    SendKey(&edit, Qt::Key_A, Qt::ControlModifier);
    Row("Select all + Delete, until repainted", KeyUntilRepainted(edit, Qt::Key_Delete, {}),
        memcpyMs);
    std::printf("  memory held after it: %.3f bytes per character of the text\n", perChar());
    Row("its Undo, until repainted", KeyUntilRepainted(edit, Qt::Key_Z, Qt::ControlModifier),
        memcpyMs);
    std::printf("  memory held after it: %.3f bytes per character of the text\n", perChar());
    Row("its Redo, until repainted", KeyUntilRepainted(edit, Qt::Key_Y, Qt::ControlModifier),
        memcpyMs);
    Row("Undo again, until repainted", KeyUntilRepainted(edit, Qt::Key_Z, Qt::ControlModifier),
        memcpyMs);

    // A paste of 50 MB at the end, then typing after it.
    const std::size_t pasted = 50'000'000;
    QGuiApplication::clipboard()->setText(QString::fromStdString(HexDump(pasted / 3)));
    SendKey(&edit, Qt::Key_End, Qt::ControlModifier);
    const std::size_t beforePaste = ResidentBytes();
    Row("paste of 50 MB at the end, until repainted",
        KeyUntilRepainted(edit, Qt::Key_V, Qt::ControlModifier), memcpyMs);
    std::printf("  memory the paste added: %.3f bytes per character pasted\n",
                static_cast<double>(ResidentBytes() - std::min(beforePaste, ResidentBytes())) /
                    static_cast<double>(pasted));
    QGuiApplication::clipboard()->clear();
    const std::size_t beforeTyping = ResidentBytes();
    std::vector<double> typing;
    for (int i = 0; i < 21; ++i) {
        typing.push_back(KeyUntilRepainted(edit, Qt::Key_A, {}, QStringLiteral("A")));
    }
    Row("typing after the paste (median of 21)", Median(typing), memcpyMs);
    std::printf("  memory the 21 characters added: %.1f KiB\n",
                static_cast<double>(ResidentBytes() - std::min(beforeTyping, ResidentBytes())) /
                    1024.0);
    edit.Clear();
}

void ReaderOffsets(TByteEdit& edit) {
    const std::size_t lines = 6'000'000;
    std::string text;
    text.reserve(lines * 6);
    for (std::size_t i = 0; i < lines; ++i) {
        text += "4F A\r\n";
    }
    const double memcpyMs = MemcpyMs(text);
    const std::size_t size = text.size();
    edit.SetText(std::move(text));
    const auto& doc = edit.Document();
    std::printf("%zu lines of CR LF (memcpy of the text: %.1f ms)\n", lines, memcpyMs);
    const double offset = QueryMs(
        101, [&](std::size_t i) { (void)quorvel::AccessibleOffset(doc, size - 1 - 7 * i); });
    Row("offset of a position near the end", offset, memcpyMs);
    const std::size_t last = quorvel::AccessibleOffset(doc, size);
    const double position = QueryMs(101, [&](std::size_t i) {
        (void)quorvel::PositionOfAccessibleOffset(doc, last - 1 - 5 * i);
    });
    Row("position of an offset near the end", position, memcpyMs);

    // 10,000 characters beyond U+FFFF spread over the first million lines.
    for (int i = 0; i < 10000; ++i) {
        edit.ReplaceRange(static_cast<std::size_t>(i) * 600, 0, QStringLiteral("\U0001F600"));
    }
    const std::size_t withWide = edit.Document().Size();
    Row("... with 10,000 emoji: offset near the end",
        QueryMs(101,
                [&](std::size_t i) { (void)quorvel::AccessibleOffset(doc, withWide - 1 - 7 * i); }),
        memcpyMs);
    const std::size_t lastWide = quorvel::AccessibleOffset(doc, withWide);
    Row("... with 10,000 emoji: position of an offset",
        QueryMs(101,
                [&](std::size_t i) {
                    (void)quorvel::PositionOfAccessibleOffset(doc, lastWide - 1 - 5 * i);
                }),
        memcpyMs);
    edit.Clear();
}

} // namespace

int main(int argc, char** argv) {
    quorvel::bench::UseOffscreenUnlessDisplayed();
    QApplication app(argc, argv);
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    TByteEdit edit;
    quorvel::bench::ShowBenchView(edit);
    WholeTextEdits(edit, std::max<std::size_t>(mib, 1));
    ReaderOffsets(edit);
    return 0;
}
