// The comparisons of library and raw OpenSSL that a run makes, their goals, and the reporter
// that keeps what they need so the verdicts can be printed at the end of the run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tls1 {
namespace bench {

// Every comparison is one paired benchmark, whose repetitions each time both sides close
// together in time and set the counters "library_s", "raw_s" and "ratio" (see pairs.h).
//   "pair"     the median of the per-repetition ratios library ÷ raw (goal: at most)
//   "share"    the same, where the library side is a part of the raw side's work
//   "latency"  the median library time ÷ the median raw time over the same seeds (goal: at
//              most); used where the two sides do different work for one seed
//   "throughput" the median of the per-seed ratios of the library's throughput of N
//              generations at once to raw threads' (goal: at least)
struct Comparison {
    std::string label;
    std::string benchmark;
    std::string kind;
    double goal = 0;  // 0: none
};

// The comparisons of this run; also written into the JSON context, where the report writer
// reads them, so that both say the same.
void addComparison(Comparison comparison);
const std::vector<Comparison>& comparisons();

// Adds the fastest and the slowest repetition and the 95th percentile to the statistics.
void addSpreadStatistics(benchmark::internal::Benchmark* benchmark);

// The console reporter, keeping every repetition's counters of each benchmark.
class PairKeepingReporter : public benchmark::ConsoleReporter {
  public:
    explicit PairKeepingReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;

    // The median over the repetitions of the counter; negative when the benchmark did not run.
    double median(const std::string& benchmark, const std::string& counter) const;
    bool failed() const { return m_failed; }

  private:
    std::map<std::string, std::map<std::string, std::vector<double>>> m_counters;
    bool m_failed = false;
};

// Prints each comparison with its value and goal; returns false when a figure is missing.
bool printComparisons(const PairKeepingReporter& results, std::ostream& out);

}  // namespace bench
}  // namespace tls1
