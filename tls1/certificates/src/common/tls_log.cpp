#include "common/tls_log.h"

#include <sstream>

#include <log4cplus/streams.h>

#include "tls1/logging/component_logger.h"

namespace tls1 {

log4cplus::Logger setUpComponentLogger() {
    tobrisk_1::log::configureComponentLogger(TLS1_COMPONENT_NAME);
    return log4cplus::Logger::getInstance(TLS1_COMPONENT_NAME);
}

void logFailure(const log4cplus::Logger& logger, const std::runtime_error& error, const char* file,
                int line) {
    if (!logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL)) return;
    log4cplus::tostringstream message;
    // Narrow texts go through log4cplus' inserter, which widens them where text is wide.
    message << error.what() << ", at file: " << file << ":";
    message << line;
    logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, message.str(), file, line);
}

}  // namespace tls1
