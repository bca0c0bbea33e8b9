// The operations of a certificate object and the two loaders, each beside its raw OpenSSL twin.
#include <exception>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "comparisons.h"
#include "raw_openssl.h"

namespace tls1 {
namespace bench {
namespace {

void add(const RunPlan& plan, const std::string& name, std::function<void()> work) {
    auto* benchmark = benchmark::RegisterBenchmark(
        name.c_str(), [work = std::move(work)](benchmark::State& state) {
            try {
                for (auto _ : state) work();
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
        });
    benchmark->UseRealTime()->Unit(benchmark::kMicrosecond);
    if (plan.smoke) {
        benchmark->Iterations(1)->Repetitions(1);
    } else {
        benchmark->Repetitions(plan.operationRepetitions)->MinTime(plan.operationMinSeconds);
        addSpreadStatistics(benchmark);
    }
}

}  // namespace

void registerOperationBenchmarks(const Fixture& f, const RunPlan& plan) {
    const std::string keyFile = f.keyFile.string();
    const std::string certificateFile = f.certificateFile.string();

    add(plan, "sign/library", [&f] { benchmark::DoNotOptimize(f.certificate->sign(f.message)); });
    add(plan, "sign/raw_read_then_sign",
        [&f, keyFile] { benchmark::DoNotOptimize(readKeyThenSignRaw(keyFile, f.message)); });
    add(plan, "sign/raw_in_memory",
        [&f] { benchmark::DoNotOptimize(signRaw(f.rawKey.get(), f.message)); });
    add(plan, "sign/raw_key_read", [keyFile] { benchmark::DoNotOptimize(readKeyRaw(keyFile)); });
    addComparison({"sign", "sign/library", "sign/raw_read_then_sign", "ratio", 1.05});
    addComparison({"sign, raw key in memory", "sign/library", "sign/raw_in_memory", "ratio", 0});
    addComparison(
        {"sign, key read share", "sign/raw_key_read", "sign/raw_read_then_sign", "share", 0});

    add(plan, "verify/library", [&f] {
        if (!f.certificate->verify(f.message, f.signature)) throw std::runtime_error("mismatch");
    });
    add(plan, "verify/raw", [&f] {
        if (!verifyRaw(f.rawCertificate.get(), f.message, f.signatureBytes)) {
            throw std::runtime_error("mismatch");
        }
    });
    addComparison({"verify", "verify/library", "verify/raw", "ratio", 1.10});
    add(plan, "verify/library_generated", [&f] {
        if (!f.generated->verify(f.message, f.signature)) throw std::runtime_error("mismatch");
    });
    add(plan, "verify/raw_generated", [&f] {
        if (!verifyRaw(f.rawGenerated.get(), f.message, f.signatureBytes)) {
            throw std::runtime_error("mismatch");
        }
    });
    addComparison({"verify, generated object", "verify/library_generated", "verify/raw_generated",
                   "ratio", 1.10});

    add(plan, "lookup/library",
        [&f] { benchmark::DoNotOptimize(ICertificate::lookup(f.certificateFile, f.keyFile)); });
    add(plan, "lookup/raw",
        [certificateFile] { benchmark::DoNotOptimize(readCertificateFileRaw(certificateFile)); });
    addComparison({"lookup", "lookup/library", "lookup/raw", "ratio", 1.10});

    add(plan, "fromPublicKey/library",
        [&f] { benchmark::DoNotOptimize(ICertificate::fromPublicKey(f.pemText)); });
    add(plan, "fromPublicKey/raw",
        [&f] { benchmark::DoNotOptimize(readCertificateTextRaw(f.pemText)); });
    addComparison({"fromPublicKey", "fromPublicKey/library", "fromPublicKey/raw", "ratio", 1.10});

    add(plan, "toPem/library", [&f] { benchmark::DoNotOptimize(f.certificate->toPem()); });
    add(plan, "toPem/raw", [&f] { benchmark::DoNotOptimize(toPemRaw(f.rawCertificate.get())); });
    addComparison({"toPem", "toPem/library", "toPem/raw", "ratio", 1.10});
    add(plan, "toPem/library_generated", [&f] { benchmark::DoNotOptimize(f.generated->toPem()); });
    add(plan, "toPem/raw_generated",
        [&f] { benchmark::DoNotOptimize(toPemRaw(f.rawGenerated.get())); });
    addComparison({"toPem, generated object", "toPem/library_generated", "toPem/raw_generated",
                   "ratio", 1.10});

    add(plan, "fingerprint/library",
        [&f] { benchmark::DoNotOptimize(f.certificate->fingerprint()); });
    add(plan, "fingerprint/raw",
        [&f] { benchmark::DoNotOptimize(fingerprintRaw(f.rawCertificate.get())); });
    addComparison({"fingerprint", "fingerprint/library", "fingerprint/raw", "ratio", 3});
    add(plan, "fingerprint/library_generated",
        [&f] { benchmark::DoNotOptimize(f.generated->fingerprint()); });
    add(plan, "fingerprint/raw_generated",
        [&f] { benchmark::DoNotOptimize(fingerprintRaw(f.rawGenerated.get())); });
    addComparison({"fingerprint, generated object", "fingerprint/library_generated",
                   "fingerprint/raw_generated", "ratio", 3});
}

}  // namespace bench
}  // namespace tls1
