// Loads and unloads the certificates library several times in a process that logs through
// log4cplus itself, has it log a failure each time, and logs once more after the last unload.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <boost/filesystem/path.hpp>

#include "log_capture.h"
#include "tls1/certificate.h"

namespace {

using Lookup = std::unique_ptr<tls1::ICertificate> (*)(const boost::filesystem::path&,
                                                       const boost::filesystem::path&);

constexpr int kCycles = 4;

int fail(const char* what) {
    const char* const detail = dlerror();
    std::fprintf(stderr, "load/unload: %s%s%s\n", what, detail != nullptr ? ": " : "",
                 detail != nullptr ? detail : "");
    return 1;
}

}  // namespace

int main() {
    const tls1::test::LogCapture application("application");
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("application"));
    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("before the first load"));

    // Attached once the library has set "tls" up at its first load; from then on it sees every
    // line, so also any written while the library loads or unloads again.
    std::optional<tls1::test::LogCapture> component;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        void* const library = dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return fail("dlopen");
        if (!component) component.emplace("tls");
        // ICertificate::lookup, by its mangled name.
        const auto lookup = reinterpret_cast<Lookup>(
            dlsym(library, "_ZN4tls112ICertificate6lookupERKN5boost10filesystem4pathES5_"));
        if (lookup == nullptr) return fail("dlsym lookup");
        if (lookup("/nonexistent/load-unload.crt", {}) != nullptr) return fail("lookup");
        if (dlclose(library) != 0) return fail("dlclose");
        // Unloaded for real, so the next cycle runs the library's static set-up again.
        if (dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
            return fail("the library stays loaded after dlclose");
        }
    }
    if (component->lines().size() != kCycles) return fail("not one line per failed lookup");

    // The appender the logging component set up outlives it, and log4cplus still writes.
    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("after the last unload"));
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")),
                    LOG4CPLUS_TEXT("after the last unload"));
    if (application.lines().size() != 2) return fail("log4cplus stopped writing");
    if (component->lines().size() != kCycles + 1) return fail("\"tls\" stopped writing");
    return 0;
}
