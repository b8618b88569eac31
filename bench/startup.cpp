// Start-up of the program, from the launch of its process until its window's first
// paint has been handled, beside a bare Qt Widgets window (bench_bare_window) started
// the same way in the same run.
//
// Usage: bench_startup [runs] [program ...]
//   Each run launches the bare window, Quorvel and any further program given (an older
//   build, say) once each, in turn; a first run that warms the file cache is not
//   counted. Run it on a real display: Xvfb with QT_QPA_PLATFORM=xcb.
//
// The moment of the first paint comes from Qt's own painting log (the category
// qt.widgets.painting, turned on for every program alike): its first "Flushing" line
// is written once the first painting has been handed to the window system. Quorvel
// has more widgets and so writes more lines of that log before it than the bare window;
// that writing counts against Quorvel.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kMarker = "qt.widgets.painting: Flushing";
constexpr int kTimeoutMs = 20000;

// The environment of this process with Qt's painting log turned on.
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_LOGGING_RULES=", 17) != 0) {
            env.emplace_back(*e);
        }
    }
    env.emplace_back("QT_LOGGING_RULES=qt.widgets.painting=true");
    return env;
}

// Milliseconds from the launch of `program` until it has flushed its first painting,
// or a negative value when it did not within the time-out.
double TimeToFirstPaint(const std::string& program) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);

    const TClock::time_point start = TClock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return -1;
    }

    double ms = -1;
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
        if (waited.count() > kTimeoutMs || poll(&fd, 1, kTimeoutMs) <= 0) {
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(kMarker) != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
            break;
        }
        // Only the tail that may hold the start of a marker is kept between reads.
        if (seen.size() > std::strlen(kMarker)) {
            seen.erase(0, seen.size() - std::strlen(kMarker));
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(pipeFds[0]);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The folder of this program, where bench_bare_window is built beside it.
std::string OwnFolder(const char* argv0) {
    std::string self(argv0);
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0) {
        self.assign(resolved, static_cast<std::size_t>(n));
    }
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace

int main(int argc, char* argv[]) {
    int runs = 15;
    std::vector<std::string> programs{OwnFolder(argv[0]) + "/bench_bare_window", QUORVEL_PROGRAM};
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && std::atoi(argv[i]) > 0) {
            runs = std::atoi(argv[i]);
        } else {
            programs.emplace_back(argv[i]);
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::strcmp(platform, "xcb") != 0) {
        std::fprintf(stderr, "note: QT_QPA_PLATFORM is not xcb; only a real display counts\n");
    }

    std::vector<std::vector<double>> times(programs.size());
    for (int run = 0; run <= runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const double ms = TimeToFirstPaint(programs[p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s did not paint\n", programs[p].c_str());
                return 1;
            }
            if (run > 0) { // the first run warms the file cache
                times[p].push_back(ms);
            }
        }
    }

    std::printf("From launch until the first paint has been handled, %d runs:\n", runs);
    const double baseline = Median(times[0]);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::vector<double> ratios;
        for (std::size_t r = 0; r < times[p].size(); ++r) {
            ratios.push_back(times[p][r] / times[0][r]);
        }
        const auto [lowRatio, highRatio] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("  %-40s median %6.1f ms (%5.1f to %5.1f)  ratio of medians %4.2f, "
                    "per run %4.2f to %4.2f\n",
                    programs[p].c_str(), Median(times[p]), *low, *high, Median(times[p]) / baseline,
                    *lowRatio, *highRatio);
    }
    return 0;
}
