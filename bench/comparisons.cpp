/*
 * Holds the list of comparisons, gathers the counters of a run and turns both into the closing
 * table. Registration appends to the list and to the benchmark context; during the run the
 * reporter stores counters by benchmark name; printing then joins the two by that name. The list
 * is one static vector without a lock, so comparisons are added before the benchmarks start, which
 * also gets them into the context output.
 */
#include "comparisons.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace tls1 {
namespace bench {
namespace {

std::vector<Comparison>& allComparisons() {
    static std::vector<Comparison> list;
    return list;
}

// Takes its argument by value because it sorts it. {3, 1, 2} gives 2, {1, 2, 3, 4} gives 2.5, and
// an empty list gives -1, which no ratio of times can be.
double medianOf(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Interpolates between neighbours: 51 values give rank 47.5, halfway between values[47] and
// values[48]. The sample must not be empty, as size() - 1 is unsigned.
double percentile95(const std::vector<double>& sample) {
    std::vector<double> values = sample;
    std::sort(values.begin(), values.end());
    const double rank = 0.95 * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(rank);
    // A single value has rank 0 and no upper neighbour, so it is returned as it is.
    if (below + 1 >= values.size()) return values.back();
    const double part = rank - static_cast<double>(below);
    return values[below] * (1 - part) + values[below + 1] * part;
}

}  // namespace

void addComparison(Comparison comparison) {
    std::ostringstream value;
    value << comparison.label << '|' << comparison.benchmark << '|' << comparison.kind << '|'
          << comparison.goal;
    // The size before the push numbers the entry, so keys start at 00 and stay unique.
    char key[32];
    std::snprintf(key, sizeof key, "tls1.comparison.%02zu", allComparisons().size());
    benchmark::AddCustomContext(key, value.str());
    allComparisons().push_back(std::move(comparison));
}

const std::vector<Comparison>& comparisons() { return allComparisons(); }

void addSpreadStatistics(benchmark::internal::Benchmark* benchmark) {
    benchmark->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    benchmark->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    benchmark->ComputeStatistics("p95", percentile95);
}

void PairKeepingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            m_failed = true;
            continue;
        }
        // Aggregate rows carry counters too; keeping them would mix means and extremes into the
        // samples.
        if (run.run_type == Run::RT_Aggregate) continue;
        // function_name leaves out suffixes such as the repetition count, so it equals the
        // registered name, for example "pair/sign".
        auto& counters = m_counters[run.run_name.function_name];
        for (const auto& [name, counter] : run.counters) counters[name].push_back(counter.value);
    }
    ConsoleReporter::ReportRuns(runs);
}

double PairKeepingReporter::median(const std::string& benchmark, const std::string& counter) const {
    const auto found = m_counters.find(benchmark);
    if (found == m_counters.end()) return -1;
    const auto values = found->second.find(counter);
    return values == found->second.end() ? -1 : medianOf(values->second);
}

bool printComparisons(const PairKeepingReporter& results, std::ostream& out) {
    bool complete = true;
    out << "\nPaired comparisons of this run (library ÷ raw)\n";
    for (const Comparison& comparison : comparisons()) {
        double value = results.median(comparison.benchmark, "ratio");
        if (comparison.kind == "latency") {
            const double library = results.median(comparison.benchmark, "library_s");
            const double raw = results.median(comparison.benchmark, "raw_s");
            // Divides two medians instead of taking the median of ratios: 0.3 s over 0.5 s gives
            // 0.6.
            value = library > 0 && raw > 0 ? library / raw : -1;
        }
        char line[200];
        // A benchmark that was filtered out or failed in each repetition ends here and makes the
        // result false; a missed goal does not.
        if (value <= 0) {
            std::snprintf(line, sizeof line, "  %-40s missing\n", comparison.label.c_str());
            complete = false;
        } else if (comparison.goal == 0) {
            std::snprintf(line, sizeof line, "  %-40s %-8s %7.3f\n", comparison.label.c_str(),
                          comparison.kind.c_str(), value);
        } else {
            const bool atLeast = comparison.kind == "throughput";
            const bool met = atLeast ? value >= comparison.goal : value <= comparison.goal;
            std::snprintf(line, sizeof line, "  %-40s %-8s %7.3f  goal %s %.2f: %s\n",
                          comparison.label.c_str(), comparison.kind.c_str(), value,
                          atLeast ? ">=" : "<=", comparison.goal, met ? "met" : "MISSED");
        }
        out << line;
    }
    return complete;
}

}  // namespace bench
}  // namespace tls1
