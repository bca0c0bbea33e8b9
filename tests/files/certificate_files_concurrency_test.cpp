// Writers of one certificate and key pair at once, a program of its own so that the
// ThreadSanitizer build runs it. Uses the tests' shared RSA-2048 key.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "files/certificate_files.h"
#include "generation_checks.h"
#include "pair_writer_fixture.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

using test::Pair;
using test::sharedRsa;
using CertificateFilesTest = test::PairWriterFixture;

// Generations in one process that write the same paths at once still leave a matching pair.
TEST_F(CertificateFilesTest, SimultaneousWritersOfOnePairLeaveAMatchingPair) {
    const EvpPkeyHandle otherKey = test::makeKey("rsa2048");
    test::CertificateOptions otherOptions;
    otherOptions.key = otherKey.get();
    const X509Handle otherCertificate = test::makeCertificate(otherOptions);
    const Pair pair = pairNamed("contended");
    for (int round = 0; round < 60; ++round) {
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i) {
            writers.emplace_back([&, i] {
                if (i % 2 == 0) {
                    writeCertificateFiles(pair.certificate, pair.key, testCertificate.get(),
                                          sharedRsa());
                } else {
                    writeCertificateFiles(pair.certificate, pair.key, otherCertificate.get(),
                                          EVP_PKEY_get0_RSA(otherKey.get()));
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
        const X509Handle written = test::readCertificate(pair.certificate);
        const EvpPkeyHandle key = test::readKeyWithoutPassphrase(pair.key);
        ASSERT_NE(written, nullptr);
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(X509_check_private_key(written.get(), key.get()), 1) << "round " << round;
    }
    EXPECT_EQ(test::entriesOf(directory.path()),
              (std::set<std::string>{"contended.crt", "contended.key"}));
}

}  // namespace
}  // namespace tls1
