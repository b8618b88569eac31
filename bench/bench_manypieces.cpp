// A view's text after many scattered edits: the Hex view's text of an import (one dump
// piece), typed over at evenly spread places until it holds about 1,000 and then about
// 1,000,000 pieces, and with each what a user's keys and the caret field ask of it:
// typing a character, Backspace, the line and value under the caret, Go to a value, and
// the caret field's byte. Each is timed as the mean of many, at places spread over the
// text, and given as the ratio of the time with the many pieces to the time with the
// few (at most 2 is the aim: the tree of pieces answers each in a descent); memory per
// piece is what the store holds beyond its text's bytes, per piece. The baseline is a
// read of memory at a random place of a block as large as the many pieces' tree, each
// place taken from the read before: what a descent pays at each level that misses the
// processor's caches.
//
//   bench_manypieces [MiB] [few] [many]      (256 MiB, 1000 and 1000000 pieces by default)
#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"
#include "engine/TextPieces.h"
#include "engine/ValueMap.h"
#include "textview/TextStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using quorvel::TBaseKind;
using quorvel::TByteBlock;
using quorvel::TPieceTextStore;
using quorvel::TValueMap;
using Clock = std::chrono::steady_clock;

std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::shared_ptr<const TByteBlock> RandomBlock(std::size_t bytes) {
    quorvel::TBytes data;
    data.resize(bytes);
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>(Next(state) >> 24);
    }
    return TByteBlock::AdoptBytes(std::move(data));
}

struct TFigures {
    std::size_t pieces = 0;
    double typing = 0; // microseconds each
    double backspace = 0;
    double caret = 0;
    double goTo = 0;
    double field = 0;
    double bytesPerPiece = 0;
};

template <class F> double MeanMicroseconds(int count, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        f(i);
    }
    const std::chrono::duration<double, std::micro> took = Clock::now() - start;
    return took.count() / count;
}

// The Hex view's text of a `bytes` import, typed over at `edits` places spread over it;
// asked at places spread over it, or, `atCaret`, at one caret that moves by a character
// at a time, as a user's questions come.
TFigures Measure(const std::shared_ptr<const TByteBlock>& block, std::size_t edits, bool atCaret) {
    TPieceTextStore store;
    store.Assign({quorvel::DumpPiece(block, TBaseKind::bkHex)});
    const std::size_t bare = store.MemoryBytes();
    const std::size_t values = block->Size();
    std::uint64_t state = 88172645463325252ULL;
    for (std::size_t i = 0; i < edits; ++i) {
        // Two digits of a value typed over, as typing over it in place does.
        const std::size_t value = values / (edits + 1) * (i + 1) + Next(state) % 7;
        store.Replace(value * 3, 2, "4E");
    }
    TValueMap map(TBaseKind::bkHex);
    const quorvel::TPieceText& text = store.Text();
    (void)map.Count(text); // the steps of every piece, made once
    TFigures f;
    f.pieces = store.PieceCount();
    f.bytesPerPiece = static_cast<double>(store.MemoryBytes() - bare) /
                      static_cast<double>(std::max<std::size_t>(f.pieces - 1, 1));

    constexpr int kCount = 2000;
    std::vector<std::size_t> places(kCount);
    const std::size_t caret = (Next(state) % values) * 3 + 1;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Within a value.
        places[i] = atCaret ? caret + 3 * (i % 16) : (Next(state) % values) * 3 + 1;
    }
    // Typing a character and Backspace after it, each followed by what the caret field
    // asks at the caret, as the window asks after each key.
    std::size_t sink = 0;
    const auto caretField = [&](std::size_t pos) {
        const auto at = map.ValuesAt(text, pos, pos);
        sink += map.Count(text);
        if (at) {
            sink += map.ByteOf(text, at->first).value_or(0);
        }
    };
    f.typing = MeanMicroseconds(kCount, [&](int i) {
        store.Insert(places[static_cast<std::size_t>(i)], "7");
        caretField(places[static_cast<std::size_t>(i)] + 1);
    });
    f.backspace = MeanMicroseconds(kCount, [&](int i) {
        store.Erase(places[static_cast<std::size_t>(kCount - 1 - i)], 1);
        caretField(places[static_cast<std::size_t>(kCount - 1 - i)]);
    });
    // The line and the value the caret stands in.
    f.caret = MeanMicroseconds(kCount, [&](int i) {
        const std::size_t pos = places[static_cast<std::size_t>(i)];
        const std::size_t line = store.LineOf(pos);
        sink += store.LineStart(line) + store.CrLfBefore(line);
        sink += map.StateBefore(text, pos).started;
    });
    // Go to a value: where it starts, and its line.
    f.goTo = MeanMicroseconds(kCount, [&](int i) {
        const std::size_t value = places[static_cast<std::size_t>(i)] / 3;
        sink += store.LineOf(map.StartOf(text, value));
    });
    // The caret field's byte at the caret.
    f.field =
        MeanMicroseconds(kCount, [&](int i) { caretField(places[static_cast<std::size_t>(i)]); });
    if (sink == 42) {
        std::puts("");
    }
    return f;
}

