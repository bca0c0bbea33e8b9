// A caller of the logging component: its component's lines reach the default appender.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <tls1/logging/component_logger.h>

int main() {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("consumer"));
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("consumer"));
    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("written by the logging consumer"));
    return logger.getAllAppenders().size() == 1 ? 0 : 1;
}
