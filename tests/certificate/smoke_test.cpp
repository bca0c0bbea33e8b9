/*
 * Looks up a certificate twice, from a written PEM file and from a missing path, expecting a valid
 * object, then null and one log line.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

TEST(Smoke, LoadsAFileAndLogsAMissingOne) {
    const test::TemporaryDirectory directory;
    const X509Handle certificate = test::makeCertificate();
    test::writeFile(directory / "a.crt", test::toPemText(certificate.get()));
    const auto loaded = ICertificate::lookup(directory / "a.crt", directory / "a.key");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isValid());

    // Starts after the first lookup, so the count covers the failing one alone.
    const test::LogCapture capture;
    EXPECT_EQ(ICertificate::lookup(directory / "missing.crt", {}), nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message.rfind("Failed to read certificate file, at file: ", 0),
              0u);
}

}  // namespace
}  // namespace tls1