// The baseline: one read of memory at a random place of a block of `bytes`, each read's
// place taken from the one before (as a descent's next node is), in microseconds.
double RandomReadMicroseconds(std::size_t bytes) {
    constexpr std::size_t kLine = 64 / sizeof(std::uint64_t);
    const std::size_t lines = std::max<std::size_t>(bytes / 64, 2);
    std::vector<std::uint64_t> memory(lines * kLine);
    // One cycle through every line in a random order (Sattolo's shuffle).
    std::vector<std::uint32_t> order(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = lines - 1; i > 0; --i) {
        std::swap(order[i], order[Next(state) % i]);
    }
    for (std::size_t i = 0; i < lines; ++i) {
        memory[order[i] * kLine] = order[(i + 1) % lines];
    }
    constexpr int kReads = 20000;
    std::uint64_t at = 0;
    const double each = MeanMicroseconds(kReads, [&](int) { at = memory[at * kLine]; });
    if (at == lines) {
        std::puts("");
    }
    return each;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    const std::size_t few = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
    const std::size_t many = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
    const auto block = RandomBlock(mib << 20);
    // Each edit makes two pieces: the value typed and the rest of the dump after it.
    for (const bool atCaret : {false, true}) {
        const TFigures a = Measure(block, few / 2, atCaret);
        const TFigures b = Measure(block, many / 2, atCaret);
        std::printf("Hex view of a %zu MiB import, typed over at spread places, asked %s "
                    "(microseconds each)\n",
                    mib, atCaret ? "at a caret moved by a value" : "at places spread over it");
        std::printf("  %-44s %12zu %12zu %8s\n", "pieces", a.pieces, b.pieces, "ratio");
        const auto row = [](const char* what, double x, double y) {
            std::printf("  %-44s %12.3f %12.3f %8.2f\n", what, x, y, y / x);
        };
        row("typing a character, then the caret field", a.typing, b.typing);
        row("Backspace, then the caret field", a.backspace, b.backspace);
        row("a caret question (its line, CR LF, value)", a.caret, b.caret);
        row("Go to a value (its start and line)", a.goTo, b.goTo);
        row("the caret field's value (value, count, byte)", a.field, b.field);
        std::printf("  %-44s %12.0f %12.0f\n", "memory per piece (bytes)", a.bytesPerPiece,
                    b.bytesPerPiece);
        if (!atCaret) {
            // What one miss of the processor's caches costs in a tree of that size.
            const double read = RandomReadMicroseconds(
                static_cast<std::size_t>(b.bytesPerPiece * static_cast<double>(b.pieces)));
            std::printf("  %-44s %12s %12.3f\n", "baseline: a random read of as much memory", "",
                        read);
        }
    }
    return 0;
}
