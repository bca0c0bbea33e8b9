// The operations of a certificate object and the two loaders, each beside its raw OpenSSL twin.
// Every repetition times one batch of library calls and one batch of raw calls, one right after
// the other and in alternating order, so a change of load on the machine falls on both alike;
// the ratio of each such pair is what is judged.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "comparisons.h"
#include "raw_openssl.h"

namespace tls1 {
namespace bench {
namespace {

using Work = std::function<void()>;

// Returns the time of the whole batch, not of one call. The loop and the std::function call are
// included, equally for both sides.
double timeBatch(const Work& work, long calls) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As many calls as take about `seconds` on the library side (at least one).
long batchSize(const Work& work, double seconds) {
    // Grows the batch fourfold until it lasts a quarter of the target, then scales it up. With a
    // target of 0.02 s and calls of 50 µs, 64 calls take 3.2 ms, under the 5 ms limit; 256 take
    // 12.8 ms, so the result is 256 * 0.02 / 0.0128 = 400. A call of 0.03 s passes at once and
    // scales to 0.67, which the cast cuts to 0 and max raises to 1.
    long calls = 1;
    for (;;) {
        const double taken = timeBatch(work, calls);
        if (taken >= seconds / 4)
            return std::max(1L, static_cast<long>(static_cast<double>(calls) * seconds / taken));
        calls *= 4;
    }
}

// Registers one benchmark that times both sides, and the comparison that later looks up its
// counters under the same name. The two callables are moved into the benchmark, which runs them
// only after registration has returned.
void addPair(const RunPlan& plan, const std::string& label, const std::string& name, Work library,
             Work raw, const std::string& kind, double goal) {
    // The benchmark body is entered anew for each repetition, so what must last across repetitions
    // lives in this shared object: the batch size and the number of pairs timed so far.
    struct Progress {
        long calls = 0;
        long rounds = 0;
    };
    auto progress = std::make_shared<Progress>();
    const std::string benchmarkName = "pair/" + name;
    auto* benchmark = benchmark::RegisterBenchmark(
        benchmarkName.c_str(), [plan, library = std::move(library), raw = std::move(raw),
                                progress](benchmark::State& state) {
            try {
                // Zero means not yet sized. Only the first repetition measures the size, outside
                // the timed loop, and later ones reuse it, so their batches stay comparable. The
                // library side sets the size for both.
                if (progress->calls == 0) {
                    progress->calls = plan.smoke ? 1 : batchSize(library, plan.batchSeconds);
                }
                const long calls = progress->calls;
                for (auto _ : state) {
                    double libraryTime = 0;
                    double rawTime = 0;
                    // Even rounds start with the library, odd ones with raw: of 41 rounds, 21 and
                    // 20.
                    if (progress->rounds++ % 2 == 0) {
                        libraryTime = timeBatch(library, calls);
                        rawTime = timeBatch(raw, calls);
                    } else {
                        rawTime = timeBatch(raw, calls);
                        libraryTime = timeBatch(library, calls);
                    }
                    // Manual time is needed because the iteration also contains the raw batch; the
                    // time reported is that of one library call.
                    state.SetIterationTime(libraryTime / static_cast<double>(calls));
                    state.counters["library_s"] = libraryTime / static_cast<double>(calls);
                    state.counters["raw_s"] = rawTime / static_cast<double>(calls);
                    // Both batches make the same number of calls, so the totals give the ratio per
                    // call: 0.022 s over 0.020 s is 1.1.
                    state.counters["ratio"] = libraryTime / rawTime;
                    state.counters["calls"] = static_cast<double>(calls);
                }
            } catch (const std::exception& error) {
                // Turns an exception, such as a mismatch thrown by a verify below, into a failed
                // run, which the reporter remembers and main returns as exit code 1.
                state.SkipWithError(error.what());
            }
        });
    // One iteration already holds a full pair of batches; without the fixed count the framework
    // would choose its own number of iterations.
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
    benchmark->Repetitions(plan.smoke ? 1 : plan.operationRepetitions);
    if (!plan.smoke) addSpreadStatistics(benchmark);
    addComparison({label, benchmarkName, kind, goal});
}

}  // namespace

// The callables keep a reference to the fixture, so it must outlive the run; main holds it until
// then. The two path strings are locals and are therefore captured by copy. DoNotOptimize keeps
// the compiler from dropping results that nobody uses.
void registerOperationBenchmarks(const Fixture& f, const RunPlan& plan) {
    const std::string keyFile = f.keyFile.string();
    const std::string certificateFile = f.certificateFile.string();
    const Work librarySign = [&f] { benchmark::DoNotOptimize(f.certificate->sign(f.message)); };
    const Work rawReadThenSign = [&f, keyFile] {
        benchmark::DoNotOptimize(readKeyThenSignRaw(keyFile, f.message));
    };

    // sign reads its key file on every call, as the raw side it is judged against does.
    addPair(
        plan, "sign (raw key in memory)", "sign", librarySign,
        [&f] { benchmark::DoNotOptimize(signRaw(f.rawKey.get(), f.message)); }, "pair", 0);
    addPair(plan, "sign (raw reads the key first)", "sign_read_first", librarySign, rawReadThenSign,
            "pair", 1.05);
    // Both sides are raw here: the ratio is the part of a read-then-sign spent reading the key, so
    // 0.1 would mean a tenth. Goal 0 prints it without a verdict.
    addPair(
        plan, "reading the key, of a raw read-then-sign", "key_read_share",
        [keyFile] { benchmark::DoNotOptimize(readKeyRaw(keyFile)); }, rawReadThenSign, "share", 0);

    addPair(
        plan, "verify", "verify",
        [&f] {
            // The result is checked in each call, so a verify that fails early cannot pass as a
            // fast one.
            if (!f.certificate->verify(f.message, f.signature))
                throw std::runtime_error("mismatch");
        },
        [&f] {
            if (!verifyRaw(f.rawCertificate.get(), f.message, f.signatureBytes)) {
                throw std::runtime_error("mismatch");
            }
        },
        "pair", 1.10);
    // The signature was made through the certificate read from files; it fits here because the
    // fixture requires one key for all of them.
    addPair(
        plan, "verify, generated object", "verify_generated",
        [&f] {
            if (!f.generated->verify(f.message, f.signature)) throw std::runtime_error("mismatch");
        },
        [&f] {
            if (!verifyRaw(f.rawGenerated.get(), f.message, f.signatureBytes)) {
                throw std::runtime_error("mismatch");
            }
        },
        "pair", 1.10);

    // The library is given the key path as well, while the raw side reads only the certificate, so
    // whatever lookup does with the key counts towards the 1.10.
    addPair(
        plan, "lookup", "lookup",
        [&f] { benchmark::DoNotOptimize(ICertificate::lookup(f.certificateFile, f.keyFile)); },
        [certificateFile] { benchmark::DoNotOptimize(readCertificateFileRaw(certificateFile)); },
        "pair", 1.10);
    // Both sides parse the same text from memory, so unlike lookup no certificate file is read by
    // the raw side.
    addPair(
        plan, "fromPublicKey", "fromPublicKey",
        [&f] { benchmark::DoNotOptimize(ICertificate::fromPublicKey(f.pemText)); },
        [&f] { benchmark::DoNotOptimize(readCertificateTextRaw(f.pemText)); }, "pair", 1.10);

    addPair(
        plan, "toPem", "toPem", [&f] { benchmark::DoNotOptimize(f.certificate->toPem()); },
        [&f] { benchmark::DoNotOptimize(toPemRaw(f.rawCertificate.get())); }, "pair", 1.10);
    addPair(
        plan, "toPem, generated object", "toPem_generated",
        [&f] { benchmark::DoNotOptimize(f.generated->toPem()); },
        [&f] { benchmark::DoNotOptimize(toPemRaw(f.rawGenerated.get())); }, "pair", 1.10);

    // Per-byte Boost.Format, which the fingerprint text requires, sets this floor.
    addPair(
        plan, "fingerprint", "fingerprint",
        [&f] { benchmark::DoNotOptimize(f.certificate->fingerprint()); },
        [&f] { benchmark::DoNotOptimize(fingerprintRaw(f.rawCertificate.get())); }, "pair", 3.6);
    // Same limit as for the object read from files: if raw takes 2 µs, the library may take 7.2
    // µs.
    addPair(
        plan, "fingerprint, generated object", "fingerprint_generated",
        [&f] { benchmark::DoNotOptimize(f.generated->fingerprint()); },
        [&f] { benchmark::DoNotOptimize(fingerprintRaw(f.rawGenerated.get())); }, "pair", 3.6);
}

}  // namespace bench
}  // namespace tls1
