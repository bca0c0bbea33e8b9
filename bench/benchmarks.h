// Registration of the benchmarks, library and raw side by side, and the plan of the run.
#pragma once

#include <cstdint>
#include <vector>

#include "fixture.h"

namespace tls1 {
namespace bench {

struct RunPlan {
    bool smoke = false;             // one iteration of everything, only to show that it runs
    int operationRepetitions = 41;  // pairs of batches
    double batchSeconds = 0.02;     // of library calls, and as many raw calls
    int generateRepetitions = 51;   // seeds 1 to this, the same on both sides
    int oneSeedRepetitions = 9;     // one seed, to show the machine's own spread
    int fewerCpusRepetitions = 31;  // seeds 1 to this, on one CPU and on two
    int concurrentRepetitions = 7;  // seeds 1 to this, the same at every level
    std::vector<int> concurrency{2, 4, 8};
    std::uint64_t smokeSeed = 0;  // the seed of every generation in a smoke run
    unsigned cores = 1;           // the CPUs the benchmark may use
};

void registerOperationBenchmarks(const Fixture& fixture, const RunPlan& plan);
void registerGenerationBenchmarks(const Fixture& fixture, const RunPlan& plan);

}  // namespace bench
}  // namespace tls1
