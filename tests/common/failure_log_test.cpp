// The failure form, written through a real appender on "tls".
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>

#include "common/tls_log.h"
#include "log_capture.h"

namespace tls1 {
namespace {

// Counts how often its message is asked for, to show whether a line was composed.
class CountingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    const char* what() const noexcept override {
        ++calls;
        return std::runtime_error::what();
    }
    // Mutable because what() is const and the test below holds its error as a const object.
    mutable int calls = 0;
};

// The name becomes the test's suffix; what, file and line go into logFailure, and message is the
// whole text expected back.
struct FormCase {
    const char* name;
    const char* what;
    const char* file;
    int line;
    const char* message;
};

class FailureForm : public testing::TestWithParam<FormCase> {};

TEST_P(FailureForm, IsTheMessageThenTheLocationGivenToForcedLog) {
    const FormCase& form = GetParam();
    const log4cplus::Logger logger = setUpComponentLogger();
    const test::LogCapture capture;

    logFailure(logger, std::runtime_error(form.what), form.file, form.line);

    const auto lines = capture.lines();
    // Stops here on any other count, since the checks below index the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(lines[0].message, form.message);
    EXPECT_EQ(lines[0].file, form.file);
    EXPECT_EQ(lines[0].line, form.line);
}

// With an empty what() the separator is still written, so the second case expects a message that
// opens with a comma.
INSTANTIATE_TEST_SUITE_P(
    Messages, FailureForm,
    testing::Values(
        FormCase{"ErrorMessage", "Failed to read certificate file", "/src/tls1/certificate.cpp", 57,
                 "Failed to read certificate file, at file: /src/tls1/certificate.cpp:57"},
        FormCase{"EmptyMessage", "", "unit.cpp", 1, ", at file: unit.cpp:1"}),
    [](const testing::TestParamInfo<FormCase>& testCase) { return testCase.param.name; });

TEST(FailureForm, ComposesNothingWhenErrorIsOff) {
    const log4cplus::Logger logger = setUpComponentLogger();
    const test::LogCapture capture;
    // OFF_LOG_LEVEL ranks above ERROR, so an ERROR line falls below the threshold. Zero calls to
    // what() then show that the level is tested before the text is built, not merely that nothing
    // was written.
    const test::LoggerThreshold threshold(log4cplus::OFF_LOG_LEVEL);
    const CountingError error("Failed to read certificate file");

    logFailure(logger, error, __FILE__, __LINE__);

    EXPECT_EQ(error.calls, 0);
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace tls1
