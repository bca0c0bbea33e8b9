#include <memory>
#include <stdexcept>
#include <utility>

#include <log4cplus/logger.h>

#include "failure_log.h"
#include "ssl_certificate.h"
#include "system_info.h"
#include "tls1/certificate.h"
#include "tracing_hooks.h"

namespace tls1 {
namespace {

// Made while the library loads, in this order: this unit's handle of the component log, then the
// tracing name handle and domain of a generation. All are only read afterwards.
const log4cplus::Logger g_logger = makeComponentLogger();
tracing::NameHandle* const g_generateTaskName =
    tracing::createNameHandle("Generate TLS certificate");
tracing::Domain* const g_tracingDomain = tracing::createDomain("com.quarn.analyzers.tls");

// Ends the generation's tracing task on every way out of it.
class TracedTask {
  public:
    TracedTask() { tracing::taskBegin(g_tracingDomain, nullptr, nullptr, g_generateTaskName); }
    ~TracedTask() { tracing::taskEnd(g_tracingDomain); }
    TracedTask(const TracedTask&) = delete;
    TracedTask& operator=(const TracedTask&) = delete;
};

std::unique_ptr<ICertificate> generateNow(const std::string& name,
                                          const boost::filesystem::path& directory) {
    try {
        // Inside the guard, so a failure ends the tracing task before its line is logged.
        const TracedTask traced;
        const SystemInfo host = getSystemInfo();
        return std::make_unique<SslCertificate>(name, directory, host);
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_logger, error);
        return nullptr;
    }
}

}  // namespace

ICertificate::~ICertificate() = default;

std::future<std::unique_ptr<ICertificate>> ICertificate::generate(
    const std::string& name, const boost::filesystem::path& directory) {
    boost::filesystem::path preferredDirectory(directory);
    preferredDirectory.make_preferred();
    return std::async(std::launch::async | std::launch::deferred, generateNow, name,
                      std::move(preferredDirectory));
}

std::unique_ptr<ICertificate> ICertificate::lookup(const boost::filesystem::path& certificateFile,
                                                   const boost::filesystem::path& privateKeyFile) {
    try {
        return std::make_unique<SslCertificate>(certificateFile, privateKeyFile);
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_logger, error);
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
        TLS1_LOG_FAILURE(g_logger, error);
        return nullptr;
    }
}

}  // namespace tls1
