// The checksums against the catalogue's check values and against the standard tools
// (md5sum, sha1sum, sha256sum, sha512sum, rhash) on random files.
#include "checksums/Checksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace quorvel::checksums {
namespace {

// Asks one summer for many checksums in a single pass and compares its values with expected
// strings, matched by index, so the order of the request must be the order of the expected list.
// Every() requests the whole table for the fixed text, while the random-file test requests just
// what its list of tools can print. FirstWord() and Lower() bring a tool's output into a form that
// can be compared.
std::vector<TChecksum> Every() {
    std::vector<TChecksum> all;
    for (const TChecksumInfo& info : AllChecksums()) {
        all.push_back(info.checksum);
    }
    return all;
}

TEST(Checksums, CheckValuesOf123456789InOnePass) {
    const std::vector<TChecksum> all = Every();
    // Adding or dropping a table entry fails here, so this number changes with the table.
    ASSERT_EQ(all.size(), 12U);
    TChecksummer summer(all);
    // The split makes the state carry over from one Add to the next.
    summer.Add(std::string_view("1234"));
    summer.Add(std::string_view("56789"));
    const std::vector<std::string> values = summer.Values();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(values[i], InfoOf(all[i]).check) << InfoOf(all[i]).name;
    }
}

TEST(Checksums, NamesAndAliasesInAnyCase) {
    EXPECT_EQ(ChecksumNamed("crc-32/iso-hdlc"), TChecksum::Crc32IsoHdlc);
    EXPECT_EQ(ChecksumNamed("CRC-32"), TChecksum::Crc32IsoHdlc);
    EXPECT_EQ(ChecksumNamed("CRC-32/ISCSI"), TChecksum::Crc32c);
    EXPECT_EQ(ChecksumNamed("crc-16/ibm-3740"), TChecksum::Crc16CcittFalse);
    EXPECT_EQ(ChecksumNamed("sha-256"), TChecksum::Sha256);
    // Lookup ignores case but not punctuation: without its hyphen the name is unknown.
    EXPECT_EQ(ChecksumNamed("SHA256"), std::nullopt);
    EXPECT_EQ(ChecksumNamed(""), std::nullopt);
    for (const TChecksumInfo& info : AllChecksums()) {
        EXPECT_EQ(ChecksumNamed(info.name), info.checksum);
    }
}

// The first word a command prints.
std::string FirstWord(const std::string& command) {
    // The command goes through a shell, so callers quote paths. A tool that prints nothing yields
    // an empty string, which fails the comparison rather than skipping it.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    pclose(pipe);
    return out.substr(0, out.find_first_of(" \n"));
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Passing a negative char to tolower is undefined, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(Checksums, MatchTheToolsOnRandomFiles) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quorvel-checksums-" + std::to_string(getpid()));
    struct TTool {
        TChecksum checksum;
        const char* command; // prints the value first
    };
    const TTool tools[] = {
        {TChecksum::Md5, "md5sum"},
        {TChecksum::Sha1, "sha1sum"},
        {TChecksum::Sha256, "sha256sum"},
        {TChecksum::Sha512, "sha512sum"},
        {TChecksum::Crc32IsoHdlc, "rhash --simple --crc32"},
        {TChecksum::Crc32c, "rhash --simple --crc32c"},
    };
    std::vector<TChecksum> asked;
    for (const TTool& tool : tools) {
        asked.push_back(tool.checksum);
    }
    // The fixed seed repeats the same bytes and cuts on each run.
    std::mt19937 random(27);
    // Empty, one byte, about a block, beyond several blocks, and several runs of the
    // threads.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kChecksumBlock - 1, kChecksumBlock + 1,
          std::size_t{1234567}, 3 * kParallelRun + 5}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before a tool opens the file.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(size));
        // For size 0 the loop below never calls Add, which tests the values of no input.
        TChecksummer summer(asked);
        // Fed in runs of any size, from a few bytes to more than one of the threads'.
        for (std::size_t at = 0; at < size;) {
            const std::size_t most = random() % 2 == 0 ? 200000 : 2 * kParallelRun;
            // Adding 1 makes each pass advance: with most at 200000, a draw of 200003 gives 4
            // bytes, or fewer if less remains.
            const std::size_t run = std::min<std::size_t>(size - at, 1 + random() % most);
            summer.Add(std::string_view(bytes).substr(at, run));
            at += run;
        }
        const std::vector<std::string> values = summer.Values();
        for (std::size_t i = 0; i < std::size(tools); ++i) {
            EXPECT_EQ(Lower(values[i]),
                      Lower(FirstWord(std::string(tools[i].command) + " '" + file.string() + "'")))
                << tools[i].command;
        }
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace quorvel::checksums
