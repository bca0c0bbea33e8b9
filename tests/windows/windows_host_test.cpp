// This host's identity from Winsock's own name services (no nss_wrapper on Windows: the answers
// are the system's), with the start-up count kept, and in the certificate a generation makes.
#include <winsock2.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "system_info.h"
#include "test_certificates.h"
#include "tls1/certificate.h"
#include "winsock_probe.h"

namespace tls1 {
namespace {

// Gives a null handle when the text holds no readable certificate, and throws through readFile
// when the file cannot be opened.
X509Handle readCertificate(const boost::filesystem::path& file) {
    const std::string text = test::readFile(file);
    // The BIO reads straight from the string without copying it, so text must outlive bio;
    // declaring it first ensures that.
    const BioHandle bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    return X509Handle(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string commonName(X509* certificate) {
    // Zeroed so that a subject without a common name gives an empty string. A name longer than 255
    // characters is cut to fit.
    char text[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, text,
                              sizeof text);
    return text;
}

// "DNS:<name>" or "IP:<dotted address>" for each subjectAltName entry, in order.
std::vector<std::string> subjectAltNames(X509* certificate) {
    // Null when the certificate has no such extension; the loop condition then leaves the list
    // empty.
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> entries;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* const name = sk_GENERAL_NAME_value(names.get(), i);
        const ASN1_STRING* const value = name->d.ia5;
        const unsigned char* const bytes = ASN1_STRING_get0_data(value);
        // DNS names and IP addresses are both kept as ASN1_STRING, so one pointer serves both
        // branches. The length comes from the value, not from a search for a NUL.
        if (name->type == GEN_DNS) {
            entries.push_back("DNS:" + std::string(reinterpret_cast<const char*>(bytes),
                                                   static_cast<std::size_t>(value->length)));
        } else if (name->type == GEN_IPADD && value->length == 4) {
            entries.push_back("IP:" + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) +
                              "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[3]));
        }
    }
    return entries;
}

TEST(WindowsHost, NameServicesGiveANameAndTheLoopbackFirst) {
    const int before = test::winsockStartupCount();
    const SystemInfo host = getSystemInfo();
    // An equal count means every start-up made during the call was matched by a clean-up.
    EXPECT_EQ(test::winsockStartupCount(), before);

    EXPECT_FALSE(host.hostName.empty());
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(host.addresses.empty());
    EXPECT_EQ(host.addresses.front(), "127.0.0.1");
}

TEST(WindowsHost, AGeneratedCertificateNamesTheHostTheNameServicesGive) {
    // The expected values come from the same call on the same machine, so the test holds whatever
    // the host is called.
    const SystemInfo host = getSystemInfo();
    const test::TemporaryDirectory directory;
    // get() waits for the generation to finish; the file is read only after that.
    ASSERT_NE(ICertificate::generate("host", directory.path()).get(), nullptr);

    const X509Handle certificate = readCertificate(directory / "host.crt");
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(commonName(certificate.get()), host.hostName);
    std::vector<std::string> expected{"DNS:" + host.hostName};
    for (const std::string& address : host.addresses) expected.push_back("IP:" + address);
    // Comparing whole vectors also checks order and number: the DNS name first, then the addresses
    // as getSystemInfo lists them, with none missing or added.
    EXPECT_EQ(subjectAltNames(certificate.get()), expected);
}

}  // namespace
}  // namespace tls1
