#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <log4cplus/logger.h>
#include <openssl/crypto.h>

#include "certificate/certificate_reader.h"
#include "certificate/generation_launch.h"
#include "certificate/ssl_certificate.h"
#include "common/library_lifetime.h"
#include "common/load_order.h"
#include "common/running_generations.h"
#include "common/tls_log.h"
#include "files/file_paths.h"
#include "generation/certificate_builder.h"
#include "generation/generation_exit.h"
#include "generation/openssl_state.h"
#include "host/system_info.h"
#include "openssl_handles.h"
#include "tls1/certificate.h"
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
// A failure to set up logging while loading ends the load; a handle, so named as state.
// NOLINTNEXTLINE(cert-err58-cpp,readability-identifier-naming)
TLS1_MADE_FIRST const LoadedHandles g_handles;
// NOLINTNEXTLINE(readability-identifier-naming): a handle of the load, so named as state
TLS1_MADE_LAST const LibraryObjectsMark g_objectsMark;

// Ends the generation's tracing task on every way out of it. Both calls reach the collector, so
// they are calls out of the library.
class TracedTask {
  public:
    TracedTask() {
        const CallOut call;
        if (call.allowed()) {
            tracing::taskBegin(g_handles.tracingDomain, nullptr, nullptr,
                               g_handles.generateTaskName);
        }
    }
    ~TracedTask() {
        const CallOut call;
        if (call.allowed()) tracing::taskEnd(g_handles.tracingDomain);
    }
    TracedTask(const TracedTask&) = delete;
    TracedTask& operator=(const TracedTask&) = delete;
};

// Ends the count of a running generation when its task is left, after everything else of it.
// The thread's OpenSSL state is released first: an exit waiting for the count may tear OpenSSL
// down as soon as it drops. An abandoned generation leaves it: OpenSSL may be gone already.
class CountedTask {
  public:
    CountedTask() { generationStartsOnThisThread(); }
    ~CountedTask() {
        if (!generationAbandoned()) OPENSSL_thread_stop();
        generationEndsOnThisThread();
    }
    CountedTask(const CountedTask&) = delete;
    CountedTask& operator=(const CountedTask&) = delete;
};

// Holds the task's request inside the count: a kept key it carries is freed while the
// generation still counts, before the thread's OpenSSL state is released, so an exit waiting
// for the count never has OpenSSL cleaned up under that free. An abandoned generation lets the
// key go unfreed: OpenSSL may be gone already.
class TaskRequest {
  public:
    explicit TaskRequest(internal::GenerationRequest&& request) : m_request(std::move(request)) {}
    ~TaskRequest() {
        if (generationAbandoned()) static_cast<void>(m_request.key.release());
    }
    TaskRequest(const TaskRequest&) = delete;
    TaskRequest& operator=(const TaskRequest&) = delete;

    const internal::GenerationRequest& get() const { return m_request; }

  private:
    internal::GenerationRequest m_request;
};

std::unique_ptr<ICertificate> generateNow(const std::string& name,
                                          const boost::filesystem::path& directory,
                                          internal::GenerationRequest&& given) {
    const CountedTask counted;
    const TaskRequest owned(std::move(given));
    const internal::GenerationRequest& request = owned.get();
    try {
        // Inside the guard, so a failure ends the tracing task before its line is logged.
        const TracedTask traced;
        // The process's exit went on while the collector was called: nothing more is done.
        if (generationAbandoned()) return nullptr;
        requireOpenSsl();
        SystemInfo host = getSystemInfo();
        // Discovery has logged its failure; a certificate that names no host must not replace
        // the pair that stands there.
        if (host.addresses.empty() || generationAbandoned()) return nullptr;
        host.addresses.remove_if([&request](const std::string& address) {
            return std::find(request.leftOutAddresses.begin(), request.leftOutAddresses.end(),
                             address) != request.leftOutAddresses.end();
        });
        const boost::filesystem::path certificatePath = certificateFilePath(name, directory);
        const boost::filesystem::path privateKeyPath = privateKeyFilePath(name, directory);
        // The key file is written in the clear: its passphrase is empty, as the object's is.
        PairContents contents;
        contents.keptKey = request.key.get();
        contents.keepKeyFile = request.keepKeyFile;
        contents.altNames = request.altNames;
        contents.ownNamesOnly = request.ownNamesOnly;
        X509Handle certificate =
            createCertificate(certificatePath, privateKeyPath, std::string(), host, contents);
        return std::make_unique<SslCertificate>(certificatePath, privateKeyPath,
                                                std::move(certificate));
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

}  // namespace

std::future<std::unique_ptr<ICertificate>> launchGeneration(
    const std::string& name, const boost::filesystem::path& directory,
    internal::GenerationRequest request) {
    if (!libraryObjectsStand()) {
        // Asked for by an exit handler that runs after the library's objects went (one
        // registered before the library was loaded): nothing of the library can run, and no
        // line can be written through its handle of the log.
        std::promise<std::unique_ptr<ICertificate>> none;
        none.set_value(nullptr);
        return none.get_future();
    }
    boost::filesystem::path preferredDirectory(directory);
    preferredDirectory.make_preferred();
    followProcessExitAndFork();
    generationLaunched();
    try {
        // The task gets copies. Launched on a thread of its own or not at all: a task that cannot
        // start throws std::system_error here instead of running later in the caller's thread,
        // or never when the future is dropped.
        return std::async(
            std::launch::async,
            [name, preferredDirectory](internal::GenerationRequest&& owned) {
                return generateNow(name, preferredDirectory, std::move(owned));
            },
            std::move(request));
    } catch (...) {
        generationEnded();
        throw;
    }
}

ICertificate::~ICertificate() = default;

std::future<std::unique_ptr<ICertificate>> ICertificate::generate(
    const std::string& name, const boost::filesystem::path& directory) {
    return launchGeneration(name, directory, internal::GenerationRequest());
}

std::unique_ptr<ICertificate> ICertificate::lookup(const boost::filesystem::path& certificateFile,
                                                   const boost::filesystem::path& privateKeyFile) {
    try {
        // Read from the preferred form of the path, the form the object stores.
        boost::filesystem::path certificatePath(certificateFile);
        certificatePath.make_preferred();
        X509Handle certificate = readCertificateFile(certificatePath);
        return std::make_unique<SslCertificate>(certificatePath, privateKeyFile,
                                                std::move(certificate));
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

std::unique_ptr<ICertificate> ICertificate::fromPublicKey(const std::string& pemText) {
    try {
        X509Handle certificate = readCertificateText(pemText);
        // Text without a certificate is a peer's mistake, answered by the empty pointer alone.
        if (!certificate) return nullptr;
        return std::make_unique<SslCertificate>(std::move(certificate));
    } catch (const std::runtime_error& error) {
        TLS1_LOG_FAILURE(g_handles.logger, error);
        return nullptr;
    }
}

}  // namespace tls1
