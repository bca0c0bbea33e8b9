// Generation of a key pair and certificate, through the library's future and with raw OpenSSL
// calls, one at a time and several at once.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/pem.h>

#include "benchmarks.h"
#include "comparisons.h"
#include "raw_openssl.h"
#include "seeded_random.h"

namespace tls1 {
namespace bench {
namespace {

// The label of a repetition: its seed and the first bytes of the public key's digest, by which
// the report checks that both sides of a pair drew the same key.
std::string keyLabel(std::uint64_t seed, X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr ||
        X509_pubkey_digest(certificate, EVP_sha1(), digest, &length) != 1) {
        return "seed=" + std::to_string(seed) + " key=none";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned int i = 0; i < 6 && i < length; ++i) {
        key += kHex[digest[i] >> 4];
        key += kHex[digest[i] & 0x0f];
    }
    return "seed=" + std::to_string(seed) + " key=" + key;
}

// What a batch of generations made: the library's objects or the raw certificates.
struct Made {
    std::vector<std::unique_ptr<ICertificate>> objects;
    std::vector<X509Handle> certificates;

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

Generator rawGenerator(const Fixture& fixture) {
    const std::string directory = fixture.directory.path().string();
    const HostIdentity host = fixture.host;
    return [directory, host](int count) {
        Made made;
        made.certificates.resize(static_cast<std::size_t>(count));
        const auto generateOne = [&](int i) {
            const std::string base = directory + "/raw-" + std::to_string(i);
            made.certificates[static_cast<std::size_t>(i)] =
                generateRaw(host, base + ".crt", base + ".key");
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

// Each repetition takes the next seed from 1, or the fixed seed when one is given.
void add(const RunPlan& plan, const std::string& name, Generator generator, int count,
         int repetitions, std::uint64_t fixedSeed = 0) {
    auto nextSeed = std::make_shared<std::uint64_t>(1);
    auto* benchmark =
        benchmark::RegisterBenchmark(name.c_str(), [plan, generator = std::move(generator), count,
                                                    nextSeed, fixedSeed](benchmark::State& state) {
            try {
                std::uint64_t seed = 0;
                Made made;
                double cpu = 0;
                double wall = 0;
                for (auto _ : state) {
                    seed = plan.smoke ? plan.smokeSeed : fixedSeed ? fixedSeed : (*nextSeed)++;
                    restartRandom(seed);
                    const double cpuAtStart = processCpuSeconds();
                    const auto wallAtStart = std::chrono::steady_clock::now();
                    made = generator(count);
                    cpu += processCpuSeconds() - cpuAtStart;
                    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                          wallAtStart)
                                .count();
                }
                state.SetLabel(keyLabel(seed, made.first().get()));
                // The process's CPU time over the batch's wall time and the count: near 1 when
                // every generation computed all the while, lower when some waited (a lock, no
                // free core); a slower generation at a busy share near 1 ran on slower cores.
                const double generations = static_cast<double>(count * state.iterations());
                state.counters["cpu_s_per_generation"] = cpu / generations;
                state.counters["busy_share"] = cpu / (wall * count);
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(plan.smoke ? 1 : repetitions);
    addSpreadStatistics(benchmark);
}

}  // namespace

void registerGenerationBenchmarks(const Fixture& fixture, const RunPlan& plan) {
    add(plan, "generate/library", libraryGenerator(fixture), 1, plan.generateRepetitions);
    add(plan, "generate/raw", rawGenerator(fixture), 1, plan.generateRepetitions);
    addComparison({"generate", "generate/library", "generate/raw", "ratio", 1.05});
    addComparison({"generate, paired by seed", "generate/library", "generate/raw", "paired", 0});
    // The same work again and again: its spread is the machine's, not the key search's.
    add(plan, "generate/raw_one_seed", rawGenerator(fixture), 1, plan.oneSeedRepetitions,
        plan.smokeSeed);

    for (const char* side : {"library", "raw"}) {
        const std::string base = std::string("generate_concurrent/") + side + "/";
        for (const int count : plan.concurrency) {
            add(plan, base + std::to_string(count),
                side == std::string("library") ? libraryGenerator(fixture) : rawGenerator(fixture),
                count, plan.concurrentRepetitions);
        }
        for (const int count : plan.concurrency) {
            if (count == 1) continue;
            const bool goal =
                side == std::string("library") && static_cast<unsigned>(count) <= plan.cores;
            addComparison({std::string("generate, ") + std::to_string(count) + " at once, " + side,
                           base + "1", base + std::to_string(count), "scaling", goal ? 0.8 : 0});
        }
    }
}

}  // namespace bench
}  // namespace tls1
