// An application that configures log4cplus in main(), after the library has set "tls" up while
// it loaded, and before the first failure: each failure gives one line, in its appender only.
#include <string>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

void failOneLookup() {
    const test::TemporaryDirectory directory;
    EXPECT_EQ(ICertificate::lookup(directory / "missing.crt", directory / "missing.key"), nullptr);
}

class ConfiguredAfterLoad : public testing::TestWithParam<const char*> {};

TEST_P(ConfiguredAfterLoad, GetsEachFailureOnceAndNothingOnStderr) {
    const test::LogCapture application(GetParam());

    testing::internal::CaptureStderr();
    failOneLookup();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(application.lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Loggers, ConfiguredAfterLoad, testing::Values("", "tls"),
                         [](const testing::TestParamInfo<const char*>& testCase) {
                             return std::string(*testCase.param == '\0' ? "Root" : "Tls");
                         });

TEST(NothingConfigured, FailureGoesToStderrOnce) {
    testing::internal::CaptureStderr();
    failOneLookup();
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("Failed to read certificate file, at file: "), written.rfind("Failed"))
        << written;
    EXPECT_NE(written.find(" ERROR tls - Failed to read certificate file"), std::string::npos)
        << written;
}

}  // namespace
}  // namespace tls1
