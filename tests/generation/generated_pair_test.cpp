// Generations through the library's entry, read back by the openssl command (on Linux) and by
// OpenSSL. Runs with the machine's name steered by nss_wrapper on Linux (see CMakeLists.txt);
// what the certificate must say is taken from getSystemInfo() all the same.
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "generation_checks.h"
#include "host/system_info.h"
#include "log_capture.h"
#include "platform.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

// One way of naming the pair, and what it must give.
struct Generated {
    std::string name;
    fs::path directory;    // as given to generate
    fs::path folder;       // where the files must be, relative to the working directory or not
    std::string fileStem;  // the file names without suffix
    std::unique_ptr<ICertificate> certificate;
};

// Generates four pairs at once, each named a different way, once for the whole suite.
class GeneratedPairs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_root = std::make_unique<test::TemporaryDirectory>();
        // The relative case writes into the working directory.
        s_previousDirectory = fs::current_path();
        fs::create_directories(s_root->path() / "cwd");
        fs::current_path(s_root->path() / "cwd");
        fs::create_directories(s_root->path() / "plain");
        fs::create_directories(s_root->path() / "trailing");
        fs::create_directories(s_root->path() / "nested" / "sub");

        const std::string root = s_root->path().string();
        s_pairs.push_back({"host", root + "/plain", root + "/plain", "host", nullptr});
        s_pairs.push_back({"", root + "/trailing/", root + "/trailing", "", nullptr});
        s_pairs.push_back({"sub/inner", root + "/nested", root + "/nested/sub", "inner", nullptr});
        s_pairs.push_back({"relative", "", "", "relative", nullptr});

        std::vector<std::future<std::unique_ptr<ICertificate>>> futures;
        for (const Generated& pair : s_pairs) {
            futures.push_back(ICertificate::generate(pair.name, pair.directory));
        }
        for (std::size_t i = 0; i < futures.size(); ++i) s_pairs[i].certificate = futures[i].get();
    }

    static void TearDownTestSuite() {
        fs::current_path(s_previousDirectory);
        s_pairs.clear();
        s_root.reset();
    }

    static fs::path certificateFile(const Generated& pair) {
        return pair.folder / (pair.fileStem + ".crt");
    }
    static fs::path keyFile(const Generated& pair) {
        return pair.folder / (pair.fileStem + ".key");
    }
    static const Generated& plain() { return s_pairs[0]; }

    static std::unique_ptr<test::TemporaryDirectory> s_root;
    static fs::path s_previousDirectory;
    static std::vector<Generated> s_pairs;
};

std::unique_ptr<test::TemporaryDirectory> GeneratedPairs::s_root;
fs::path GeneratedPairs::s_previousDirectory;
std::vector<Generated> GeneratedPairs::s_pairs;

using Asn1TimeHandle = OpenSslHandle<ASN1_TIME, ASN1_TIME_free>;

// The time the openssl command shows ("Dec 24 09:41:55 2027 GMT") as an ASN.1 time.
Asn1TimeHandle parseOpensslTime(const std::string& text) {
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char month[4] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    Asn1TimeHandle time(ASN1_TIME_new());
    const char* const found = std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d GMT", month, &day,
                                          &hour, &minute, &second, &year) == 6
                                  ? std::strstr(kMonths, month)
                                  : nullptr;
    char generalized[32] = {};
    if (found == nullptr ||
        std::snprintf(generalized, sizeof generalized, "%04d%02d%02d%02d%02d%02dZ", year,
                      static_cast<int>((found - kMonths) / 3 + 1), day, hour, minute,
                      second) != 15 ||
        ASN1_TIME_set_string_X509(time.get(), generalized) != 1) {
        ADD_FAILURE() << "not a time: " << text;
    }
    return time;
}

std::string capture(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern)))
        return "<no match for " + pattern + ">";
    return match[1].str();
}

// The path as the library hands it back: with '\\' for '/' on Windows.
std::string preferred(const std::string& path) { return fs::path(path).make_preferred().string(); }

