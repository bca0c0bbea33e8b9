#include "component_logger.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

namespace tobrisk_1 {
namespace log {
namespace {

// Serialises set-up: two components loading at once must not both add an appender.
std::mutex& setupMutex() {
    static std::mutex mutex;
    return mutex;
}

// Applies the properties file named by the environment, at most once per process.
void applyEnvironmentFile() {
    const char* file = std::getenv(kConfigEnvironmentVariable);
    if (file == nullptr || *file == '\0') return;
    static std::once_flag applied;
    std::call_once(applied, [file] {
        log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_STRING_TO_TSTRING(file));
    });
}

// True when a line written to the logger already reaches an appender.
bool hasDestination(log4cplus::Logger& logger) {
    return !logger.getAllAppenders().empty() ||
           !log4cplus::Logger::getRoot().getAllAppenders().empty();
}

}  // namespace

void configureComponentLogger(const log4cplus::tstring& component) {
    try {
        std::lock_guard<std::mutex> lock(setupMutex());
        // Lines that already go somewhere (the application's configuration, the properties file
        // or an earlier call) are left as they are.
        log4cplus::Logger logger = log4cplus::Logger::getInstance(component);
        if (hasDestination(logger)) return;
        applyEnvironmentFile();
        // A file that sends the component nowhere (or cannot be read) must not lose its lines.
        if (hasDestination(logger)) return;

        // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
        log4cplus::SharedAppenderPtr appender(
            new log4cplus::ConsoleAppender(/*logToStdErr=*/true, /*immediateFlush=*/true));
        appender->setName(LOG4CPLUS_C_STR_TO_TSTRING(kDefaultAppenderName));
        appender->setLayout(std::make_unique<log4cplus::PatternLayout>(
            LOG4CPLUS_TEXT("%D{%Y-%m-%d %H:%M:%S.%q} %-5p %c - %m%n")));
        logger.addAppender(appender);
    } catch (...) {
        // A component whose log cannot be set up still loads; its lines go where log4cplus
        // sends them by default.
    }
}

}  // namespace log
}  // namespace tobrisk_1
