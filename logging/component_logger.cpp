#include "tls1/logging/component_logger.h"

#include <mutex>
#include <optional>

#include <log4cplus/configurator.h>
#include <log4cplus/logger.h>

#include "default_appender.h"
#include "module_pin.h"
#include "setting_of.h"
#include "thread_pool_fork.h"

namespace tobrisk_1 {
namespace log {
namespace {

// Serialises set-up: two components loading at once must not both add an appender.
std::mutex& setupMutex() {
    static std::mutex mutex;
    return mutex;
}

// Applies the properties file named by TOBRISK_LOG_CONFIG, at most once per process. Not in a
// set-user-ID or set-group-ID program, whose caller must not choose what it writes where.
void applyEnvironmentFile() {
    // The platform's own text, as log4cplus takes a path: bytes on Linux, UTF-16 on Windows.
    const std::optional<log4cplus::tstring> file =
        tls1::settings::settingOf(kConfigEnvironmentVariable);
    if (!file) return;
    static std::once_flag applied;
    std::call_once(applied, [&file] { log4cplus::PropertyConfigurator::doConfigure(*file); });
}

}  // namespace

void configureComponentLogger(const log4cplus::tstring& component) {
    try {
        registerThreadPoolForkHandler();
        std::lock_guard<std::mutex> lock(setupMutex());
        keepIdlePoolSmall();
        // Lines that already go somewhere (the application's configuration, the properties file
        // or an earlier call) are left as they are.
        log4cplus::Logger logger = log4cplus::Logger::getInstance(component);
        if (reachesAnAppender(logger, nullptr)) return;
        applyEnvironmentFile();
        // A file that sends the component nowhere (or cannot be read) must not lose its lines.
        if (reachesAnAppender(logger, nullptr)) return;

        pinThisModule();
        // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
        log4cplus::SharedAppenderPtr appender(new DefaultAppender(logger));
        appender->setName(LOG4CPLUS_C_STR_TO_TSTRING(kDefaultAppenderName));
        logger.addAppender(appender);
    } catch (...) {
        // A component whose log cannot be set up still loads; its lines go where log4cplus
        // sends them by default.
    }
}

void writeComponentLine(const log4cplus::Logger& logger, log4cplus::LogLevel level,
                        const log4cplus::tstring& message, const char* file, int line) {
    // getAppender is not const in log4cplus; it only reads the list.
    const log4cplus::SharedAppenderPtr ours =
        log4cplus::Logger(logger).getAppender(LOG4CPLUS_C_STR_TO_TSTRING(kDefaultAppenderName));
    if (ours) decideNextLine(reachesAnAppender(logger, ours.get()));
    try {
        logger.forcedLog(level, message, file, line);
    } catch (...) {
        forgetNextLine();
        throw;
    }
    forgetNextLine();
}

}  // namespace log
}  // namespace tobrisk_1
