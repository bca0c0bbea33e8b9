// Generation of a key pair and certificate, through the library's future and with raw OpenSSL
// calls, one at a time and several at once.
#include <atomic>
#include <exception>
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

// Makes `count` generations at once with the random stream restarted at the seed, so each
// draws the same key; returns one of the certificates.
using Generator = std::function<X509Handle(int count)>;

Generator libraryGenerator(const Fixture& fixture) {
    const boost::filesystem::path directory = fixture.directory.path();
    return [directory](int count) {
        std::vector<std::future<std::unique_ptr<ICertificate>>> futures;
        futures.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            futures.push_back(ICertificate::generate("library-" + std::to_string(i), directory));
        }
        std::unique_ptr<ICertificate> first;
        for (auto& future : futures) {
            auto made = future.get();
            if (!made) throw std::runtime_error("the library generated no certificate");
            if (!first) first = std::move(made);
        }
        // Read back outside the work that counts only because the label needs it.
        return readCertificateTextRaw(first->toPem());
    };
}

Generator rawGenerator(const Fixture& fixture) {
    const std::string directory = fixture.directory.path().string();
    const HostIdentity host = fixture.host;
    return [directory, host](int count) {
        if (count == 1) {
            return generateRaw(host, directory + "/raw-0.crt", directory + "/raw-0.key");
        }
        std::vector<X509Handle> made(static_cast<std::size_t>(count));
        std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                const std::string base = directory + "/raw-" + std::to_string(i);
                try {
                    made[static_cast<std::size_t>(i)] =
                        generateRaw(host, base + ".crt", base + ".key");
                } catch (...) {
                    failures[static_cast<std::size_t>(i)] = std::current_exception();
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (auto& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        return std::move(made.front());
    };
}

void add(const RunPlan& plan, const std::string& name, Generator generator, int count,
         int repetitions) {
    auto nextSeed = std::make_shared<std::uint64_t>(1);
    auto* benchmark = benchmark::RegisterBenchmark(
        name.c_str(),
        [plan, generator = std::move(generator), count, nextSeed](benchmark::State& state) {
            try {
                std::uint64_t seed = 0;
                X509Handle made;
                for (auto _ : state) {
                    seed = plan.smoke ? plan.smokeSeed : (*nextSeed)++;
                    restartRandom(seed);
                    made = generator(count);
                }
                state.SetLabel(keyLabel(seed, made.get()));
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(plan.smoke ? 1 : repetitions);
    // The spread of generation times, for the report.
    benchmark->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    benchmark->ComputeStatistics(
        "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace

void registerGenerationBenchmarks(const Fixture& fixture, const RunPlan& plan) {
    add(plan, "generate/library", libraryGenerator(fixture), 1, plan.generateRepetitions);
    add(plan, "generate/raw", rawGenerator(fixture), 1, plan.generateRepetitions);
    addComparison({"generate", "generate/library", "generate/raw", "ratio", 1.05});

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
            addComparison({std::string("generate ×") + std::to_string(count) + " at once, " + side,
                           base + "1", base + std::to_string(count), "scaling", goal ? 0.8 : 0});
        }
    }
}

}  // namespace bench
}  // namespace tls1
