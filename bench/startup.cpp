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
#include "FirstPaint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using quorvel::bench::Median;
using quorvel::bench::TDisplayWatch;
using quorvel::bench::TimeToFirstPaint;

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
