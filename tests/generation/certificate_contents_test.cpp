// What goes into a generated certificate: the subjectAltName entries, the name constraints the
// tool asks for and the serial number.
// Built over the tests' shared key, so no RSA-4096 key is generated here.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generation/certificate_builder.h"
#include "generation_checks.h"
#include "host/subject_alt_names.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

struct TextCase {
    std::string hostName;
    std::vector<std::string> addresses;
    std::string text;
};

TEST(SubjectAltNames, TextListsHostNameThenEveryAddressInOrder) {
    const std::vector<TextCase> cases = {
        {"alpha", {"192.0.2.7", "198.51.100.20"}, "DNS:alpha,IP:192.0.2.7,IP:198.51.100.20"},
        {"alpha", {}, "DNS:alpha"},
        {"", {"127.0.0.1", "192.0.2.7"}, "DNS:,IP:127.0.0.1,IP:192.0.2.7"},
        {"", {}, "DNS:"},
        {"alpha", {"127.0.0.1", "127.0.0.1"}, "DNS:alpha,IP:127.0.0.1,IP:127.0.0.1"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(subjectAltNames(test::hostOf(c.hostName, c.addresses)), c.text);
    }
}

TEST(SubjectAltNames, OnlyLettersDigitsHyphenDotAndUnderscoreArePlain) {
    for (const std::string name : {"", "alpha", "Host-01.example.org", "build_7", "critical"}) {
        EXPECT_TRUE(isPlainHostName(name)) << name;
    }
    for (const std::string& name : std::vector<std::string>{
             "a,b", "a:b", "@sect", "a b", " a", "a\tb", "a\nb", "a\rb", std::string("a\0b", 3),
             "a=b", "a;b", "a\"b", "a*", "a/b", "\xc3\xa9t\xc3\xa9"}) {
        EXPECT_FALSE(isPlainHostName(name)) << name;
    }
}

X509Handle buildOverTestKey(const std::string& hostName,
                            const std::vector<std::string>& addresses) {
    return buildCertificate(test::sharedRsaKey(), test::hostOf(hostName, addresses));
}

TEST(SubjectAltNames, OrdinaryHostNameGivesTheEntriesOfTheText) {
    const X509Handle certificate =
        buildOverTestKey("alpha", {"127.0.0.1", "192.0.2.7", "198.51.100.20", "192.0.2.7"});
    EXPECT_EQ(test::subjectAltNameEntries(certificate.get()),
              (std::vector<std::string>{"DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.7",
                                        "IP:198.51.100.20", "IP:192.0.2.7"}));
}

// A name that the configuration text would read as syntax stays one DNS entry, byte for byte.
TEST(SubjectAltNames, HostNameNeverAddsOrChangesEntries) {
    const std::vector<std::string> hostile = {
        "a,IP:10.0.0.1", "a,email:copy",   "critical,a", "@sect",     "a,DNS:b",
        " spaced ",      "a\nIP:10.0.0.1", "a:b",        "DER:30:00", "a,dirName:sect"};
    for (const std::string& name : hostile) {
        const X509Handle certificate = buildOverTestKey(name, {"127.0.0.1", "192.0.2.7"});
        EXPECT_EQ(test::subjectAltNameEntries(certificate.get()),
                  (std::vector<std::string>{"DNS:" + name, "IP:127.0.0.1", "IP:192.0.2.7"}))
            << name;
        const int index = X509_get_ext_by_NID(certificate.get(), NID_subject_alt_name, -1);
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), index)), 0) << name;
        EXPECT_EQ(X509_get_ext_count(certificate.get()), 2) << name;
    }
}

std::string commonNameOf(X509_NAME* name) {
    char text[256] = {};
    const int length = X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof text);
    return length < 0 ? std::string("<none>") : std::string(text, static_cast<std::size_t>(length));
}

// A common name has at most 64 bytes: a longer host name gives its first label, or its first 64
// bytes where that is no label that fits. The subjectAltName keeps the whole name.
TEST(CommonName, LongHostNameGivesItsFirstLabel) {
    const std::string label63(63, 'b');
    struct NameCase {
        std::string hostName;
        std::string commonName;
    };
    const std::vector<NameCase> cases = {
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(60, 'a') + ".com", std::string(60, 'a') + ".com"},
        {"first." + std::string(60, 'x'), "first"},
        {label63 + "." + std::string(10, 'x'), label63},
        {std::string(65, 'a'), std::string(64, 'a')},
        {std::string(65, 'a') + ".com", std::string(64, 'a')},
        {"." + std::string(70, 'a'), "." + std::string(63, 'a')},
    };
    for (const NameCase& c : cases) {
        const X509Handle certificate = buildOverTestKey(c.hostName, {"127.0.0.1"});
        EXPECT_EQ(commonNameOf(X509_get_subject_name(certificate.get())), c.commonName)
            << c.hostName;
        EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificate.get()),
                                X509_get_issuer_name(certificate.get())),
                  0);
        EXPECT_EQ(test::subjectAltNameEntries(certificate.get()),
                  (std::vector<std::string>{"DNS:" + c.hostName, "IP:127.0.0.1"}));
    }
}

// An address is no name the builder checked: one that would be syntax in the configuration text
// beside a plain host name adds no entry either (the values path refuses it, so the certificate
// goes without the extension, as for any address OpenSSL refuses).
TEST(SubjectAltNames, AddressNeverAddsEntries) {
    const std::vector<std::string> hostile = {"192.0.2.1,DNS:evil", "192.0.2.1,IP:10.0.0.1",
                                              "192.0.2.1\nDNS:evil", "192.0.2.1,@sect",
                                              "192.0.2.1, DNS:evil"};
    for (const std::string& address : hostile) {
        const X509Handle certificate = buildOverTestKey("alpha", {"127.0.0.1", address});
        EXPECT_EQ(test::subjectAltNameEntries(certificate.get()), std::vector<std::string>{})
            << address;
    }
}

