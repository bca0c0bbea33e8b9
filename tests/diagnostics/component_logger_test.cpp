// configureComponentLogger: where a component's lines go, and what it leaves alone.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include "component_logger_fixture.h"
#include "log_capture.h"
#include "platform.h"
#include "tls1/logging/component_logger.h"

namespace tls1 {
namespace {

using test::appenderNames;

class ComponentLogger : public test::FreshLog4cplus {};

struct ApplicationSetup {
    const char* name;
    const log4cplus::tchar* configuredLogger;  // null: the root logger
};

// TestWithParam already derives from testing::Test, as FreshLog4cplus does; WithParamInterface
// adds the parameter without a second Test base.
class ApplicationConfiguration : public test::FreshLog4cplus,
                                 public testing::WithParamInterface<ApplicationSetup> {};

// The application's appender and level are in place before the component is set up, so an appender
// added or a level changed by the call shows in the checks at the end.
TEST_P(ApplicationConfiguration, IsLeftAlone) {
    const log4cplus::tchar* const configured = GetParam().configuredLogger;
    log4cplus::Logger target = configured != nullptr ? log4cplus::Logger::getInstance(configured)
                                                     : log4cplus::Logger::getRoot();
    // log4cplus' shared pointer is intrusive and takes ownership of the appender it is given.
    log4cplus::SharedAppenderPtr own(new log4cplus::NullAppender());
    // The checks tell appenders apart by name alone, so this one needs a name of its own.
    own->setName(LOG4CPLUS_TEXT("application"));
    target.addAppender(own);
    target.setLogLevel(log4cplus::WARN_LOG_LEVEL);

    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));

    const std::vector<std::string> application{"application"};
    const std::vector<std::string> none;
    // getAllAppenders gives a logger's own appenders, not inherited ones. For Root, "tls" must
    // therefore be empty and the root hold "application"; for Tls it is the reverse.
    EXPECT_EQ(appenderNames(LOG4CPLUS_TEXT("tls")), configured != nullptr ? application : none);
    EXPECT_EQ(test::appenderNames(log4cplus::Logger::getRoot()),
              configured != nullptr ? none : application);
    EXPECT_EQ(target.getLogLevel(), log4cplus::WARN_LOG_LEVEL);
}

// Both TEST_P bodies run with both setups, four tests in all, including the body defined below:
// GoogleTest expands the suite at start-up, not at this line.
INSTANTIATE_TEST_SUITE_P(Loggers, ApplicationConfiguration,
                         testing::Values(ApplicationSetup{"Root", nullptr},
                                         ApplicationSetup{"Tls", LOG4CPLUS_TEXT("tls")}),
                         [](const testing::TestParamInfo<ApplicationSetup>& testCase) {
                             return testCase.param.name;
                         });

// The application configures log4cplus after the component was set up, as one does in main()
// after the libraries were loaded: its appender alone receives the lines.
TEST_P(ApplicationConfiguration, MadeLaterTakesTheLinesFromTheDefault) {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    const log4cplus::tchar* const configured = GetParam().configuredLogger;
    // An empty name stands for the root. There the line written to "tls" arrives through
    // additivity; for Tls the capture sits on the same logger as the default appender.
    const test::LogCapture application(configured != nullptr ? "tls" : "");
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls"));

    testing::internal::CaptureStderr();
    // forcedLog skips the logger's level check, so the logger's level cannot be why a line is
    // absent.
    logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, LOG4CPLUS_TEXT("once"), "a.cpp", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(application.lines().size(), 1u);
}

// An application that keeps "tls" from its ancestors' appenders has it write nowhere else;
// the default then writes, so the line is not lost.
TEST_F(ComponentLogger, DefaultWritesWhenTheRootsAppenderIsCutOff) {
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    const test::LogCapture application("");
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls"));
    // Cut while the capture is attached to the root: an appender exists there, yet the line cannot
    // reach it, so the default cannot go by the root's appenders alone.
    logger.setAdditivity(false);

    testing::internal::CaptureStderr();
    logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, LOG4CPLUS_TEXT("not lost"), "a.cpp", 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not lost"), std::string::npos);
    EXPECT_TRUE(application.lines().empty());
}

TEST_F(ComponentLogger, WritesTimeLevelLoggerAndMessageToStderr) {
    TLS1_SKIP_UNDER_WINE(
        "its wcsftime cuts text that does not fit instead of failing, and "
        "log4cplus then loses the time stamp's last digit");
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls"));

    testing::internal::CaptureStderr();
    logger.forcedLog(log4cplus::ERROR_LOG_LEVEL, LOG4CPLUS_TEXT("Failed to x, at file: a.cpp:3"),
                     "a.cpp", 3);
    const std::string written = testing::internal::GetCapturedStderr();

    // regex_match must cover the whole output, so a second line or text after the newline fails.
    // The location appears once, as part of the message; the file and line passed to forcedLog add
    // nothing to the text.
    EXPECT_TRUE(
        std::regex_match(written, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ERROR tls - )"
                                             R"(Failed to x, at file: a\.cpp:3\n)")))
        << written;
}

}  // namespace
}  // namespace tls1
