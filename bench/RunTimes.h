// A Google Benchmark console reporter that also keeps each run's time, so that a
// benchmark can print its runs as ratios to a baseline run of the same process. Runs
// are kept by the name they were registered under, with their arguments ("memcpy",
// "FindAbsent/0", "Walk/1000"), without what the options add to the name shown
// ("/iterations:1/real_time").
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel::bench {

class TRunTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const std::string& args = run.run_name.args;
                seconds_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Seconds per iteration of each run, by name.
    const std::map<std::string, double>& Seconds() const { return seconds_; }

private:
    std::map<std::string, double> seconds_;
};

} // namespace quorvel::bench