TEST_F(GeneratedPairs, EveryGenerationDeliversAnObjectAtTheNamedPaths) {
    for (const Generated& pair : s_pairs) {
        ASSERT_NE(pair.certificate, nullptr) << "name '" << pair.name << "'";
        EXPECT_EQ(pair.certificate->certificatePath(), certificateFile(pair));
        EXPECT_EQ(pair.certificate->privateKeyPath(), keyFile(pair));
        // The object holds the certificate that was written; nothing else is in the folder.
        EXPECT_EQ(pair.certificate->toPem(), test::readTextFile(certificateFile(pair)));
        EXPECT_EQ(test::entriesOf(pair.folder.empty() ? fs::path(".") : pair.folder),
                  (std::set<std::string>{pair.fileStem + ".crt", pair.fileStem + ".key"}));
    }
    EXPECT_EQ(plain().certificate->certificatePath().string(),
              preferred(s_root->path().string() + "/plain/host.crt"));
    EXPECT_EQ(s_pairs[1].certificate->certificatePath().string(),
              preferred(s_root->path().string() + "/trailing/.crt"));
    EXPECT_EQ(s_pairs[3].certificate->privateKeyPath().string(), "relative.key");
}

TEST_F(GeneratedPairs, OpensslReadsTheProfileBack) {
    TLS1_SKIP_ON_WINDOWS("the openssl command");
    ASSERT_NE(plain().certificate, nullptr);
    const std::string file = test::quoted(certificateFile(plain()));
    const test::CommandResult text =
        test::runCommand("openssl x509 -noout -text -in " + file + " 2>&1");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    const std::string& out = text.output;

    EXPECT_NE(out.find("Version: 3 (0x2)"), std::string::npos);
    EXPECT_NE(out.find("Public-Key: (4096 bit)"), std::string::npos);
    EXPECT_NE(out.find("Exponent: 65537 (0x10001)"), std::string::npos);
    EXPECT_EQ(capture(out, "Signature Algorithm: (\\S+)"), "sha256WithRSAEncryption");

    const SystemInfo host = getSystemInfo();
    ASSERT_FALSE(host.hostName.empty());
    EXPECT_EQ(capture(out, "Subject: (.*)\n"), "CN = " + host.hostName);
    EXPECT_EQ(capture(out, "Issuer: (.*)\n"), "CN = " + host.hostName);

    std::string names = "DNS:" + host.hostName;
    for (const std::string& address : host.addresses) names += ", IP Address:" + address;
    // subjectAltName comes first, then basicConstraints, and neither is critical.
    const std::string extensions =
        capture(out, "X509v3 extensions:\n([\\s\\S]*)Signature Algorithm");
    EXPECT_EQ(extensions,
              "            X509v3 Subject Alternative Name: \n                " + names +
                  "\n            X509v3 Basic Constraints: \n                CA:TRUE\n    ");

    const test::CommandResult dates =
        test::runCommand("openssl x509 -noout -dates -in " + file + " 2>&1");
    ASSERT_EQ(dates.exitCode, 0) << dates.output;
    // The two times come from two readings of the clock, so a second may tick between them.
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds,
                             parseOpensslTime(capture(dates.output, "notBefore=(.*)\n")).get(),
                             parseOpensslTime(capture(dates.output, "notAfter=(.*)\n")).get()),
              1);
    const long validFor = days * 86400L + seconds;
    EXPECT_GE(validFor, 31536000);
    EXPECT_LE(validFor, 31536001);

    const test::CommandResult verified =
        test::runCommand("openssl verify -CAfile " + file + " " + file + " 2>&1");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.output, certificateFile(plain()).string() + ": OK\n");

    for (const Generated& pair : s_pairs) {
        const test::CommandResult checked = test::runCommand(
            "openssl rsa -check -noout -passin pass: -in " + test::quoted(keyFile(pair)) + " 2>&1");
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
    }
}

