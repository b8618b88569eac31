// Benchmarks of the conversion engine and of the import's loading, each beside a
// memcpy of as many bytes as it writes, so that the figure that matters is the ratio
// to the speed of plain copying on the machine at hand.
//
// Usage: bench_engine [Google Benchmark flags]
//   e.g. bench_engine --benchmark_filter=1MB --benchmark_min_time=0.01
// After the table, the ratio of each measured run to its memcpy run is printed.
#include "engine/Conversion.h"
#include "engine/ConversionWalk.h"
#include "engine/ImportEngine.h"

#include "bench/RunTimes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using quorvel::TConversionResult;
using quorvel::TConversionStop;

constexpr std::size_t kLineWidth = 48; // at most this many characters before CR LF

struct Size {
    const char* label;
    std::size_t bytes;
};
constexpr Size kSizes[] = {{"1MB", 1'000'000}, {"10MB", 10'000'000}};

// The same pseudo-random bytes for every base and size: a file's contents, all 256
// values equally likely.
const std::vector<unsigned char>& RandomBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out(10'000'000);
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (unsigned char& b : out) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            b = static_cast<unsigned char>(state >> 24);
        }
        return out;
    }();
    return bytes;
}

enum class Base { Hex, Dec, Bin };

std::string ValueText(Base base, unsigned char value) {
    switch (base) {
    case Base::Hex:
        return std::string(quorvel::DigitsOf<quorvel::THexCodec>(value), 2);
    case Base::Dec:
        return std::string(quorvel::DigitsOf<quorvel::TDecCodec>(value), 3);
    case Base::Bin:
        break;
    }
    return std::string(quorvel::DigitsOf<quorvel::TBinCodec>(value), 8);
}

// Source text as a user would paste it: values of fixed width separated by single
// spaces, as many to a line as fit in 48 characters, lines ended by CR LF; built from
// the leading random bytes until it holds at least `size` characters.
std::string SourceText(Base base, std::size_t size) {
    std::vector<std::string> texts(256);
    for (int v = 0; v < 256; ++v) {
        texts[static_cast<std::size_t>(v)] = ValueText(base, static_cast<unsigned char>(v));
    }
    const std::size_t width = texts[0].size();
    const std::size_t perLine = (kLineWidth + 1) / (width + 1);
    std::string out;
    out.reserve(size + kLineWidth + 2);
    std::size_t inLine = 0;
    for (const unsigned char b : RandomBytes()) {
        if (out.size() >= size) {
            break;
        }
        if (inLine == perLine) {
            out += "\r\n";
            inLine = 0;
        } else if (inLine > 0) {
            out += ' ';
        }
        out += texts[b];
        ++inLine;
    }
    return out;
}

using Engine = TConversionResult (*)(std::string_view);

