// Runs a fuzz target where no fuzzing engine is linked in (the compiler's sanitizers
// without libFuzzer): the inputs named on the command line, files or folders of them,
// then inputs made from them and from the target's own seeds by random changes, for a
// number of runs or a time, whichever ends first. The changes are those that find the
// faults of text readers: bytes changed, put in, taken out or repeated, runs copied
// from elsewhere in the input or from another input, separators and line breaks, digits,
// NUL bytes, very long runs. The same seed gives the same inputs.
//
// Usage: FUZZER [-runs=N] [-max_total_time=S] [-max_len=N] [-seed=N] [FILE|DIR ...]
// An input that fails (an abort, a sanitizer's report, a crash) is written to the file
// fuzz-failure-input in the working folder, to be run again as FUZZER FILE.
// With clang's libFuzzer (QUORVEL_LIBFUZZER) the target is linked with it instead and
// takes libFuzzer's options.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using TInput = std::vector<std::uint8_t>;

// The input being run, for the failure handler.
const std::uint8_t* volatile currentData = nullptr;
volatile std::size_t currentSize = 0;

void WriteFailingInput(int signal) {
    const int fd = ::open("fuzz-failure-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        const std::uint8_t* data = currentData;
        std::size_t left = currentSize;
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n <= 0) {
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
        constexpr char kSaid[] = "fuzz: the failing input is in fuzz-failure-input\n";
        [[maybe_unused]] const ssize_t said = ::write(2, kSaid, sizeof kSaid - 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Run(const TInput& input) {
    currentData = input.data();
    currentSize = input.size();
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

struct TOptions {
    long long runs = 20000;
    double maxSeconds = 20;
    std::size_t maxLength = 4096;
    std::uint32_t seed = 1;
    std::vector<std::string> paths;
};

bool Option(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name) {
        return false;
    }
    value = std::string(arg.substr(name.size()));
    return true;
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        if (Option(arg, "-runs=", value)) {
            options.runs = std::stoll(value);
        } else if (Option(arg, "-max_total_time=", value)) {
            options.maxSeconds = std::stod(value);
        } else if (Option(arg, "-max_len=", value)) {
            options.maxLength = static_cast<std::size_t>(std::stoull(value));
        } else if (Option(arg, "-seed=", value)) {
            options.seed = static_cast<std::uint32_t>(std::stoul(value));
        } else if (!arg.empty() && arg.front() == '-') {
            std::fprintf(stderr, "fuzz: unknown option %s\n", argv[i]);
            std::exit(2);
        } else {
            options.paths.emplace_back(arg);
        }
    }
    return options;
}

TInput ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TInput(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<TInput> ReadCorpus(const std::vector<std::string>& paths) {
    std::vector<TInput> corpus;
    for (const std::string& path : paths) {
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                corpus.push_back(ReadFile(file));
            }
        } else {
            corpus.push_back(ReadFile(path));
        }
    }
    return corpus;
}

// Bytes that mean something to the readers: separators, line breaks, digits of every
// base, signs and the characters around dumps, arrays and records.
constexpr std::string_view kTokens = " \r\n\t0123456789abcdefABCDEFxX:,;{}()*-+#'\"\\/=.";

class TMutator {
public:
    TMutator(std::uint32_t seed, std::size_t maxLength) : random_(seed), maxLength_(maxLength) {}

    std::size_t Below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

    TInput Mutate(TInput input, const std::vector<TInput>& others) {
        const std::size_t changes = 1 + Below(4);
        for (std::size_t i = 0; i < changes; ++i) {
            Change(input, others);
        }
        if (input.size() > maxLength_) {
            input.resize(maxLength_);
        }
        return input;
    }

private:
    void Change(TInput& input, const std::vector<TInput>& others) {
        const std::size_t at = Below(input.size() + 1);
        switch (Below(9)) {
        case 0: // a byte changed, any value
            if (!input.empty()) {
                input[Below(input.size())] = static_cast<std::uint8_t>(random_());
            }
            break;
        case 1: // a bit flipped
            if (!input.empty()) {
                input[Below(input.size())] ^= static_cast<std::uint8_t>(1U << Below(8));
            }
            break;
        case 2: // a token put in
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                         static_cast<std::uint8_t>(kTokens[Below(kTokens.size())]));
            break;
        case 3: { // a run taken out
            const std::size_t n = std::min(input.size() - std::min(at, input.size()), Below(16));
            input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                        input.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        case 4: { // a run of the input repeated
            if (input.empty()) {
                break;
            }
            const std::size_t from = Below(input.size());
            const std::size_t n = 1 + Below(std::min<std::size_t>(input.size() - from, 64));
            const TInput run(input.begin() + static_cast<std::ptrdiff_t>(from),
                             input.begin() + static_cast<std::ptrdiff_t>(from + n));
            const std::size_t times = 1 + Below(8);
            for (std::size_t t = 0; t < times; ++t) {
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), run.begin(),
                             run.end());
            }
            break;
        }
        case 5: { // a run of another input spliced in
            if (others.empty()) {
                break;
            }
            const TInput& other = others[Below(others.size())];
            if (other.empty()) {
                break;
            }
            const std::size_t from = Below(other.size());
            const std::size_t n = 1 + Below(std::min<std::size_t>(other.size() - from, 256));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                         other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + n));
            break;
        }
        case 6: // the input cut short
            input.resize(std::min(input.size(), at));
            break;
        case 7: { // a long run of one byte: long lines, long numbers, NULs
            const std::uint8_t byte =
                Below(3) == 0 ? std::uint8_t{0}
                              : static_cast<std::uint8_t>(kTokens[Below(kTokens.size())]);
            const std::size_t n = 1 + Below(std::max<std::size_t>(maxLength_ / 4, 1));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), n, byte);
            break;
        }
        default: // a digit changed to another digit
            if (!input.empty()) {
                input[Below(input.size())] =
                    static_cast<std::uint8_t>("0123456789ABCDEF"[Below(16)]);
            }
            break;
        }
    }

    std::mt19937 random_;
    std::size_t maxLength_;
};

} // namespace

int main(int argc, char** argv) {
    const TOptions options = ParseOptions(argc, argv);
    // Only where no sanitizer handles the signal already (its report comes first, then
    // its abort, which comes here).
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            std::signal(signal, WriteFailingInput);
        }
    }
    std::vector<TInput> corpus = ReadCorpus(options.paths);
    corpus.emplace_back(); // the empty input
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    long long runs = 0;
    for (const TInput& input : corpus) {
        Run(input);
        ++runs;
    }
    TMutator mutator(options.seed, options.maxLength);
    std::vector<TInput> pool = corpus;
    while (runs < options.runs && elapsed() < options.maxSeconds) {
        TInput input = mutator.Mutate(pool[mutator.Below(pool.size())], pool);
        Run(input);
        ++runs;
        // Keeps some of what it made, so that changes build on each other.
        if (mutator.Below(8) == 0) {
            if (pool.size() < 512 || pool.size() == corpus.size()) {
                pool.push_back(std::move(input));
            } else {
                pool[corpus.size() + mutator.Below(pool.size() - corpus.size())] = std::move(input);
            }
        }
    }
    std::printf("fuzz: %lld runs in %.1f s, no failure\n", runs, elapsed());
    return 0;
}
