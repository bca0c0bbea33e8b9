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

}  // namespace

void addComparison(Comparison comparison) {
    std::ostringstream value;
    value << comparison.label << '|' << comparison.numerator << '|' << comparison.denominator << '|'
          << comparison.kind << '|' << comparison.goal;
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
}

void MedianKeepingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            m_failed = true;
            continue;
        }
        const std::string& name = run.run_name.function_name;
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") m_medians[name] = seconds;
        } else {
            m_singles[name] = seconds;
            // The label begins "seed=N "; see the generation benchmarks.
            const std::string& label = run.report_label;
            if (label.rfind("seed=", 0) == 0) {
                m_seedTimes[name][label.substr(0, label.find(' '))] = seconds;
            }
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

double MedianKeepingReporter::median(const std::string& benchmark) const {
    const auto median = m_medians.find(benchmark);
    if (median != m_medians.end()) return median->second;
    const auto single = m_singles.find(benchmark);
    return single != m_singles.end() ? single->second : -1;
}

double MedianKeepingReporter::pairedRatio(const std::string& numerator,
                                          const std::string& denominator) const {
    const auto one = m_seedTimes.find(numerator);
    const auto other = m_seedTimes.find(denominator);
    if (one == m_seedTimes.end() || other == m_seedTimes.end()) return -1;
    std::vector<double> ratios;
    for (const auto& [seed, seconds] : one->second) {
        const auto match = other->second.find(seed);
        if (match != other->second.end()) ratios.push_back(seconds / match->second);
    }
    if (ratios.empty()) return -1;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    return ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

bool printComparisons(const MedianKeepingReporter& results, std::ostream& out) {
    bool complete = true;
    out << "\nFrom the medians of this run (ratio: library ÷ raw)\n";
    for (const Comparison& comparison : comparisons()) {
        double numerator = results.median(comparison.numerator);
        double denominator = results.median(comparison.denominator);
        if (comparison.kind == "paired") {
            numerator = results.pairedRatio(comparison.numerator, comparison.denominator);
            denominator = 1;
        }
        char line[200];
        if (numerator <= 0 || denominator <= 0) {
            std::snprintf(line, sizeof line, "  %-34s missing\n", comparison.label.c_str());
            complete = false;
        } else if (comparison.goal == 0) {
            std::snprintf(line, sizeof line, "  %-34s %-8s %7.3f\n", comparison.label.c_str(),
                          comparison.kind.c_str(), numerator / denominator);
        } else {
            const double value = numerator / denominator;
            const bool atLeast = comparison.kind == "scaling";
            const bool met = atLeast ? value >= comparison.goal : value <= comparison.goal;
            std::snprintf(line, sizeof line, "  %-34s %-8s %7.3f  goal %s %.2f: %s\n",
                          comparison.label.c_str(), comparison.kind.c_str(), value,
                          atLeast ? ">=" : "<=", comparison.goal, met ? "met" : "MISSED");
        }
        out << line;
    }
    return complete;
}

}  // namespace bench
}  // namespace tls1
