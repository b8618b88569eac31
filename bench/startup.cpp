// Start-up of the program, from the launch of its process until its window's first
// paint has been handled, beside a bare Qt Widgets window (bench_bare_window) started
// the same way in the same run, and beside the same window with a little text.
//
// Usage: bench_startup [runs] [program ...]
//   Each run launches the bare window, Quorvel and any further program given (an older
//   build, say) once each, in turn; a first run that warms the file cache is not
//   counted. Run it on a real display: Xvfb with QT_QPA_PLATFORM=xcb.
//
// The moment of the first paint is taken from the X server: the benchmark watches the
// new top-level windows through the DAMAGE extension and stops the clock when the
// first of them has been drawn into, which is when the program has handled its
// first expose, painted and flushed the painting. No program is changed or told to
// report anything, so the bare window and Quorvel are measured alike.
#include "Figures.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

extern char** environ;

namespace {

using quorvel::bench::Median;
using TClock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 20000;

// The DAMAGE extension through xcb's generic requests: two requests do not call for
// its client library.
xcb_extension_t gDamage = {"DAMAGE", 0};
constexpr std::uint8_t kDamageQueryVersion = 0;
constexpr std::uint8_t kDamageCreate = 1;
constexpr std::uint8_t kReportNonEmpty = 3; // one event, when nothing was drawn before

struct TDamageQueryVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t length = 0;
    std::uint32_t clientMajor = 1;
    std::uint32_t clientMinor = 1;
};

struct TDamageCreate {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t length = 0;
    std::uint32_t damage = 0;
    std::uint32_t drawable = 0;
    std::uint8_t level = kReportNonEmpty;
    std::uint8_t pad[3] = {};
};

template <class Request>
unsigned SendDamageRequest(xcb_connection_t* c, std::uint8_t opcode, bool isVoid, Request& r) {
    iovec parts[4];
    parts[2].iov_base = &r;
    parts[2].iov_len = sizeof r;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_protocol_request_t request{2, &gDamage, opcode, isVoid ? std::uint8_t{1} : std::uint8_t{0}};
    return xcb_send_request(c, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &request);
}

// The display, watching for new top-level windows, with DAMAGE ready for them.
class TDisplayWatch {
public:
    bool Open() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_) != 0) {
            return false;
        }
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &gDamage);
        if (damage == nullptr || damage->present == 0) {
            return false;
        }
        damageEvent_ = damage->first_event; // DamageNotify is its first event
        TDamageQueryVersion version;
        xcb_generic_error_t* error = nullptr;
        void* reply = xcb_wait_for_reply(
            c_, SendDamageRequest(c_, kDamageQueryVersion, false, version), &error);
        const bool ok = reply != nullptr;
        std::free(reply);
        std::free(error);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        return ok;
    }

    ~TDisplayWatch() {
        if (c_ != nullptr) {
            xcb_disconnect(c_);
        }
    }

    // Drops what earlier launches left.
    void Drain() {
        Sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            std::free(e);
        }
    }

    // Waits until a top-level window created from now on is first drawn into; false
    // after `timeoutMs`.
    bool WaitForFirstDrawing(const TClock::time_point start, int timeoutMs) {
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const std::uint8_t type = e->response_type & 0x7F;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
                    if (created->parent == root_) {
                        TDamageCreate request;
                        request.damage = xcb_generate_id(c_);
                        request.drawable = created->window;
                        SendDamageRequest(c_, kDamageCreate, true, request);
                        xcb_flush(c_);
                    }
                } else if (type == damageEvent_) {
                    std::free(e);
                    return true;
                }
                std::free(e);
            }
            if (xcb_connection_has_error(c_) != 0) {
                return false;
            }
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start);
            if (waited.count() > timeoutMs) {
                return false;
            }
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&fd, 1, 50);
        }
    }

private:
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
};

// Milliseconds from the launch of `program` until its first window has been drawn
// into, or a negative value when it was not within the time-out.
double TimeToFirstPaint(TDisplayWatch& display, const std::string& program) {
    display.Drain();
    // A program given with an argument: "path argument".
    const std::size_t space = program.find(' ');
    std::string path = program.substr(0, space);
    std::string argument = space == std::string::npos ? std::string() : program.substr(space + 1);
    char* argv[] = {path.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const TClock::time_point start = TClock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return -1;
    }
    double ms = -1;
    if (display.WaitForFirstDrawing(start, kTimeoutMs)) {
        ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    }
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ms;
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
    const std::string bare = OwnFolder(argv[0]) + "/bench_bare_window";
    std::vector<std::string> programs{bare, bare + " text", QUORVEL_PROGRAM};
    for (int i = 1; i < argc; ++i) {
        if (i == 1 && std::atoi(argv[i]) > 0) {
            runs = std::atoi(argv[i]);
        } else {
            programs.emplace_back(argv[i]);
        }
    }
    TDisplayWatch display;
    if (!display.Open()) {
        std::fprintf(stderr, "needs an X display with the DAMAGE extension (Xvfb has it)\n");
        return 1;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::strcmp(platform, "xcb") != 0) {
        std::fprintf(stderr, "note: QT_QPA_PLATFORM is not xcb; only a real display counts\n");
    }

    std::vector<std::vector<double>> times(programs.size());
    for (int run = 0; run <= runs; ++run) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const double ms = TimeToFirstPaint(display, programs[p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s did not paint\n", programs[p].c_str());
                return 1;
            }
            if (run > 0) { // the first run warms the file cache
                times[p].push_back(ms);
            }
        }
    }

    std::printf("From launch until the first paint has been handled, %d runs; the ratios "
                "are of medians, to the bare window and to the one with text:\n",
                runs);
    const double bareMedian = Median(times[0]);
    const double withText = Median(times[1]);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::vector<double> ratios;
        for (std::size_t r = 0; r < times[p].size(); ++r) {
            ratios.push_back(times[p][r] / times[0][r]);
        }
        const auto [lowRatio, highRatio] = std::minmax_element(ratios.begin(), ratios.end());
        const double median = Median(times[p]);
        std::printf("  %-46s median %6.1f ms (%5.1f to %5.1f)  ratios %4.2f (per run %4.2f to "
                    "%4.2f) and %4.2f\n",
                    programs[p].c_str(), median, *low, *high, median / bareMedian, *lowRatio,
                    *highRatio, median / withText);
    }
    return 0;
}
