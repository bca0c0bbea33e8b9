// configureComponentLogger with TOBRISK_LOG_CONFIG set by the test runner; the file is applied at
// most once per process, so each case runs in a process of its own.
#include <string>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/nullappender.h>

#include "component_logger_fixture.h"
#include "tls1/logging/component_logger.h"

namespace tls1 {
namespace {

using test::appenderNames;

class EnvironmentFile : public test::FreshLog4cplus {};

// The variable names tobrisk_log_environment.properties.
TEST_F(EnvironmentFile, IsApplied) {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    EXPECT_EQ(appenderNames(LOG4CPLUS_TEXT("tls")), std::vector<std::string>{"fromfile"});

    testing::internal::CaptureStderr();
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls"));
    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("shown"));
    LOG4CPLUS_WARN(logger, LOG4CPLUS_TEXT("below the file's threshold"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "from file: ERROR tls shown\n");
}

// The variable names tobrisk_log_environment.properties.
TEST_F(EnvironmentFile, GivesWayToTheApplicationsConfiguration) {
    // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
    log4cplus::SharedAppenderPtr own(new log4cplus::NullAppender());
    own->setName(LOG4CPLUS_TEXT("application"));
    log4cplus::Logger::getRoot().addAppender(own);

    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));

    EXPECT_TRUE(appenderNames(LOG4CPLUS_TEXT("tls")).empty());
    EXPECT_EQ(appenderNames(log4cplus::Logger::getRoot()), std::vector<std::string>{"application"});
}

class MissingEnvironmentFile : public test::FreshLog4cplus {};

// The variable names a file that does not exist: the lines still go to stderr.
TEST_F(MissingEnvironmentFile, FallsBackToStderr) {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    EXPECT_EQ(appenderNames(LOG4CPLUS_TEXT("tls")),
              std::vector<std::string>{tobrisk_1::log::kDefaultAppenderName});
}

}  // namespace
}  // namespace tls1
