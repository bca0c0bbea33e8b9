// The certificates library loaded and unloaded again and again, as an application that loads its
// components on demand does: each time its entries work and its component log writes, it exports
// the interface and not the internals, and unloading leaves it unloaded (and, under the leak
// checker, nothing behind). An application that logs through log4cplus itself keeps its log, and
// the library's, after the last unload. This program does not link the library.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "loaded_library.h"
#include "log_capture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using test::LoadedLibrary;

using FromPublicKey = std::unique_ptr<ICertificate> (*)(const std::string&);
using Lookup = std::unique_ptr<ICertificate> (*)(const boost::filesystem::path&,
                                                 const boost::filesystem::path&);

// The exported names of ICertificate::fromPublicKey and ICertificate::lookup.
constexpr const char* kFromPublicKey =
    "_ZN4tls112ICertificate13fromPublicKeyERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
constexpr const char* kLookup = "_ZN4tls112ICertificate6lookupERKN5boost10filesystem4pathES5_";
// tls1::getSystemInfo(), one of the library's internals.
constexpr const char* kGetSystemInfo = "_ZN4tls113getSystemInfoEv";

TEST(RepeatedLoad, EntriesWorkOnEveryLoadAndTheLibraryLeaves) {
    constexpr int kRounds = 100;
    const test::TemporaryDirectory directory;
    const X509Handle x509 = test::makeCertificate();
    const std::string pem = test::toPemText(x509.get());
    test::writeFile(directory / "a.crt", pem);
    test::writeFile(directory / "a.key", test::toPemText(test::sharedRsaKey()));
    // Attached before the first load, so the library adds no console appender of its own.
    const test::LogCapture capture;

    ASSERT_FALSE(LoadedLibrary::isLoaded(TLS1_CERTIFICATES_LIBRARY))
        << "the test must not link the library";
    std::string signature;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        LoadedLibrary library(TLS1_CERTIFICATES_LIBRARY);
        const auto fromPublicKey = library.entry<FromPublicKey>(kFromPublicKey);
        const auto lookup = library.entry<Lookup>(kLookup);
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
            EXPECT_EQ(peer->fingerprint().size(), 59u);
            EXPECT_TRUE(peer->verify("hello", signature));
            EXPECT_FALSE(peer->verify("hullo", signature));
            EXPECT_EQ(lookup(directory / "missing.crt", {}), nullptr);
            EXPECT_EQ(fromPublicKey("no certificate here"), nullptr);
        }
        ASSERT_TRUE(library.unload());
        EXPECT_FALSE(LoadedLibrary::isLoaded(TLS1_CERTIFICATES_LIBRARY))
            << "the library stayed loaded";
    }
    // One line for each missing file; fromPublicKey refuses text without a line.
    EXPECT_EQ(capture.lines().size(), static_cast<std::size_t>(kRounds));
}

TEST(RepeatedLoad, ExportsTheInterfaceAndNotTheInternals) {
    const LoadedLibrary library(TLS1_CERTIFICATES_LIBRARY);
    EXPECT_NE(library.entry<FromPublicKey>(kFromPublicKey), nullptr);
    EXPECT_NE(library.entry<Lookup>(kLookup), nullptr);
    EXPECT_EQ(library.entry<void (*)()>(kGetSystemInfo), nullptr);
}

// The library sets "tls" up at its first load; the application's own logger, and the appender
// the library gave "tls", write on after the library is gone.
TEST(LoadUnload, SeveralTimes) {
    constexpr int kCycles = 4;
    const test::LogCapture application("application");
    const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("application"));
    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("before the first load"));

    // Attached once the library has set "tls" up at its first load; from then on it sees every
    // line, so also any written while the library loads or unloads again.
    std::optional<test::LogCapture> component;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        LoadedLibrary library(TLS1_CERTIFICATES_LIBRARY);
        if (!component) component.emplace("tls");
        const auto lookup = library.entry<Lookup>(kLookup);
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup("/nonexistent/load-unload.crt", {}), nullptr);
        ASSERT_TRUE(library.unload());
        // Unloaded for real, so the next cycle runs the library's static set-up again.
        ASSERT_FALSE(LoadedLibrary::isLoaded(TLS1_CERTIFICATES_LIBRARY))
            << "the library stays loaded after unloading";
    }
    EXPECT_EQ(component->lines().size(), static_cast<std::size_t>(kCycles))
        << "not one line per failed lookup";

    LOG4CPLUS_ERROR(logger, LOG4CPLUS_TEXT("after the last unload"));
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")),
                    LOG4CPLUS_TEXT("after the last unload"));
    EXPECT_EQ(application.lines().size(), 2u) << "log4cplus stopped writing";
    EXPECT_EQ(component->lines().size(), static_cast<std::size_t>(kCycles + 1))
        << "\"tls\" stopped writing";
}

}  // namespace
}  // namespace tls1
