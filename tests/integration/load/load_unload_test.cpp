// The library loaded and unloaded again and again: each time its entries work, its component log
// writes, and unloading leaves it unloaded (and, under the leak checker, nothing behind).
#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

constexpr int kRounds = 100;

using FromPublicKey = std::unique_ptr<ICertificate> (*)(const std::string&);
using Lookup = std::unique_ptr<ICertificate> (*)(const boost::filesystem::path&,
                                                 const boost::filesystem::path&);

// The exported names of ICertificate::fromPublicKey and ICertificate::lookup.
constexpr const char* kFromPublicKey =
    "_ZN4tls112ICertificate13fromPublicKeyERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
constexpr const char* kLookup = "_ZN4tls112ICertificate6lookupERKN5boost10filesystem4pathES5_";

TEST(RepeatedLoad, EntriesWorkOnEveryLoadAndTheLibraryLeaves) {
    const test::TemporaryDirectory directory;
    const X509Handle x509 = test::makeCertificate();
    const std::string pem = test::toPemText(x509.get());
    test::writeFile(directory / "a.crt", pem);
    test::writeFile(directory / "a.key", test::toPemText(test::sharedRsaKey()));
    // Attached before the first load, so the library adds no console appender of its own.
    const test::LogCapture capture;

    ASSERT_EQ(dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the test must not link the library";
    std::string signature;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        void* const library = dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const auto fromPublicKey = reinterpret_cast<FromPublicKey>(dlsym(library, kFromPublicKey));
        const auto lookup = reinterpret_cast<Lookup>(dlsym(library, kLookup));
        ASSERT_NE(fromPublicKey, nullptr);
        ASSERT_NE(lookup, nullptr);
        {
            const auto mine = lookup(directory / "a.crt", directory / "a.key");
            ASSERT_NE(mine, nullptr);
            const std::string signed_ = mine->sign("hello");
            if (round == 0) signature = signed_;
            EXPECT_EQ(signed_, signature);
            const auto peer = fromPublicKey(pem);
            ASSERT_NE(peer, nullptr);
            EXPECT_TRUE(peer->verify("hello", signature));
            EXPECT_FALSE(peer->verify("hullo", signature));
            EXPECT_EQ(lookup(directory / "missing.crt", {}), nullptr);
        }
        ASSERT_EQ(dlclose(library), 0);
        EXPECT_EQ(dlopen(TLS1_CERTIFICATES_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library stayed loaded";
    }
    EXPECT_EQ(capture.lines().size(), static_cast<std::size_t>(kRounds));
}

}  // namespace
}  // namespace tls1
