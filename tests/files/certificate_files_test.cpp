// Writing the certificate and key pair: replacement, also while readers hold the files open, and
// what a failure leaves behind (the modes are in key_permissions_test.cpp).
// Uses the tests' shared RSA-2048 key; the writer does not care about the key's size.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <boost/filesystem/operations.hpp>

#include "file_size_limit.h"
#include "files/certificate_files.h"
#include "generation_checks.h"
#include "open_files.h"
#include "pair_files.h"
#include "pair_writer_fixture.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

using test::Pair;
using test::sharedRsa;

class CertificateFilesTest : public test::PairWriterFixture {
  protected:
    void write(const Pair& pair) const {
        writeCertificateFiles(pair.certificate, pair.key, testCertificate.get(), sharedRsa());
    }
    // The failure's message; empty when none was thrown.
    std::string failureOf(const Pair& pair) const {
        try {
            write(pair);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
    void placeOldPair(const Pair& pair) const {
        test::writeFile(pair.certificate, "old certificate\n");
        test::writeFile(pair.key, "old key\n");
        fs::permissions(pair.certificate, fs::perms(0644));
        fs::permissions(pair.key, fs::perms(0644));
    }
    void expectOldPair(const Pair& pair) const {
        EXPECT_EQ(test::readFile(pair.certificate), "old certificate\n");
        EXPECT_EQ(test::readFile(pair.key), "old key\n");
    }
};

// Both files are put in place or neither: a path that refuses its file leaves the pair that was
// there as it was, and no temporary file.
TEST_F(CertificateFilesTest, PathThatCannotTakeItsFileLeavesTheOldPair) {
    struct Case {
        const char* blocked;  // the suffix at which a directory stands
        bool oldPair;
        const char* message;
    };
    const std::vector<Case> cases = {
        {".key", true, "Failed to create private key file."},
        {".key", false, "Failed to create private key file."},
        {".crt", true, "Failed to create certificate file."},
    };
    for (const Case& c : cases) {
        const test::TemporaryDirectory place;
        const Pair pair{place / "host.crt", place / "host.key"};
        if (c.oldPair) placeOldPair(pair);
        const fs::path blocked = place / (std::string("host") + c.blocked);
        fs::remove(blocked);
        fs::create_directory(blocked);
        const std::set<std::string> before = test::entriesOf(place.path());

        std::string message;
        try {
            writeCertificateFiles(pair.certificate, pair.key, testCertificate.get(), sharedRsa());
        } catch (const std::runtime_error& error) {
            message = error.what();
        }

        EXPECT_EQ(message, c.message) << c.blocked << c.oldPair;
        EXPECT_EQ(test::entriesOf(place.path()), before) << c.blocked << c.oldPair;
        EXPECT_TRUE(fs::is_directory(blocked));
        if (c.oldPair && std::string(c.blocked) == ".key") {
            EXPECT_EQ(test::readFile(pair.certificate), "old certificate\n");
        }
        if (c.oldPair && std::string(c.blocked) == ".crt") {
            EXPECT_EQ(test::readFile(pair.key), "old key\n");
        }
    }
}

TEST_F(CertificateFilesTest, MissingDirectoryCreatesNothing) {
    const Pair pair{directory / "absent" / "host.crt", directory / "absent" / "host.key"};
    EXPECT_EQ(failureOf(pair), "Failed to create certificate file.");
    EXPECT_FALSE(fs::exists(directory / "absent"));
    EXPECT_TRUE(test::entriesOf(directory.path()).empty());
}

// Random bytes that come twice each: the key's temporary file is then first given the name the
// certificate's has just taken.
int g_repeatingDraws = 0;
int repeatingBytes(unsigned char* buffer, int count) {
    const int value = g_repeatingDraws++ / 2;
    for (int i = 0; i < count; ++i) buffer[i] = static_cast<unsigned char>(value + i);
    return 1;
}
int alwaysReady() { return 1; }
const RAND_METHOD kRepeatingRandom = {nullptr, repeatingBytes, nullptr,
                                      nullptr, repeatingBytes, alwaysReady};

TEST_F(CertificateFilesTest, TemporaryNameAlreadyTakenIsDrawnAgain) {
    const Pair pair = pairNamed("repeating");
    const RAND_METHOD* const usual = RAND_get_rand_method();
    ASSERT_EQ(RAND_set_rand_method(&kRepeatingRandom), 1);
    const std::string failure = failureOf(pair);
    RAND_set_rand_method(usual);

    EXPECT_EQ(failure, "");
    const test::PairOnDisk written = test::readPair(pair.certificate, pair.key);
    EXPECT_TRUE(written.certificateReadable);
    EXPECT_TRUE(written.keyReadable);
    EXPECT_TRUE(written.matching);
    EXPECT_TRUE(test::otherFiles(directory.path(), "repeating").empty());
}

// A file that cannot grow past a size limit makes a real write fail part way through.
TEST_F(CertificateFilesTest, WriteThatFailsLeavesTheOldPairAndNoTemporary) {
    if (!test::FileSizeLimit::available()) {
        GTEST_SKIP() << "no limit on the size of a file a process writes (RLIMIT_FSIZE is POSIX's)";
    }
    const std::size_t certificateSize = test::toPemText(testCertificate.get()).size();
    const std::size_t keySize = 1600;  // an RSA-2048 key in PEM is larger than this
    ASSERT_LT(certificateSize + 16, keySize);
    struct Case {
        std::uint64_t limit;
        const char* message;
    };
    const std::vector<Case> cases = {
        {certificateSize / 2, "Failed to write certificate file."},
        {certificateSize + 16, "Failed to write private key file."},
    };
    for (const Case& c : cases) {
        const Pair pair = pairNamed("limited");
        placeOldPair(pair);
        std::string message;
        {
            const test::FileSizeLimit limit(c.limit);
            message = failureOf(pair);
        }
        EXPECT_EQ(message, c.message);
        expectOldPair(pair);
        EXPECT_EQ(test::entriesOf(directory.path()),
                  (std::set<std::string>{"limited.crt", "limited.key"}));
    }
}

// Readers that hold the old files open, as most programs read a file (fopen "rb"), do not stop
// the replacement. Windows replaces no file held open so: there the held file is rewritten in
// place (both files when the certificate is held), which a key written by the library (its
// owner-only rules, which it keeps) allows.
TEST_F(CertificateFilesTest, PairHeldOpenByReadersIsReplaced) {
    struct Case {
        const char* name;
        bool certificateHeld;
        bool keyHeld;
    };
    for (const Case& c :
         {Case{"certificate", true, false}, Case{"key", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        const test::TemporaryDirectory place;
        const Pair pair{place / "host.crt", place / "host.key"};
        test::CertificateOptions old;
        old.commonName = "old.example";
        writeCertificateFiles(pair.certificate, pair.key, test::makeCertificate(old).get(),
                              sharedRsa());
        std::optional<test::HeldFile> certificateReader;
        std::optional<test::HeldFile> keyReader;
        if (c.certificateHeld) certificateReader.emplace(pair.certificate);
        if (c.keyHeld) keyReader.emplace(pair.key);

        EXPECT_EQ(failureOf(pair), "");

        const test::PairOnDisk written = test::readPair(pair.certificate, pair.key);
        EXPECT_TRUE(written.matching);
        const X509Handle certificate = test::readCertificate(pair.certificate);
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(X509_cmp(certificate.get(), testCertificate.get()), 0) << "not the new pair";
        EXPECT_TRUE(test::otherFiles(place.path(), "host").empty());
    }
}

}  // namespace
}  // namespace tls1
