// Every step of the certificate builder is examined: signing, the names and the extensions,
// each refused in turn by an interposer of the OpenSSL function in this program. The build fails
// saying what failed, and the pair that stood at the paths stays byte for byte.
#include <dlfcn.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "failure_of.h"
#include "generation/certificate_builder.h"
#include "generation_checks.h"
#include "pair_files.h"
#include "temporary_directory.h"
#include "test_certificates.h"

namespace {

// The OpenSSL function that refuses while a test arms it; null: none.
std::atomic<const char*> g_refused{nullptr};

bool refuses(const char* function) {
    const char* const refused = g_refused.load();
    return refused != nullptr && std::string(refused) == function;
}

template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The builder's calls come here, ahead of libcrypto's definitions.
extern "C" int X509_sign(X509* certificate, EVP_PKEY* key, const EVP_MD* digest) {
    static auto* const real = next<decltype(X509_sign)>("X509_sign");
    return refuses("X509_sign") ? 0 : real(certificate, key, digest);
}

extern "C" int X509_NAME_add_entry_by_txt(X509_NAME* name, const char* field, int type,
                                          const unsigned char* bytes, int length, int location,
                                          int set) {
    static auto* const real =
        next<decltype(X509_NAME_add_entry_by_txt)>("X509_NAME_add_entry_by_txt");
    return refuses("X509_NAME_add_entry_by_txt")
               ? 0
               : real(name, field, type, bytes, length, location, set);
}

// Refused for basicConstraints only: the names' extension is made as before.
extern "C" X509_EXTENSION* X509V3_EXT_conf_nid(LHASH_OF(CONF_VALUE) * configuration,
                                               X509V3_CTX* context, int nid, const char* value) {
    static auto* const real = next<decltype(X509V3_EXT_conf_nid)>("X509V3_EXT_conf_nid");
    return refuses("X509V3_EXT_conf_nid") && nid == NID_basic_constraints
               ? nullptr
               : real(configuration, context, nid, value);
}

extern "C" int X509_add_ext(X509* certificate, X509_EXTENSION* extension, int location) {
    static auto* const real = next<decltype(X509_add_ext)>("X509_add_ext");
    return refuses("X509_add_ext") ? 0 : real(certificate, extension, location);
}

namespace tls1 {
namespace {

using test::failureOf;

class Refused {
  public:
    explicit Refused(const char* function) { g_refused = function; }
    ~Refused() { g_refused = nullptr; }
    Refused(const Refused&) = delete;
    Refused& operator=(const Refused&) = delete;
};

const SystemInfo kHost = test::hostOf("builder-host.example.test", {"127.0.0.1", "192.0.2.7"});

TEST(BuilderFailures, EachRefusedStepIsReportedAsWhatFailed) {
    const struct {
        const char* function;
        const char* message;
    } cases[] = {{"X509_sign", "Failed to sign certificate"},
                 {"X509_NAME_add_entry_by_txt", "Failed to set subject name"},
                 {"X509_add_ext", "Failed to add extension"},
                 // OpenSSL makes no basicConstraints of the builder's text: no certificate
                 // goes out without it.
                 {"X509V3_EXT_conf_nid", "Failed to add extension"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const Refused refused(c.function);
        EXPECT_EQ(failureOf([] { buildCertificate(test::sharedRsaKey(), kHost); }), c.message);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
    // Unarmed, the same build succeeds.
    EXPECT_EQ(failureOf([] { buildCertificate(test::sharedRsaKey(), kHost); }), "");
}

// A whole generation (key, certificate, files) whose signing is refused writes nothing.
TEST(BuilderFailures, RefusedSigningLeavesTheOldPairByteForByte) {
    const test::TemporaryDirectory directory;
    const std::string oldCertificate = test::toPemText(test::makeCertificate().get());
    const std::string oldKey = test::toPemText(test::sharedRsaKey());
    test::writeFile(directory / "host.crt", oldCertificate);
    test::writeFile(directory / "host.key", oldKey);

    std::string message;
    {
        const Refused refused("X509_sign");
        message = failureOf(
            [&] { createCertificate(directory / "host.crt", directory / "host.key", {}, kHost); });
    }

    EXPECT_EQ(message, "Failed to sign certificate");
    EXPECT_EQ(test::readFile(directory / "host.crt"), oldCertificate);
    EXPECT_EQ(test::readFile(directory / "host.key"), oldKey);
    EXPECT_EQ(test::otherFiles(directory.path(), "host"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tls1
