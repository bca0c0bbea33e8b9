// The tool's internal entry, over the static twin as the tool links it: the builder with
// extra subjectAltName entries, and generations over a kept key. No RSA-4096 key is made here.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "failure_of.h"
#include "log_capture.h"
#include "pair_files.h"
#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace {

using internal::AltName;
using Kind = internal::AltName::Kind;

// A fixed host keeps the expected lists literal; the names of the machine running the test play no
// part in the builder cases.
const internal::HostNames kHost{"alpha", {"127.0.0.1", "192.0.2.7"}};

// Builds a certificate in memory and reads its subjectAltName entries back as "DNS:" or "IP:"
// strings in certificate order. The shared key serves every call, since only the names are
// compared.
std::vector<std::string> entriesBuiltFor(const internal::HostNames& host,
                                         const std::vector<AltName>& altNames) {
    const X509Handle certificate = internal::buildCertificate(test::sharedRsaKey(), host, altNames);
    return test::subjectAltNameEntries(certificate.get());
}

// One builder call and the full list it must give. Whole vectors are compared, so a changed order,
// a missing entry or an extra one fails the case.
struct EntriesCase {
    internal::HostNames host;
    std::vector<AltName> altNames;
    std::vector<std::string> entries;
};

// The caller's names follow the host's own, each one entry as given, whatever its bytes.
TEST(InternalEntry, ExtraNamesFollowTheHostsOwnAsValues) {
    const std::vector<EntriesCase> cases = {
        {kHost, {}, {"DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.7"}},
        {kHost,
         {{Kind::Dns, "www.example.test"}, {Kind::Ip, "198.51.100.1"}, {Kind::Ip, "2001:db8::1"}},
         {"DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.7", "DNS:www.example.test", "IP:198.51.100.1",
          "IP:2001:db8:0:0:0:0:0:1"}},
        {kHost,
         {{Kind::Dns, "a,IP:10.0.0.1"}, {Kind::Dns, "@sect"}, {Kind::Dns, "b\nDNS:c"}},
         {"DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.7", "DNS:a,IP:10.0.0.1", "DNS:@sect",
          "DNS:b\nDNS:c"}},
        {{"a,b", {"127.0.0.1"}},
         {{Kind::Ip, "::1"}},
         {"DNS:a,b", "IP:127.0.0.1", "IP:0:0:0:0:0:0:0:1"}},
    };
    for (const EntriesCase& c : cases) {
        EXPECT_EQ(entriesBuiltFor(c.host, c.altNames), c.entries) << c.host.hostName;
    }
}