TEST(SubjectAltNames, AddressThatOpenSslRefusesLeavesTheExtensionOutInBothForms) {
    for (const std::string name : {"alpha", "a,b"}) {
        const X509Handle certificate = buildOverTestKey(name, {"127.0.0.1", "not-an-address"});
        EXPECT_LT(X509_get_ext_by_NID(certificate.get(), NID_subject_alt_name, -1), 0) << name;
        EXPECT_GE(X509_get_ext_by_NID(certificate.get(), NID_basic_constraints, -1), 0) << name;
    }
}

using StoreHandle = OpenSslHandle<X509_STORE, X509_STORE_free>;
using StoreContextHandle = OpenSslHandle<X509_STORE_CTX, X509_STORE_CTX_free>;

// How a verifier that trusts ISSUER alone answers a leaf it issued for the subjectAltName text.
int verifyIssued(X509* issuer, const std::string& altNames) {
    const X509Handle leaf(X509_new());
    X509_set_version(leaf.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(leaf.get()), 2);
    X509_gmtime_adj(X509_getm_notBefore(leaf.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(leaf.get()), 3600);
    X509_set_pubkey(leaf.get(), test::sharedRsaKey());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(leaf.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("leaf"), -1, -1, 0);
    X509_set_issuer_name(leaf.get(), X509_get_subject_name(issuer));
    EXPECT_EQ(addExtension(leaf.get(), NID_subject_alt_name, altNames), 1) << altNames;
    X509_sign(leaf.get(), test::sharedRsaKey(), EVP_sha256());
    const StoreHandle store(X509_STORE_new());
    X509_STORE_add_cert(store.get(), issuer);
    const StoreContextHandle context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), nullptr);
    X509_verify_cert(context.get());
    return X509_STORE_CTX_get_error(context.get());
}

struct IssuedCase {
    std::string hostName;
    std::vector<std::string> addresses;
    bool ownNamesOnly;
    std::string leafNames;
    int answer;
};

TEST(OwnNameConstraints, KeepWhatTheKeyVouchesForToTheCertificatesOwnNames) {
    const std::vector<internal::AltName> also = {{internal::AltName::Kind::Dns, "*.api.test"},
                                                 {internal::AltName::Kind::Ip, "2001:db8::1"}};
    const int permittedOnly = X509_V_ERR_PERMITTED_VIOLATION;
    const int excluded = X509_V_ERR_EXCLUDED_VIOLATION;
    const std::vector<IssuedCase> cases = {
        {"alpha", {"127.0.0.1"}, true, "DNS:alpha,IP:127.0.0.1", X509_V_OK},
        {"alpha", {"127.0.0.1"}, true, "DNS:www.api.test,IP:2001:db8::1", X509_V_OK},
        {"alpha", {"127.0.0.1"}, true, "DNS:bank.example", permittedOnly},
        {"alpha", {"127.0.0.1"}, true, "DNS:alpha,IP:127.0.0.2", permittedOnly},
        {"alpha", {"127.0.0.1"}, true, "IP:2001:db8::2", permittedOnly},
        // The profile of generate: an authority over every name.
        {"alpha", {"127.0.0.1"}, false, "DNS:bank.example,IP:10.0.0.1", X509_V_OK},
        // An empty host name permits nothing (as a constraint it would permit every name).
        {"", {"127.0.0.1"}, true, "DNS:bank.example", permittedOnly},
        // A kind of name the certificate holds none of is excluded wholly: a subjectAltName
        // OpenSSL made nothing of leaves no name to permit.
        {"alpha", {"not-an-address"}, true, "DNS:alpha", excluded},
        {"alpha", {"not-an-address"}, true, "IP:127.0.0.1", excluded},
        {"alpha", {"not-an-address"}, true, "IP:::1", excluded},
    };
    for (const IssuedCase& c : cases) {
        const X509Handle issuer = buildCertificate(
            test::sharedRsaKey(), test::hostOf(c.hostName, c.addresses), also, c.ownNamesOnly);
        int critical = -1;
        const NameConstraintsHandle constraints(static_cast<NAME_CONSTRAINTS*>(
            X509_get_ext_d2i(issuer.get(), NID_name_constraints, &critical, nullptr)));
        EXPECT_EQ(constraints != nullptr, c.ownNamesOnly) << c.leafNames;
        if (c.ownNamesOnly) {
            EXPECT_EQ(critical, 1);
        }
        EXPECT_EQ(verifyIssued(issuer.get(), c.leafNames), c.answer)
            << "'" << c.hostName << "' issuing " << c.leafNames;
    }
}

TEST(SerialNumber, IsRandomPositiveAndWide) {
    std::set<std::string> seen;
    int widest = 0;
    for (int i = 0; i < 32; ++i) {
        const X509Handle certificate = buildOverTestKey("alpha", {});
        const BignumHandle serial = test::serialOf(certificate.get());
        ASSERT_NE(serial, nullptr);
        EXPECT_FALSE(BN_is_negative(serial.get()));
        EXPECT_FALSE(BN_is_zero(serial.get()));
        const int bits = BN_num_bits(serial.get());
        EXPECT_LE(bits, 159);  // at most 20 octets when encoded, as RFC 5280 allows
        widest = std::max(widest, bits);
        char* const hex = BN_bn2hex(serial.get());
        seen.insert(hex);
        OPENSSL_free(hex);
    }
    EXPECT_EQ(seen.size(), 32u);
    // 32 draws of 159 random bits all below 2^150 would happen once in 2^288 runs.
    EXPECT_GE(widest, 150);
}

}  // namespace
}  // namespace tls1
