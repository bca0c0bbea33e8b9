// configureComponentLogger called from several threads at once, a program of its own so that
// the ThreadSanitizer build runs it.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include "component_logger_fixture.h"
#include "tls1/logging/component_logger.h"

namespace tls1 {
namespace {

using test::appenderNames;

class ConcurrentComponentLoggers : public test::FreshLog4cplus {};

TEST_F(ConcurrentComponentLoggers, RepeatedAndConcurrentCallsAddOneAppender) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(
            [] { tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls")); });
    }
    for (auto& thread : threads) thread.join();
    tobrisk_1::log::configureComponentLogger(LOG4CPLUS_TEXT("tls"));

    EXPECT_EQ(appenderNames(LOG4CPLUS_TEXT("tls")),
              std::vector<std::string>{tobrisk_1::log::kDefaultAppenderName});
    EXPECT_TRUE(log4cplus::Logger::getRoot().getAllAppenders().empty());
}

}  // namespace
}  // namespace tls1