TEST(InternalEntry, ExtraNameThatIsNoneFailsTheBuild) {
    // The explicit length 14 covers nine address characters, the zero byte and "junk"; without it
    // the string would end at the zero byte and be a valid address. The messages show control
    // bytes escaped, as \x00 and \x0a.
    const std::vector<std::pair<AltName, std::string>> cases = {
        {{Kind::Ip, "not-an-address"}, "Invalid subjectAltName entry: IP:not-an-address"},
        {{Kind::Ip, "192.0.2.1,DNS:x"}, "Invalid subjectAltName entry: IP:192.0.2.1,DNS:x"},
        {{Kind::Ip, "192.0.2.256"}, "Invalid subjectAltName entry: IP:192.0.2.256"},
        {{Kind::Ip, std::string("192.0.2.1\0junk", 14)},
         "Invalid subjectAltName entry: IP:192.0.2.1\\x00junk"},
        {{Kind::Ip, "192.0.2.1\nDNS:x"}, "Invalid subjectAltName entry: IP:192.0.2.1\\x0aDNS:x"},
        {{Kind::Ip, ""}, "Invalid subjectAltName entry: IP:"},
        {{Kind::Dns, ""}, "Invalid subjectAltName entry: DNS:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::failureOf([&] { entriesBuiltFor(kHost, {c.first}); }), c.second)
            << c.first.value;
        // A failed build must also leave OpenSSL's error queue empty, or a later call on this
        // thread could report a stale error.
        EXPECT_EQ(ERR_peek_error(), 0UL);
    }
}

// Generations through the entry, each into a directory of its own that holds an old pair.
class InternalGeneration : public ::testing::Test {
  protected:
    // The members below are initialised before this body runs, so the directory and both texts are
    // ready to be written.
    InternalGeneration() {
        test::writeFile(m_directory / "pair.crt", m_oldCertificate);
        test::writeFile(m_directory / "pair.key", m_oldKey);
    }

    // The name "pair" makes the generation target the same two files the constructor wrote. The
    // request is taken by value and moved on because it owns its key.
    std::unique_ptr<ICertificate> generate(internal::GenerationRequest request) {
        return internal::generate("pair", m_directory.path(), std::move(request)).get();
    }

    test::PairOnDisk pair() const {
        return test::readPair(m_directory / "pair.crt", m_directory / "pair.key");
    }

    test::TemporaryDirectory m_directory;
    const std::string m_oldCertificate = test::toPemText(test::makeCertificate().get());
    const std::string m_oldKey = test::toPemText(test::sharedRsaKey());
};

TEST_F(InternalGeneration, KeptKeyGetsANewCertificateWithTheExtraNames) {
    const EvpPkeyHandle kept = test::makeKey("rsa2048");
    // Both handles release the key, so the second one needs a reference of its own. The test keeps
    // the first to compare the key after the request has been moved away.
    EVP_PKEY_up_ref(kept.get());
    internal::GenerationRequest request;
    request.key = EvpPkeyHandle(kept.get());
    request.altNames = {{Kind::Dns, "www.example.test"}, {Kind::Ip, "2001:db8::7"}};

    const std::unique_ptr<ICertificate> certificate = generate(std::move(request));
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->certificatePath(), m_directory / "pair.crt");

    const test::PairOnDisk written = pair();
    ASSERT_TRUE(written.matching);
    const X509Handle onDisk = test::readCertificate(m_directory / "pair.crt");
    // A matching pair only shows that the two files belong together; this ties them to the key
    // that was passed in.
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(onDisk.get()), kept.get()), 1);
    const internal::HostNames host = internal::discoverHost();
    // The host's own names depend on the machine, so the expected list starts from what the
    // builder gives for the discovered host, then adds the two extra names.
    std::vector<std::string> expected = entriesBuiltFor(host, {});
    expected.insert(expected.end(), {"DNS:www.example.test", "IP:2001:db8:0:0:0:0:0:7"});
    EXPECT_EQ(test::subjectAltNameEntries(onDisk.get()), expected);
}

// A request that cannot be met is a failed generation: the empty pointer, its one line, and
// the old pair untouched.
TEST_F(InternalGeneration, RequestThatCannotBeMetLeavesTheOldPair) {
    struct Case {
        const char* keyKind;  // null: a new key would be made
        std::vector<AltName> altNames;
        std::string line;
    };
    // Each case has one reason to fail: a key of the wrong type without extra names, a bad address
    // (256 is above 255) without a key, and an empty DNS name with a usable RSA key.
    const std::vector<Case> cases = {
        {"ec-p256", {}, "The key to keep is not an RSA key."},
        {nullptr, {{Kind::Ip, "256.1.1.1"}}, "Invalid subjectAltName entry: IP:256.1.1.1"},
        {"rsa2048", {{Kind::Dns, ""}}, "Invalid subjectAltName entry: DNS:"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count of one line from including earlier cases.
        const test::LogCapture log;
        internal::GenerationRequest request;
        if (c.keyKind != nullptr) request.key = test::makeKey(c.keyKind);
        request.altNames = c.altNames;
        EXPECT_FALSE(generate(std::move(request))) << c.line;
        ASSERT_EQ(log.lines().size(), 1U) << c.line;
        // Searching with rfind from position 0 tests for a prefix, so the logged message may go on
        // after the expected text.
        EXPECT_EQ(log.lines()[0].message.rfind(c.line, 0), 0U) << log.lines()[0].message;
        EXPECT_EQ(pair().certificateText, m_oldCertificate);
        EXPECT_EQ(pair().keyText, m_oldKey);
        // Nothing besides the pair may remain in the directory, such as a partly written file.
        EXPECT_EQ(test::otherFiles(m_directory.path(), "pair"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tls1
