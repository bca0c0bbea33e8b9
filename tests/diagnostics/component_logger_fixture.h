// A log4cplus configuration emptied before and after each test, and a look at a logger's appenders.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/logger.h>

namespace tls1 {
namespace test {

class FreshLog4cplus : public testing::Test {
  protected:
    void SetUp() override { log4cplus::Logger::getDefaultHierarchy().resetConfiguration(); }
    void TearDown() override { log4cplus::Logger::getDefaultHierarchy().resetConfiguration(); }
};

inline std::vector<std::string> appenderNames(log4cplus::Logger logger) {
    std::vector<std::string> names;
    for (const auto& appender : logger.getAllAppenders()) {
        names.push_back(LOG4CPLUS_TSTRING_TO_STRING(appender->getName()));
    }
    return names;
}

inline std::vector<std::string> appenderNames(const log4cplus::tstring& loggerName) {
    return appenderNames(log4cplus::Logger::getInstance(loggerName));
}

}  // namespace test
}  // namespace tls1
