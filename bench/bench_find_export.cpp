// Find and Export at the size of a large import, each beside the standard tool that
// does the same to the same bytes, in turns within one run:
//   - Find of a 4-byte pattern that is absent, over the Hex view of the import (one dump
//     of the file's bytes), beside `grep -c -F` of the pattern over the file;
//   - Export of the view's bytes through QSaveFile (written whole, synced to the disk,
//     then put in place) into a new file, beside `cp` of the file into a new file, and
//     beside `cp` with `sync` of the copy (which QSaveFile's sync matches);
//   - the caret field's work after an edit in that view (the value at the caret, the
//     count of values and the byte there), as a share of a 16 ms frame.
//
// Usage: bench_find_export [MiB (1024)] [rounds (5)] [Google Benchmark flags]
// After the table, each round's ratios and their median are printed.
#include "engine/TextPieces.h"
#include "engine/ValueBytes.h"
#include "engine/ValueMap.h"
#include "main/Exporter.h"

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/RunTimes.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <spawn.h>
#include <string.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace quorvel;

struct TData {
    std::string folder;
    std::string file;    // the bytes, as a file
    std::string pattern; // a file holding the pattern, for grep
    std::string needle;
    TPieceText text; // the bytes as the Hex view of their import holds them
    std::size_t bytes = 0;
};

TData& Data() {
    static TData data;
    return data;
}

void Prepare(std::size_t bytes) {
    TData& d = Data();
    d.bytes = bytes;
    std::string content = bench::FindBytes(bytes);
    const std::string needle = bench::AbsentPattern(content);
    d.needle = needle;
    char folder[] = "/tmp/quorvel-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    d.folder = folder;
    d.file = d.folder + "/bytes.bin";
    d.pattern = d.folder + "/pattern";
    bench::WriteBytesFile(QString::fromStdString(d.file), content.data(), content.size());
    bench::WriteBytesFile(QString::fromStdString(d.pattern), needle.data(), needle.size());
    d.text.Assign({DumpPiece(TByteBlock::Adopt(std::move(content)), TBaseKind::bkHex)});
}

// Runs a program with its output to /dev/null and waits for it.
void Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
}

// What the window's task progress costs the work: a clock read at every step.
bool Step(std::uint64_t /*done*/, std::uint64_t /*total*/) {
    benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    return true;
}

void FindAbsent(benchmark::State& state) {
    TData& d = Data();
    TValueMap map(TBaseKind::bkHex);
    for (auto _ : state) {
        const TFindResult found = FindBytes(map, d.text, d.needle, 0, true, Step);
        if (found.outcome != TFindOutcome::NotFound) {
            state.SkipWithError("the pattern was found");
        }
    }
}

void GrepAbsent(benchmark::State& state) {
    TData& d = Data();
    for (auto _ : state) {
        Run({"grep", "-c", "-F", "-f", d.pattern, d.file});
    }
}

void ExportAll(benchmark::State& state) {
    TData& d = Data();
    const QString out = QString::fromStdString(d.folder + "/export.bin");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(qPrintable(out)); // a new file, as cp makes one
        state.ResumeTiming();
        const TExportOutcome outcome =
            ExportBytes(out, d.text, TBaseKind::bkHex, 0, std::numeric_limits<std::size_t>::max(),
                        d.bytes, Step);
        if (outcome.end != TExportEnd::Written) {
            state.SkipWithError(qPrintable(outcome.reason));
        }
    }
}

void Copy(benchmark::State& state) {
    TData& d = Data();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove((d.folder + "/copy.bin").c_str());
        state.ResumeTiming();
        Run({"cp", d.file, d.folder + "/copy.bin"});
    }
}

// cp, and the copy put on the disk (`sync FILE` syncs that file): what QSaveFile does
// before it puts the new file in place.
void CopySynced(benchmark::State& state) {
    TData& d = Data();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove((d.folder + "/copy.bin").c_str());
        state.ResumeTiming();
        Run({"cp", d.file, d.folder + "/copy.bin"});
        Run({"sync", d.folder + "/copy.bin"});
    }
}

// A character typed in the middle of the view and taken out again, each followed by
// what the caret field asks: the value at the caret, the count, the byte.
void CaretAfterEdit(benchmark::State& state) {
    TData& d = Data();
    TValueMap map(TBaseKind::bkHex);
    const std::size_t middle = d.text.Size() / 2 / 3 * 3;
    TPieceText& text = d.text;
    bool typed = false;
    for (auto _ : state) {
        if (typed) {
            text.Replace(middle, 1, {});
        } else {
            text.Replace(middle, 0, {StoredPiece(TByteBlock::Adopt(std::string("4")))});
        }
        typed = !typed;
        const std::size_t caret = text.Size() - 7;
        const auto values = map.ValuesAt(text, caret, caret);
        benchmark::DoNotOptimize(map.Count(text));
        benchmark::DoNotOptimize(map.ByteOf(text, values->first));
    }
    if (typed) {
        text.Replace(middle, 1, {});
    }
}

// Each work's time over its baseline's, round by round, with their median.
void PrintRatios(const std::map<std::string, double>& seconds, int rounds) {
    for (const auto& [work, baseline] :
         {std::pair{"FindAbsent", "GrepAbsent"}, std::pair{"ExportAll", "Copy"},
          std::pair{"ExportAll", "CopySynced"}}) {
        std::vector<double> ratios;
        std::printf("\n%s over %s:", work, baseline);
        for (int r = 0; r < rounds; ++r) {
            const auto a = seconds.find(std::string(work) + "/" + std::to_string(r));
            const auto b = seconds.find(std::string(baseline) + "/" + std::to_string(r));
            if (a != seconds.end() && b != seconds.end() && b->second > 0) {
                ratios.push_back(a->second / b->second);
            }
        }
        bench::PrintSpread(ratios);
    }
    const auto caret = seconds.find("CaretAfterEdit");
    if (caret != seconds.end()) {
        std::printf("\nCaret field after an edit: %.2g of a 16 ms frame", caret->second / 0.016);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mib = 1024;
    int rounds = 5;
    if (argc > 1 && argv[1][0] != '-') {
        mib = std::strtoull(argv[1], nullptr, 10);
        --argc;
        ++argv;
        if (argc > 1 && argv[1][0] != '-') {
            rounds = std::atoi(argv[1]);
            --argc;
            ++argv;
        }
    }
    setenv("LC_ALL", "C", 1); // grep's fastest matching: bytes, no multibyte locale
    QCoreApplication application(argc, argv);
    Prepare(mib << 20);
    // Each work beside its baseline, in turns, so that both see the same machine.
    for (int r = 0; r < rounds; ++r) {
        const std::string round = std::string("/").append(std::to_string(r));
        for (const auto& [name, function] :
             {std::pair{"FindAbsent", &FindAbsent}, std::pair{"GrepAbsent", &GrepAbsent},
              std::pair{"ExportAll", &ExportAll}, std::pair{"Copy", &Copy},
              std::pair{"CopySynced", &CopySynced}}) {
            benchmark::RegisterBenchmark((name + round).c_str(), function)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("CaretAfterEdit", &CaretAfterEdit)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::TRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.Seconds(), rounds);
    benchmark::Shutdown();
    const std::string remove = "rm -rf " + Data().folder;
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
