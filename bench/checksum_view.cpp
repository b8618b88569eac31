// The checksums of a file's bytes as the Checksums window sums a view: the file held
// as one block shown as its hex dump (as the import of a binary file leaves the Hex
// view), its bytes read back by the view's reading (engine/ValueBytes.h) and fed to the
// checksums asked for, in one pass. Prints "NAME: VALUE" lines, as quorvel-convert
// --checksum does, so that a script can time it beside the standard tools and check
// that they agree, and on standard error "summed CPU WALL": the nanoseconds of CPU
// (all threads) and of wall time that the reading and summing took, without loading
// the file, which a view holds already.
//
// Usage: bench_checksum_view FILE NAME[,NAME...]
#include "checksums/Checksums.h"
#include "engine/ValueBytes.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace quorvel;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE NAME[,NAME...]\n", argv[0]);
        return 2;
    }
    std::vector<checksums::TChecksum> asked;
    const std::string names = argv[2];
    for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = std::min(names.find(',', at), names.size());
        const auto checksum = checksums::ChecksumNamed(names.substr(at, comma - at));
        if (!checksum) {
            std::fprintf(stderr, "%s: no checksum %s\n", argv[0], names.c_str());
            return 2;
        }
        asked.push_back(*checksum);
        at = comma + 1;
    }
    // Read in one piece, as the import reads a file.
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TPieceText text;
    text.Replace(0, 0, {DumpPiece(TByteBlock::Adopt(std::move(bytes)), TBaseKind::bkHex)});

    const auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    };
    const long long cpuStart = cpu();
    const auto wallStart = std::chrono::steady_clock::now();
    checksums::TChecksummer summer(asked);
    auto sink = [&summer](std::string_view run) {
        summer.Add(run);
        return true;
    };
    ReadAllBytes(text, TBaseKind::bkHex, sink);
    const std::vector<std::string> values = summer.Values();
    const long long wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - wallStart)
                               .count();
    std::fprintf(stderr, "summed %lld %lld\n", cpu() - cpuStart, wall);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s: %s\n", std::string(checksums::InfoOf(asked[i]).name).c_str(),
                    values[i].c_str());
    }
    return 0;
}
