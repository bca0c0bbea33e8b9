#include <memory>
#include <stdexcept>
#include <utility>

#include <log4cplus/logger.h>
#include <openssl/crypto.h>

#include "load_order.h"
#include "running_generations.h"
#include "ssl_certificate.h"
#include "system_info.h"
#include "tls1/certificate.h"
#include "tls_log.h"
#include "tracing_hooks.h"

namespace tls1 {
namespace {

// Made while the library loads, in the order of the members and before system_info.cpp's handle
// (see load_order.h): this unit's handle of the component log, then the tracing name handle and
// domain of a generation. All are only read afterwards.
struct LoadedHandles {
    log4cplus::Logger logger = setUpComponentLogger();
    tracing::NameHandle* generateTaskName = tracing::createNameHandle("Generate TLS certificate");
    tracing::Domain* tracingDomain = tracing::createDomain("com.quarn.analyzers.tls");
};
TLS1_MADE_FIRST const LoadedHandles g_handles;

// Ends the generation's tracing task on every way out of it.
class TracedTask {
  public:
    TracedTask() {
        tracing::taskBegin(g_handles.tracingDomain, nullptr, nullptr, g_handles.generateTaskName);
    }
    ~TracedTask() { tracing::taskEnd(g_handles.tracingDomain); }
    TracedTask(const TracedTask&) = delete;
    TracedTask& operator=(const TracedTask&) = delete;
};

// Ends the count of a running generation when its task is left, after everything else of it.
// The thread's OpenSSL state is released first: an exit waiting for the count may tear OpenSSL
// down as soon as it drops.
class CountedTask {
  public:
    CountedTask() = default;
    ~CountedTask() {
        OPENSSL_thread_stop();
        generationEnded();
    }
    CountedTask(const CountedTask&) = delete;
    CountedTask& operator=(const CountedTask&) = delete;
};

std::unique_ptr<ICertificate> generateNow(const std::string& name,
                                          const boost::filesystem::path& directory) {
    const CountedTask counted;
    try {
        // Inside the guard, so a failure ends the tracing task before its line is logged.
        const TracedTask traced;
        const SystemInfo host = getSystemInfo();
        // Discovery has logged its failure; a certificate that names no host must not replace
        // the pair that stands there.
        if (host.addresses.empty()) return nullptr;
        return std::make_unique<SslCertificate>(name, directory, host);
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

}  // namespace

ICertificate::~ICertificate() = default;

std::future<std::unique_ptr<ICertificate>> ICertificate::generate(
    const std::string& name, const boost::filesystem::path& directory) {
    boost::filesystem::path preferredDirectory(directory);
    preferredDirectory.make_preferred();
    waitForGenerationsAtExit();
    generationLaunched();
    try {
        // The task gets copies. Launched on a thread of its own or not at all: a task that cannot
        // start throws std::system_error here instead of running later in the caller's thread,
        // or never when the future is dropped.
        return std::async(std::launch::async, generateNow, name, preferredDirectory);
    } catch (...) {
        generationEnded();
        throw;
    }
}

std::unique_ptr<ICertificate> ICertificate::lookup(const boost::filesystem::path& certificateFile,
                                                   const boost::filesystem::path& privateKeyFile) {
    try {
        return std::make_unique<SslCertificate>(certificateFile, privateKeyFile);
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

std::unique_ptr<ICertificate> ICertificate::fromPublicKey(const std::string& pemText) {
    try {
        auto certificate = std::make_unique<SslCertificate>(pemText);
        // Text without a certificate is a peer's mistake, answered by the empty pointer alone.
        if (!certificate->hasCertificate()) return nullptr;
        return certificate;
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

}  // namespace tls1
