#include "common/tls_log.h"

#include <sstream>

#include <log4cplus/streams.h>

#include "common/library_lifetime.h"
#include "common/running_generations.h"
#include "tls1/logging/component_logger.h"

namespace tls1 {

log4cplus::Logger setUpComponentLogger() {
    tobrisk_1::log::configureComponentLogger(TLS1_COMPONENT_NAME);
    return log4cplus::Logger::getInstance(TLS1_COMPONENT_NAME);
}

void logFailure(const log4cplus::Logger& logger, const std::runtime_error& error, const char* file,
                int line) {
    // The handle is gone with the library's objects; no line can be written through it then.
    if (!libraryObjectsStand()) return;
    // Not waited for by an exit: an appender may end the process, holding log4cplus' locks.
    const CallOut call;
    if (!call.allowed() || !logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL)) return;
    log4cplus::tostringstream message;
    // Narrow texts go through log4cplus' inserter, which widens them where text is wide.
    message << error.what() << ", at file: " << file << ":";
    message << line;
    tobrisk_1::log::writeComponentLine(logger, log4cplus::ERROR_LOG_LEVEL, message.str(), file,
                                       line);
}

}  // namespace tls1
