// A host name from the name service that would be syntax in OpenSSL's configuration text
// (nss_wrapper answers "a,IP:10.0.0.1" for 127.0.0.1, see CMakeLists.txt).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generation_checks.h"
#include "system_info.h"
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

}  // namespace
}  // namespace tls1
