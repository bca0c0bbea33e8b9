// This host's identity from Winsock's own name services (no nss_wrapper on Windows: the answers
// are the system's), with the start-up count kept, and in the certificate a generation makes.
#include <winsock2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "host/system_info.h"
#include "pair_files.h"
#include "test_certificates.h"
#include "tls1/certificate.h"
#include "winsock_probe.h"

namespace tls1 {
namespace {

std::string commonName(X509* certificate) {
    char text[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, text,
                              sizeof text);
    return text;
}

TEST(WindowsHost, NameServicesGiveANameAndTheLoopbackFirst) {
    const int before = test::winsockStartupCount();
    const SystemInfo host = getSystemInfo();
    EXPECT_EQ(test::winsockStartupCount(), before);

    EXPECT_FALSE(host.hostName.empty());
    ASSERT_FALSE(host.addresses.empty());
    EXPECT_EQ(host.addresses.front(), "127.0.0.1");
}

TEST(WindowsHost, AGeneratedCertificateNamesTheHostTheNameServicesGive) {
    const SystemInfo host = getSystemInfo();
    const test::TemporaryDirectory directory;
    ASSERT_NE(ICertificate::generate("host", directory.path()).get(), nullptr);

    const X509Handle certificate = test::readCertificate(directory / "host.crt");
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(commonName(certificate.get()), host.hostName);
    std::vector<std::string> expected{"DNS:" + host.hostName};
    for (const std::string& address : host.addresses) expected.push_back("IP:" + address);
    EXPECT_EQ(test::subjectAltNameEntries(certificate.get()), expected);
}

}  // namespace
}  // namespace tls1
