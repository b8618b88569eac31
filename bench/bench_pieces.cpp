// Benchmark of Convert on texts held as pieces, as a large import leaves them: the hex
// dump of N MiB of random bytes, converted whole, after scattered edits that keep values
// whole, after a digit typed before it or its first digit deleted (every later pair
// shifted by a nibble), and after 1000 digits deleted through it; the decimal and binary
// dumps with their first digit deleted (the first group ends at the next space); each
// beside a memcpy of the N MiB of bytes in the same run, with the memory each
// conversion's targets hold per byte of the file; and a hex text file of N MiB (lines
// of 16 values) converted.
//
// Usage: bench_pieces [MiB] [Google Benchmark flags]   (256 MiB by default)
#include "engine/BaseKind.h"
#include "engine/BigBuffer.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"

#include "bench/RunTimes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

namespace {

using quorvel::TBaseKind;
using quorvel::TByteBlock;
using quorvel::TPiece;
using quorvel::TPieceConversion;
using quorvel::TPieceKind;
using quorvel::TPieceList;
using quorvel::TPieceText;

std::size_t gBytes = std::size_t{256} << 20;

std::shared_ptr<const TByteBlock> RandomBlock() {
    static const std::shared_ptr<const TByteBlock> block = [] {
        quorvel::TBytes bytes;
        bytes.resize(gBytes);
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (char& b : bytes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            b = static_cast<char>(state >> 24);
        }
        return TByteBlock::AdoptBytes(std::move(bytes));
    }();
    return block;
}

// What is done to the view of the import before Convert.
enum class TEdit {
    None,
    DigitTyped,   // a digit typed first
    FirstDeleted, // the first digit deleted
    Deleted1000,  // 1000 digits deleted, spread through it
};

// The view of the import in `base`: 1000 values typed over where `edits`, then `edit`.
TPieceText Imported(TBaseKind base, bool edits, TEdit edit) {
    TPieceText text;
    text.Assign({quorvel::DumpPiece(RandomBlock(), base)});
    const std::size_t values = gBytes;
    const std::size_t stride = quorvel::DigitCount(base) + 1;
    for (std::size_t i = 0; edits && i < 1000; ++i) {
        // Replaces one value's two digits somewhere in the dump, as typing over it does.
        const std::size_t value = values / 1001 * (i + 1);
        text.Replace(value * 3, 2, {quorvel::StoredPiece(TByteBlock::Adopt(std::string("4E")))});
    }
    switch (edit) {
    case TEdit::None:
        break;
    case TEdit::DigitTyped:
        text.Replace(0, 0, {quorvel::StoredPiece(TByteBlock::Adopt(std::string("1")))});
        break;
    case TEdit::FirstDeleted:
        text.Replace(0, 1, {});
        break;
    case TEdit::Deleted1000:
        // From the end back, so that each place is where it was before the deletions.
        for (std::size_t i = 1000; i > 0; --i) {
            text.Replace(values / 1001 * i * stride + i % (stride - 1), 1, {});
        }
        break;
    }
    return text;
}

// A hex text file of N MiB as its import leaves it: one stored piece of random values,
// single spaces, CR LF after every 16 values.
TPieceText HexTextFile() {
    static const std::shared_ptr<const TByteBlock> block = [] {
        static const char digits[] = "0123456789ABCDEF";
        quorvel::TBytes text;
        text.reserve(gBytes);
        std::uint64_t state = 0x2545F4914F6CDD1DULL;
        for (std::size_t values = 0; text.size() + 4 <= gBytes; ++values) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            text += digits[(state >> 20) & 15];
            text += digits[(state >> 24) & 15];
            text += values % 16 == 15 ? "\r\n" : " ";
        }
        return TByteBlock::AdoptBytes(std::move(text));
    }();
    TPieceText text;
    text.Assign({quorvel::StoredPiece(block)});
    return text;
}

// Bytes the targets hold beyond the source's blocks.
std::size_t TargetBytes(const TPieceConversion& r, const TPieceText& source) {
    std::unordered_set<const TByteBlock*> seen;
    source.ForEachPiece([&](const TPiece& p) { seen.insert(p.block.get()); });
    std::size_t bytes = 0;
    for (const TPieceList* list : {&r.first, &r.second}) {
        for (const TPiece& p : *list) {
            if (seen.insert(p.block.get()).second) {
                bytes += p.block->Capacity();
            }
        }
        bytes += list->size() * sizeof(TPiece);
    }
    return bytes;
}

void Register(const char* name, TBaseKind base, bool edits, TEdit edit, bool textFile = false) {
    benchmark::RegisterBenchmark(name, [base, edits, edit, textFile](benchmark::State& state) {
        const TPieceText text = textFile ? HexTextFile() : Imported(base, edits, edit);
        std::size_t held = 0;
        for (auto _ : state) {
            const TPieceConversion r = quorvel::ConvertToPieces(base, text);
            held = TargetBytes(r, text);
            benchmark::DoNotOptimize(r.first.data());
        }
        state.counters["target bytes per byte"] =
            static_cast<double>(held) / static_cast<double>(gBytes);
    })->Unit(benchmark::kMillisecond);
}

void RunMemcpy(benchmark::State& state) {
    const char* from = RandomBlock()->Data();
    quorvel::TBytes to;
    to.resize(gBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from, gBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void PrintRatios(const std::map<std::string, double>& times) {
    const auto copy = times.find("memcpy");
    if (copy == times.end()) {
        return;
    }
    std::printf("\nTime over memcpy of the %zu MiB of bytes (%.3f ms):\n", gBytes >> 20,
                copy->second * 1e3);
    for (const auto& [name, seconds] : times) {
        std::printf("  %-40s %10.3f ms  ratio %8.4f\n", name.c_str(), seconds * 1e3,
                    seconds / copy->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        gBytes = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) << 20;
        for (int i = 1; i + 1 < argc; ++i) {
            argv[i] = argv[i + 1];
        }
        --argc;
    }
    benchmark::RegisterBenchmark("memcpy", RunMemcpy)->Unit(benchmark::kMillisecond);
    constexpr TBaseKind kHex = TBaseKind::bkHex;
    Register("Convert the import", kHex, false, TEdit::None);
    Register("Convert after 1000 edits of a value", kHex, true, TEdit::None);
    Register("Convert after a digit typed first", kHex, false, TEdit::DigitTyped);
    Register("Convert after the first digit deleted", kHex, false, TEdit::FirstDeleted);
    Register("Convert after 1000 digits deleted", kHex, false, TEdit::Deleted1000);
    Register("Dec: Convert after the first digit deleted", TBaseKind::bkDec, false,
             TEdit::FirstDeleted);
    Register("Bin: Convert after the first digit deleted", TBaseKind::bkBin, false,
             TEdit::FirstDeleted);
    Register("Convert a hex text file of as many bytes", kHex, false, TEdit::None, true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    quorvel::bench::TRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.Seconds());
    benchmark::Shutdown();
    return 0;
}
