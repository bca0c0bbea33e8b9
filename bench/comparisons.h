// The pairs of benchmarks that are set side by side, their goals, and the reporter that keeps
// the medians of a run so the ratios can be printed at its end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tls1 {
namespace bench {

// numerator ÷ denominator, each the median time of one benchmark. A "ratio" compares library with
// raw (goal: at most); a "paired" ratio is the median of the ratios of repetitions that ran with
// the same seed on both sides; a "share" is the part of the denominator's time spent in the
// numerator's work; a "scaling" is the time of one generation over the time of N at once, which
// is the throughput of N over N times the throughput of one (goal: at least).
struct Comparison {
    std::string label;
    std::string numerator;
    std::string denominator;
    std::string kind;
    double goal = 0;  // 0: none
};

// The comparisons of this run; also written into the JSON context, where the report writer
// reads them, so that both say the same.
void addComparison(Comparison comparison);
const std::vector<Comparison>& comparisons();

// Adds the fastest and the slowest repetition to the statistics of the benchmark.
void addSpreadStatistics(benchmark::internal::Benchmark* benchmark);

// The console reporter, keeping the median time of each benchmark (a run of one repetition
// stands for its own median) and each labelled repetition's time.
class MedianKeepingReporter : public benchmark::ConsoleReporter {
  public:
    explicit MedianKeepingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds; negative when the benchmark did not run.
    double median(const std::string& benchmark) const;
    // Median of numerator ÷ denominator over the seeds that both ran; negative when none.
    double pairedRatio(const std::string& numerator, const std::string& denominator) const;
    bool failed() const { return m_failed; }

  private:
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_singles;
    std::map<std::string, std::map<std::string, double>> m_seedTimes;  // seed → seconds
    bool m_failed = false;
};

// Prints each comparison with its value and goal; returns false when a figure is missing.
bool printComparisons(const MedianKeepingReporter& results, std::ostream& out);

}  // namespace bench
}  // namespace tls1
