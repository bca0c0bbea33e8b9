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

bool configureFromEnvironmentFile() {
    const char* file = std::getenv(kConfigEnvironmentVariable);
    if (file == nullptr || *file == '\0') return false;
    // The properties file is read once per process; later components find it applied.
    static const bool applied = [file] {
        log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_STRING_TO_TSTRING(file));
        return true;
    }();
    return applied;
}

}  // namespace

void configureComponentLogger(const log4cplus::tstring& component) {
    try {
        std::lock_guard<std::mutex> lock(setupMutex());
        if (configureFromEnvironmentFile()) return;

        log4cplus::Logger logger = log4cplus::Logger::getInstance(component);
        const log4cplus::tstring appenderName = LOG4CPLUS_C_STR_TO_TSTRING(kDefaultAppenderName);
        if (logger.getAppender(appenderName)) return;
        if (!logger.getAllAppenders().empty()) return;
        if (!log4cplus::Logger::getRoot().getAllAppenders().empty()) return;

        log4cplus::SharedAppenderPtr appender(
            new log4cplus::ConsoleAppender(/*logToStdErr=*/true, /*immediateFlush=*/true));
        appender->setName(appenderName);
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