// Copies `bytes` bytes per iteration, the floor for anything that writes that much.
void RunMemcpy(benchmark::State& state, std::size_t bytes) {
    std::vector<char> from(bytes, 'x');
    std::vector<char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// The source text of one conversion and the size of its two outputs, made when a
// benchmark first needs them, so that filtered-out sizes cost nothing.
struct TCase {
    std::string source;
    std::size_t output = 0;
};

const TCase& CaseOf(const char* name, Engine engine, Base base, const Size& size) {
    static std::map<std::string, TCase> cases;
    const std::string key = std::string(name) + "/" + size.label;
    auto found = cases.find(key);
    if (found == cases.end()) {
        TCase c;
        c.source = SourceText(base, size.bytes);
        const TConversionResult once = engine(c.source);
        if (once.stop != TConversionStop::Completed) {
            std::fprintf(stderr, "%s: the generated source does not convert\n", key.c_str());
            std::exit(2);
        }
        c.output = once.first.size() + once.second.size();
        found = cases.emplace(key, std::move(c)).first;
    }
    return found->second;
}

void RegisterConversion(const char* name, Engine engine, Base base, const Size& size) {
    const std::string label = std::string(name) + "/" + size.label;
    benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
        const std::string& source = CaseOf(name, engine, base, size).source;
        for (auto _ : state) {
            TConversionResult r = engine(source);
            benchmark::DoNotOptimize(r.first.data());
            benchmark::DoNotOptimize(r.second.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(source.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((label + "/memcpy").c_str(), [=](benchmark::State& state) {
        RunMemcpy(state, CaseOf(name, engine, base, size).output);
    })->Unit(benchmark::kMillisecond);
}

// The resumable walk as quorvel-convert drives it: the source in blocks of 1 MiB, one
// target written into a buffer that is handed on after each block.
template <quorvel::TBaseKind kTo>
void RegisterWalk(const char* name, quorvel::TBaseKind from, Base base, const Size& size) {
    constexpr std::size_t kBlock = 1 << 20;
    struct TWalkCase {
        std::string source;
        std::size_t output = 0;
    };
    // Made when first needed, as CaseOf does.
    auto walkCase = [=]() -> const TWalkCase& {
        static std::map<std::string, TWalkCase> cases;
        const std::string key = std::string(name) + "/" + size.label;
        auto found = cases.find(key);
        if (found == cases.end()) {
            TWalkCase c;
            c.source = SourceText(base, size.bytes);
            quorvel::TCountingOut count;
            quorvel::TConversionWalk walk(from);
            walk.Feed(c.source, count);
            walk.Finish(count);
            c.output = count.values * quorvel::DigitCount(kTo) + count.separators;
            found = cases.emplace(key, std::move(c)).first;
        }
        return found->second;
    };
    const std::string label = std::string(name) + "/" + size.label;
    benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State& state) {
        const std::string& source = walkCase().source;
        std::vector<char> out(kBlock * 8 + 16);
        for (auto _ : state) {
            quorvel::TConversionWalk walk(from);
            for (std::size_t at = 0; at < source.size(); at += kBlock) {
                quorvel::TTextOut<quorvel::TCodecOf<kTo>, true> sink{out.data()};
                walk.Feed(std::string_view(source).substr(at, kBlock), sink);
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            }
            quorvel::TTextOut<quorvel::TCodecOf<kTo>, true> sink{out.data()};
            walk.Finish(sink);
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(source.size()));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((label + "/memcpy").c_str(), [=](benchmark::State& state) {
        RunMemcpy(state, walkCase().output);
    })->Unit(benchmark::kMillisecond);
}

// A file held in memory, read the way the import reads a file.
class TMemorySource : public quorvel::IByteSource {
public:
    explicit TMemorySource(const std::vector<unsigned char>& bytes, std::size_t size)
        : bytes_(bytes), size_(size) {}
    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, size_ - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return size_; }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The import's reading of a binary file: the read into memory in blocks and the text
// test on those bytes, without the window (the view shows the bytes as a dump piece,
// made as it is drawn). Against a memcpy of the bytes.
void RegisterImport(const Size& size) {
    const std::string label = std::string("ImportRead/") + size.label;
    const std::size_t bytes = size.bytes;

    benchmark::RegisterBenchmark(label.c_str(), [bytes](benchmark::State& state) {
        for (auto _ : state) {
            TMemorySource source(RandomBytes(), bytes);
            quorvel::TBytes read;
            const quorvel::TLoadStop stop = quorvel::ReadFileBytes(source, read);
            const bool binary = quorvel::HoldsNonTextByte(read);
            if (!binary || stop != quorvel::TLoadStop::Completed || read.size() != bytes) {
                state.SkipWithError("the import did not read the whole file");
                break;
            }
            benchmark::DoNotOptimize(read.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(bytes));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((label + "/memcpy").c_str(), [bytes](benchmark::State& state) {
        RunMemcpy(state, bytes);
    })->Unit(benchmark::kMillisecond);
}

// The text test over a whole file of number text (a text file is tested to its end),
// against a memcpy of the same bytes.
void RegisterTextTest(const Size& size) {
    const std::string label = std::string("TextTest/") + size.label;
    const std::size_t bytes = size.bytes;
    benchmark::RegisterBenchmark(label.c_str(), [bytes](benchmark::State& state) {
        static const std::string kDigits = "0123456789ABCDEFabcdef \r\n";
        std::string text(bytes, ' ');
        for (std::size_t i = 0; i < bytes; ++i) {
            text[i] = kDigits[(i * 7 + i / 13) % kDigits.size()];
        }
        for (auto _ : state) {
            if (quorvel::HoldsNonTextByte(text)) {
                state.SkipWithError("number text taken for binary");
                break;
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(bytes));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((label + "/memcpy").c_str(), [bytes](benchmark::State& state) {
        RunMemcpy(state, bytes);
    })->Unit(benchmark::kMillisecond);
}

// The console table, and afterwards each run's time over the time of its memcpy run.
void PrintRatios(const std::map<std::string, double>& times) {
    bool header = false;
    for (const auto& [name, seconds] : times) {
        const auto copy = times.find(name + "/memcpy");
        if (copy == times.end() || copy->second <= 0) {
            continue;
        }
        if (!header) {
            std::printf("\nTime over memcpy of the same output bytes:\n");
            header = true;
        }
        std::printf("  %-28s %8.3f ms  memcpy %7.3f ms  ratio %6.1f\n", name.c_str(), seconds * 1e3,
                    copy->second * 1e3, seconds / copy->second);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const Size& size : kSizes) {
        RegisterConversion("ConvertHexText", &quorvel::ConvertHexText, Base::Hex, size);
        RegisterConversion("ConvertDecText", &quorvel::ConvertDecText, Base::Dec, size);
        RegisterConversion("ConvertBinText", &quorvel::ConvertBinText, Base::Bin, size);
        RegisterImport(size);
        RegisterTextTest(size);
        using quorvel::TBaseKind;
        RegisterWalk<TBaseKind::bkDec>("WalkHexToDec", TBaseKind::bkHex, Base::Hex, size);
        RegisterWalk<TBaseKind::bkHex>("WalkDecToHex", TBaseKind::bkDec, Base::Dec, size);
        RegisterWalk<TBaseKind::bkHex>("WalkBinToHex", TBaseKind::bkBin, Base::Bin, size);
    }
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
