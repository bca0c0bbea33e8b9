// Generation of a key pair and certificate, through the library's future and with raw OpenSSL
// calls, one at a time and several at once.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <benchmark/benchmark.h>
#include <openssl/pem.h>

#include "benchmarks.h"
#include "comparisons.h"
#include "generation/certificate_builder.h"
#include "generation/usable_cpus.h"
#include "host/system_info.h"
#include "raw_openssl.h"
#include "seeded_random.h"

namespace tls1 {
namespace bench {
namespace {

// What a batch of generations made: the library's objects or the raw certificates.
struct Made {
    std::vector<std::unique_ptr<ICertificate>> objects;
    std::vector<X509Handle> certificates;
    std::vector<double> searchSeconds;  // raw: each generation's key search alone

    // One certificate of the batch, read back from the library's object where need be.
    X509Handle first() {
        if (!certificates.empty()) return std::move(certificates.front());
        return readCertificateTextRaw(objects.front()->toPem());
    }
};

// Makes `count` generations at once; the caller has restarted the random stream at the seed,
// so each draws the same key.
using Generator = std::function<Made(int count)>;

Generator libraryGenerator(const Fixture& fixture) {
    const boost::filesystem::path directory = fixture.directory.path();
    return [directory](int count) {
        std::vector<std::future<std::unique_ptr<ICertificate>>> futures;
        futures.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            futures.push_back(ICertificate::generate("library-" + std::to_string(i), directory));
        }
        Made made;
        for (auto& future : futures) {
            made.objects.push_back(future.get());
            if (!made.objects.back()) throw std::runtime_error("the library generated nothing");
        }
        return made;
    };
}

// One generation at a time, as the library's own but with its race held to `searches` (within the
// CPUs the process may use): the limits are given to the library's builder directly, as nothing
// outside the process sets them.
Generator limitedLibraryGenerator(const Fixture& fixture, unsigned searches) {
    const boost::filesystem::path directory = fixture.directory.path();
    return [directory, searches](int count) {
        if (count != 1) throw std::logic_error("one limited generation at a time");
        const std::string base = "limited-" + std::to_string(searches);
        Made made;
        made.certificates.push_back(
            std::async(std::launch::async, [&] {
                return createCertificate(directory / (base + ".crt"), directory / (base + ".key"),
                                         std::string(), getSystemInfo(), {},
                                         KeySearchLimits{usableCpus(), searches});
            }).get());
        return made;
    };
}

Generator rawGenerator(const Fixture& fixture) {
    const std::string directory = fixture.directory.path().string();
    const HostIdentity host = fixture.host;
    return [directory, host](int count) {
        Made made;
        made.certificates.resize(static_cast<std::size_t>(count));
        made.searchSeconds.resize(static_cast<std::size_t>(count));
        const auto generateOne = [&](int i) {
            const std::string base = directory + "/raw-" + std::to_string(i);
            const auto at = static_cast<std::size_t>(i);
            made.certificates[at] =
                generateRaw(host, base + ".crt", base + ".key", &made.searchSeconds[at]);
        };
        if (count == 1) {
            generateOne(0);
            return made;
        }
        std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                try {
                    generateOne(i);
                } catch (...) {
                    failures[static_cast<std::size_t>(i)] = std::current_exception();
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (auto& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        return made;
    };
}

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One batch of `count` generations from the seed: its wall time and its busy share, the
// process's CPU time over the count times the wall time (near 1 when every search computed
// all the while, lower when some waited for a core).
struct Batch {
    double seconds = 0;
    double cpuSeconds = 0;
    double busyShare = 0;
    Made made;
};

Batch runBatch(const Generator& generator, int count, std::uint64_t seed) {
    restartRandom(seed);
    Batch batch;
    const double cpuAtStart = processCpuSeconds();
    const auto wallAtStart = std::chrono::steady_clock::now();
    batch.made = generator(count);
    batch.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallAtStart).count();
    batch.cpuSeconds = processCpuSeconds() - cpuAtStart;
    batch.busyShare = batch.cpuSeconds / (batch.seconds * count);
    return batch;
}

bool sameKey(Made& one, Made& other) {
    const X509Handle first = one.first();
    const X509Handle second = other.first();
    return first && second &&
           EVP_PKEY_eq(X509_get0_pubkey(first.get()), X509_get0_pubkey(second.get())) == 1;
}

// Each repetition takes the next seed from 1 (a smoke run: the quick seed).
struct Seeds {
    explicit Seeds(const RunPlan& plan) : smoke(plan.smoke), quick(plan.smokeSeed) {}
    std::uint64_t next() { return smoke ? quick : ++last; }
    bool smoke;
    std::uint64_t quick;
    std::uint64_t last = 0;
};

benchmark::internal::Benchmark* registered(const std::string& name,
                                           std::function<void(benchmark::State&)> body,
                                           int repetitions) {
    auto* benchmark = benchmark::RegisterBenchmark(
        name.c_str(), [body = std::move(body)](benchmark::State& state) {
            try {
                body(state);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions);
    if (repetitions > 1) addSpreadStatistics(benchmark);
    return benchmark;
}

// One generation from each side per seed, and the library's again with one to four searches
// asked for, in an order that turns with the seed. The library races further searches from other
// random starts, so the two sides do different work for one seed; the per-seed ratio is shown
// beside the medians. With one search the library does the raw side's work: those draws, with
// the raw side's key search timed alone, are what the report predicts each race from.
void addGenerationPair(const RunPlan& plan, const Fixture& fixture, const Generator& library,
                       const Generator& raw) {
    auto seeds = std::make_shared<Seeds>(plan);
    const std::vector<Generator> limited = {
        limitedLibraryGenerator(fixture, 1), limitedLibraryGenerator(fixture, 2),
        limitedLibraryGenerator(fixture, 3), limitedLibraryGenerator(fixture, 4)};
    registered(
        "pair/generate",
        [library, raw, limited, seeds](benchmark::State& state) {
            constexpr int kTurns = 6;
            for (auto _ : state) {
                const std::uint64_t seed = seeds->next();
                // 0: raw; 1 to 4: the library with that many searches; 5: the library's choice.
                Batch runs[kTurns];
                for (int turn = 0; turn < kTurns; ++turn) {
                    const int which =
                        static_cast<int>((seed + static_cast<std::uint64_t>(turn)) % kTurns);
                    if (which == 0) {
                        runs[0] = runBatch(raw, 1, seed);
                    } else if (which == kTurns - 1) {
                        runs[which] = runBatch(library, 1, seed);
                    } else {
                        runs[which] =
                            runBatch(limited[static_cast<std::size_t>(which - 1)], 1, seed);
                    }
                }
                const Batch& ours = runs[kTurns - 1];
                const Batch& theirs = runs[0];
                state.SetIterationTime(ours.seconds);
                state.counters["library_s"] = ours.seconds;
                state.counters["raw_s"] = theirs.seconds;
                state.counters["ratio"] = ours.seconds / theirs.seconds;
                state.counters["library_cpu_s"] = ours.cpuSeconds;
                state.counters["raw_cpu_s"] = theirs.cpuSeconds;
                state.counters["raw_search_s"] = theirs.made.searchSeconds.front();
                for (int searches = 1; searches < kTurns - 1; ++searches) {
                    const std::string k = "k" + std::to_string(searches);
                    state.counters[k + "_s"] = runs[searches].seconds;
                    state.counters[k + "_cpu_s"] = runs[searches].cpuSeconds;
                }
                // 1 when the library's own search gave the key (the raw side's), 0 when one of
                // its further searches did.
                state.counters["own_search_key"] =
                    sameKey(runs[kTurns - 1].made, runs[0].made) ? 1 : 0;
                state.SetLabel("seed=" + std::to_string(seed));
            }
        },
        plan.smoke ? 1 : plan.generateRepetitions);
    // Judged in the report against the race its own one-search draws predict, not against a
    // fixed share of one search.
    addComparison({"generate: median latency", "pair/generate", "latency", 0});
    addComparison({"generate, paired by seed", "pair/generate", "pair", 0});
}

// Restricts the calling thread, and the generation tasks it starts, to the first `count` CPUs
// it may use, for as long as it lives.
class FewerCpus {
  public:
    explicit FewerCpus(unsigned count) {
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        unsigned taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        }
        if (taken != count || sched_setaffinity(0, sizeof fewer, &fewer) != 0) {
            throw std::runtime_error("cannot restrict the benchmark to " + std::to_string(count) +
                                     " CPUs");
        }
    }
    ~FewerCpus() { sched_setaffinity(0, sizeof m_before, &m_before); }
    FewerCpus(const FewerCpus&) = delete;
    FewerCpus& operator=(const FewerCpus&) = delete;

  private:
    cpu_set_t m_before;
};

// One seed on each side with only `cpus` CPUs allowed, in alternating order: the library runs
// as many searches as fit (one on one CPU, where it does the raw side's work).
void addFewerCpus(const RunPlan& plan, unsigned cpus, const Generator& library,
                  const Generator& raw) {
    auto seeds = std::make_shared<Seeds>(plan);
    const std::string name = "cpus/" + std::to_string(cpus);
    registered(
        name,
        [library, raw, seeds, cpus](benchmark::State& state) {
            for (auto _ : state) {
                const std::uint64_t seed = seeds->next();
                const FewerCpus fewer(cpus);
                Batch ours;
                Batch theirs;
                if (seed % 2 == 0) {
                    ours = runBatch(library, 1, seed);
                    theirs = runBatch(raw, 1, seed);
                } else {
                    theirs = runBatch(raw, 1, seed);
                    ours = runBatch(library, 1, seed);
                }
                state.SetIterationTime(ours.seconds);
                state.counters["library_s"] = ours.seconds;
                state.counters["raw_s"] = theirs.seconds;
                state.counters["ratio"] = ours.seconds / theirs.seconds;
                state.counters["library_cpu_s"] = ours.cpuSeconds;
                state.counters["raw_cpu_s"] = theirs.cpuSeconds;
                state.SetLabel("seed=" + std::to_string(seed));
            }
        },
        plan.smoke ? 1 : plan.fewerCpusRepetitions);
}

// The same seed's generation again and again: its spread is the machine's, not the search's.
void addOneSeed(const RunPlan& plan, const Generator& raw) {
    registered(
        "generate/raw_one_seed",
        [raw, seed = plan.smokeSeed](benchmark::State& state) {
            for (auto _ : state) state.SetIterationTime(runBatch(raw, 1, seed).seconds);
        },
        plan.smoke ? 1 : plan.oneSeedRepetitions);
}

// For each seed, one generation and N at once on each side, the four batches close together
// in time: the scaling of each side (one generation's time over the time of N at once, the
// throughput of N over N times that of one) and the library's scaling over raw threads'.
void addScaling(const RunPlan& plan, int count, const Generator& library, const Generator& raw) {
    auto seeds = std::make_shared<Seeds>(plan);
    const std::string name = "scaling/" + std::to_string(count);
    registered(
        name,
        [library, raw, seeds, count](benchmark::State& state) {
            for (auto _ : state) {
                const std::uint64_t seed = seeds->next();
                Batch ours1, oursN, theirs1, theirsN;
                if (seed % 2 == 1) {
                    ours1 = runBatch(library, 1, seed);
                    theirs1 = runBatch(raw, 1, seed);
                    oursN = runBatch(library, count, seed);
                    theirsN = runBatch(raw, count, seed);
                } else {
                    theirsN = runBatch(raw, count, seed);
                    oursN = runBatch(library, count, seed);
                    theirs1 = runBatch(raw, 1, seed);
                    ours1 = runBatch(library, 1, seed);
                }
                const double ourScaling = ours1.seconds / oursN.seconds;
                const double theirScaling = theirs1.seconds / theirsN.seconds;
                state.SetIterationTime(oursN.seconds);
                state.counters["library_s"] = oursN.seconds;
                state.counters["raw_s"] = theirsN.seconds;
                state.counters["library_one_s"] = ours1.seconds;
                state.counters["raw_one_s"] = theirs1.seconds;
                state.counters["library_scaling"] = ourScaling;
                state.counters["raw_scaling"] = theirScaling;
                // Throughput of N at once, library over raw threads.
                state.counters["ratio"] = theirsN.seconds / oursN.seconds;
                state.counters["scaling_ratio"] = ourScaling / theirScaling;
                state.counters["library_busy_share"] = oursN.busyShare;
                state.counters["raw_busy_share"] = theirsN.busyShare;
                state.SetLabel("seed=" + std::to_string(seed));
            }
        },
        plan.smoke ? 1 : plan.concurrentRepetitions);
}

}  // namespace

void registerGenerationBenchmarks(const Fixture& fixture, const RunPlan& plan) {
    const Generator library = libraryGenerator(fixture);
    const Generator raw = rawGenerator(fixture);
    addGenerationPair(plan, fixture, library, raw);
    addOneSeed(plan, raw);
    for (const unsigned cpus : {1u, 2u}) {
        if (cpus > plan.cores) continue;
        addFewerCpus(plan, cpus, library, raw);
    }
    if (plan.cores >= 1) {
        // On one CPU the library runs the raw side's one search: the same work, seed by seed.
        addComparison({"generate on 1 CPU: library ÷ one search", "cpus/1", "pair", 1.02});
    }
    if (plan.cores >= 2) {
        addComparison({"generate on 2 CPUs: library ÷ one search", "cpus/2", "latency", 0.8});
    }
    for (const int count : plan.concurrency) {
        addScaling(plan, count, library, raw);
        const bool goal = static_cast<unsigned>(count) <= plan.cores;
        addComparison({"generate, " + std::to_string(count) + " at once: throughput beside raw",
                       "scaling/" + std::to_string(count), "throughput", goal ? 0.95 : 0});
    }
}

}  // namespace bench
}  // namespace tls1
