// A hex text file shown from disk, as the window shows one larger than memory: its
// stored text over the file with its line breaks listed by streaming, its conversion,
// and the line starts of the three texts read at many places. Prints the memory this
// costs per GiB of the file (what the process holds more, and what the texts count
// themselves), and the time of a line question against a pread of one block of the same
// file in the same run.
//
//   bench_textfile [GiB] [questions]
//
// Builds the file (GiB, 4 unless told; lines of 16 values, 48 characters) in the
// temporary folder and deletes it after.
#include "bench/Figures.h"
#include "engine/FileBytes.h"
#include "engine/ImportEngine.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace quorvel;
using TClock = std::chrono::steady_clock;

double Since(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// What the process holds in memory now.
double ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Writes `size` bytes of hex text, lines of 16 values of random bytes.
bool WriteHexText(const std::string& path, std::uint64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::mt19937 random(1);
    constexpr std::size_t kLine = 48;
    std::string block;
    for (std::uint64_t written = 0; written < size;) {
        block.clear();
        while (block.size() + kLine <= (std::size_t{1} << 20)) {
            for (int v = 0; v < 16; ++v) {
                const auto byte = static_cast<unsigned>(random() & 0xFF);
                block += kDigits[byte >> 4];
                block += kDigits[byte & 15];
                block += v < 15 ? ' ' : '\n';
            }
        }
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        if (std::fwrite(block.data(), 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        written += n;
    }
    return std::fclose(f) == 0;
}

TPieceText LinedText(TPieceList pieces) {
    TPieceText text;
    text.KeepLines();
    text.Assign(std::move(pieces));
    return text;
}

// Seconds per LineStart of `text` at `count` random lines; `near`: lines within a few
// thousand of one place, as a view scrolled there asks (their blocks soon cached).
double LineQuestion(const TPieceText& text, std::size_t count, std::mt19937& random,
                    bool near = false) {
    const std::size_t lines = text.LineCount();
    const std::size_t place = random() % lines;
    std::size_t sum = 0;
    const auto start = TClock::now();
    for (std::size_t i = 0; i < count; ++i) {
        sum +=
            text.LineStart(near ? std::min(lines - 1, place + random() % 4096) : random() % lines);
    }
    const double seconds = Since(start) / static_cast<double>(count);
    if (sum == 1) {
        std::printf(" ");
    }
    return seconds;
}

// Seconds per pread of one block of the file at `count` random blocks.
double BlockRead(const std::string& path, std::uint64_t size, std::size_t count,
                 std::mt19937& random) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> block(TFileBytes::kBlockSize);
    const std::uint64_t blocks = size / block.size();
    const auto start = TClock::now();
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<off_t>((random() % blocks) * block.size());
        if (::pread(fd, block.data(), block.size(), at) < 0) {
            break;
        }
    }
    const double seconds = Since(start) / static_cast<double>(count);
    ::close(fd);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const double giB = argc > 1 ? std::atof(argv[1]) : 4.0;
    const std::size_t questions = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const auto size = static_cast<std::uint64_t>(giB * static_cast<double>(1ULL << 30));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-textfile-" + std::to_string(::getpid())))
            .string();
    if (!WriteHexText(path, size)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::filesystem::remove(path);
        return 1;
    }
    const double perGiB = static_cast<double>(size) / static_cast<double>(1ULL << 30);
    std::printf("hex text file of %.2f GiB (lines of 48 characters) shown from disk, %u cores\n",
                perGiB, std::thread::hardware_concurrency());
    const double base = ResidentBytes();
    {
        const auto file = TFileBytes::Open(path);
        auto start = TClock::now();
        TPieceList pieces = FromDiskPieces(file, TBaseKind::bkHex, true);
        pieces[0].block->ListFileLines({});
        const TPieceText source = LinedText(std::move(pieces));
        const double listed = Since(start);
        const double afterSource = ResidentBytes();
        start = TClock::now();
        TPieceConversion conversion = ConvertToPieces(TBaseKind::bkHex, source);
        const TPieceText dec = LinedText(std::move(conversion.first));
        const TPieceText bin = LinedText(std::move(conversion.second));
        const double converted = Since(start);
        std::mt19937 random(7);
        const double sourceQuestion = LineQuestion(source, questions, random);
        const double decQuestion = LineQuestion(dec, questions, random);
        const double binQuestion = LineQuestion(bin, questions, random);
        const double nearQuestion = LineQuestion(source, questions, random, true);
        const double nearDecQuestion = LineQuestion(dec, questions, random, true);
        const double read = BlockRead(path, size, questions, random);
        const double held = ResidentBytes();
        const auto mib = [perGiB](double bytes) { return bytes / perGiB / (1 << 20); };
        std::printf("lines listed in %.2f s, converted with the targets' lines in %.2f s\n", listed,
                    converted);
        std::printf("memory per GiB of the file: %.2f MiB held by the process (%.2f MiB after "
                    "the source's lines), texts count %.2f MiB (source), %.2f and %.2f MiB "
                    "(targets), file cache %.2f MiB\n",
                    mib(held - base), mib(afterSource - base),
                    mib(static_cast<double>(source.MemoryBytes())),
                    mib(static_cast<double>(dec.MemoryBytes())),
                    mib(static_cast<double>(bin.MemoryBytes())),
                    mib(static_cast<double>(file->MemoryBytes())));
        std::printf("line question / pread of one block of %zu KiB: source %.3f (%.3f at lines "
                    "near each other), dec target %.3f (%.3f near), bin target %.3f\n",
                    TFileBytes::kBlockSize / 1024, sourceQuestion / read, nearQuestion / read,
                    decQuestion / read, nearDecQuestion / read, binQuestion / read);
    }
    std::filesystem::remove(path);
    return 0;
}