TEST_F(GeneratedPairs, KeysReadBackWithoutPassphraseMatchAndAreOwnerOnly) {
    std::set<std::string> moduli;
    for (const Generated& pair : s_pairs) {
        const EvpPkeyHandle key = test::readKeyWithoutPassphrase(keyFile(pair));
        ASSERT_NE(key, nullptr) << pair.name;
        const X509Handle certificate = test::readCertificate(certificateFile(pair));
        ASSERT_NE(certificate, nullptr) << pair.name;
        EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1) << pair.name;
        EXPECT_EQ(test::accessBeyondOwner(keyFile(pair)), "") << pair.name;
        moduli.insert(test::readFile(keyFile(pair)));
    }
    EXPECT_EQ(moduli.size(), s_pairs.size());  // every generation makes a new key
}

TEST_F(GeneratedPairs, SerialsArePositiveWideAndDistinct) {
    std::set<std::string> serials;
    for (const Generated& pair : s_pairs) {
        const X509Handle certificate = test::readCertificate(certificateFile(pair));
        ASSERT_NE(certificate, nullptr);
        const BignumHandle serial = test::serialOf(certificate.get());
        EXPECT_FALSE(BN_is_negative(serial.get()));
        EXPECT_GE(BN_num_bits(serial.get()), 64);  // fails once in 2^95 runs
        EXPECT_LE(BN_num_bits(serial.get()), 159);
        char* const hex = BN_bn2hex(serial.get());
        serials.insert(hex);
        OPENSSL_free(hex);
    }
    EXPECT_EQ(serials.size(), s_pairs.size());
}

// Each of these generates a key of its own.

// A directory that does not exist (it is not made), or a name holding a zero byte, which would
// end the file name early at another file's: nothing is written, and one ERROR line says so.
TEST(Generation, MissingDirectoryOrZeroByteInTheNameGivesNothingAndOneErrorLine) {
    struct Case {
        std::string name;
        std::string subdirectory;
    };
    for (const Case& c : {Case{"host", "absent"}, Case{std::string("a\0b", 3), ""}}) {
        SCOPED_TRACE(c.subdirectory.empty() ? "zero byte" : "missing directory");
        const test::TemporaryDirectory root;
        test::writeFile(root / "a", "unrelated\n");
        const fs::path place = c.subdirectory.empty() ? root.path() : root / c.subdirectory;
        const test::LogCapture capture;
        EXPECT_EQ(ICertificate::generate(c.name, place).get(), nullptr);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 40000);
        EXPECT_EQ(lines[0].message.rfind("Failed to create certificate file., at file: ", 0), 0u)
            << lines[0].message;
        EXPECT_EQ(test::entriesOf(root.path()), std::set<std::string>{"a"});
        EXPECT_EQ(test::readFile(root / "a"), "unrelated\n");
    }
}

TEST(Generation, KeyPathThatCannotBeCreatedLeavesTheOldPair) {
    const test::TemporaryDirectory root;
    test::writeFile(root / "host.crt", "old certificate\n");
    fs::create_directory(root / "host.key");
    const test::LogCapture capture;
    EXPECT_EQ(ICertificate::generate("host", root.path()).get(), nullptr);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("Failed to create private key file., at file: ", 0), 0u)
        << lines[0].message;
    EXPECT_EQ(test::readFile(root / "host.crt"), "old certificate\n");
    EXPECT_TRUE(fs::is_directory(root / "host.key"));
    EXPECT_EQ(test::entriesOf(root.path()), (std::set<std::string>{"host.crt", "host.key"}));
}

TEST(Generation, DroppedFutureStillLeavesACompletePair) {
    const test::TemporaryDirectory root;
    { ICertificate::generate("host", root.path()); }
    // The future's destruction waited for the task: both files are whole and match.
    const X509Handle certificate = test::readCertificate(root / "host.crt");
    const EvpPkeyHandle key = test::readKeyWithoutPassphrase(root / "host.key");
    ASSERT_NE(certificate, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
    EXPECT_EQ(test::entriesOf(root.path()), (std::set<std::string>{"host.crt", "host.key"}));
}

}  // namespace
}  // namespace tls1
