// Machine names that the certificate cannot take as they are: one that would be syntax in
// OpenSSL's configuration text, and one longer than a common name may be (nss_wrapper's
// gethostname() gives them, see CMakeLists.txt).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generation_checks.h"
#include "host/system_info.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

TEST(HostileHostName, StaysOneDnsEntryThroughTheWholeGeneration) {
    const SystemInfo host = getSystemInfo();
    ASSERT_NE(host.hostName.find(','), std::string::npos) << "name service not steered";

    const test::TemporaryDirectory directory;
    const auto certificate = ICertificate::generate("host", directory.path()).get();
    ASSERT_NE(certificate, nullptr);
    const X509Handle written = test::readCertificate(directory / "host.crt");
    ASSERT_NE(written, nullptr);

    std::vector<std::string> expected{"DNS:" + host.hostName};
    for (const std::string& address : host.addresses) expected.push_back("IP:" + address);
    EXPECT_EQ(test::subjectAltNameEntries(written.get()), expected);
    const test::CommandResult verified =
        test::runCommand("openssl verify -CAfile " + test::quoted(directory / "host.crt") + " " +
                         test::quoted(directory / "host.crt") + " 2>&1");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// The subject takes the first label; the subjectAltName, which peers match, the whole name.
TEST(LongHostName, CommonNameIsTheFirstLabel) {
    const SystemInfo host = getSystemInfo();
    ASSERT_GT(host.hostName.size(), 64u) << "name service not steered";

    const test::TemporaryDirectory directory;
    ASSERT_NE(ICertificate::generate("host", directory.path()).get(), nullptr);
    const test::CommandResult shown = test::runOpenssl("x509 -noout -subject -issuer -in " +
                                                       test::quoted(directory / "host.crt"));
    EXPECT_EQ(shown.output,
              "subject=CN = first-label-of-the-machine\nissuer=CN = first-label-of-the-machine\n");
    const X509Handle written = test::readCertificate(directory / "host.crt");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(test::subjectAltNameEntries(written.get()).front(), "DNS:" + host.hostName);
}

}  // namespace
}  // namespace tls1
