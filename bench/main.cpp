// Benchmarks of the certificates library beside the same work done with raw OpenSSL calls, in
// one process and one run, with the ratio library ÷ raw of each operation printed at the end.
//
//   tls1_bench [--smoke] [Google Benchmark flags, e.g. --benchmark_out=run.json]
//
// --smoke runs every benchmark once, with a seed whose key is found quickly: it shows that the
// program works and measures nothing worth reading.
#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include "benchmarks.h"
#include "comparisons.h"
#include "fixture.h"
#include "seeded_random.h"

namespace {

// A seed whose RSA-4096 key is found after few candidates; used for the shared certificate and
// for every generation of a smoke run.
constexpr std::uint64_t kQuickSeed = 22;

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return file ? one + " " + five + " " + fifteen : "unknown";
}

// The CPUs this process may run on, which the library's generations see too.
unsigned usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tls1::bench::RunPlan plan;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            plan.smoke = true;
        } else {
            std::cerr << "unknown argument: " << argv[i] << "\n";
            return 2;
        }
    }
    plan.smokeSeed = kQuickSeed;
    plan.cores = usableCpus();
    if (plan.smoke) plan.concurrency = {2};

    try {
        tls1::bench::installSeededRandom();
        benchmark::AddCustomContext("tls1.openssl_version", OpenSSL_version(OPENSSL_VERSION));
        benchmark::AddCustomContext("tls1.cores", std::to_string(plan.cores));
        benchmark::AddCustomContext("tls1.hardware_concurrency",
                                    std::to_string(std::thread::hardware_concurrency()));
        benchmark::AddCustomContext("tls1.load_average_at_start", loadAverage());
        benchmark::AddCustomContext("tls1.mode", plan.smoke ? "smoke" : "full");

        const auto fixture = tls1::bench::makeFixture(kQuickSeed);
        tls1::bench::registerOperationBenchmarks(*fixture, plan);
        tls1::bench::registerGenerationBenchmarks(*fixture, plan);

        tls1::bench::PairKeepingReporter reporter(isatty(STDOUT_FILENO)
                                                      ? benchmark::ConsoleReporter::OO_ColorTabular
                                                      : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        const bool complete = tls1::bench::printComparisons(reporter, std::cout);
        return reporter.failed() || !complete ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "tls1_bench: " << error.what() << "\n";
        return 1;
    }
}
