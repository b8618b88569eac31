// The moment a launched program first paints, as the X server sees it: the DAMAGE
// extension watched on each new top-level window, the clock stopped when the first of
// them has been drawn into (its first expose handled, painted and flushed). No program
// is changed or told to report anything, so that any two are measured alike. Needs
// libxcb (Qt's X11 platform uses it too) and an X display with DAMAGE (Xvfb has it).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

extern char** environ;

namespace quorvel::bench {

using TClock = std::chrono::steady_clock;

inline constexpr int kTimeoutMs = 20000;

// The DAMAGE extension through xcb's generic requests: two requests do not call for
// its client library.
inline xcb_extension_t gDamage = {"DAMAGE", 0};
inline constexpr std::uint8_t kDamageQueryVersion = 0;
inline constexpr std::uint8_t kDamageCreate = 1;
inline constexpr std::uint8_t kReportNonEmpty = 3; // one event, when nothing was drawn before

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
inline unsigned SendDamageRequest(xcb_connection_t* c, std::uint8_t opcode, bool isVoid,
                                  Request& r) {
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
inline double TimeToFirstPaint(TDisplayWatch& display, const std::string& program) {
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

} // namespace quorvel::bench
