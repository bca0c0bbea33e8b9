// Sets the logger "tls" up and prints the names of its appenders, one a line: which of the
// properties file's and the default's it got.
#include <iostream>

#include <log4cplus/logger.h>

#include "tls1/logging/component_logger.h"

int main() {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    for (const auto& appender :
         log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")).getAllAppenders()) {
        std::cout << LOG4CPLUS_TSTRING_TO_STRING(appender->getName()) << "\n";
    }
    return 0;
}
