// Writers of one certificate and key pair at once, and signers of the old pair while it is
// replaced; a program of its own so that the ThreadSanitizer build runs it. Uses the tests'
// shared RSA-2048 key.
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "files/certificate_files.h"
#include "generation_checks.h"
#include "pair_writer_fixture.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

using test::Pair;
using test::sharedRsa;
using ConcurrentPairWriters = test::PairWriterFixture;

// Generations in one process that write the same paths at once still leave a matching pair.
TEST_F(ConcurrentPairWriters, SimultaneousWritersOfOnePairLeaveAMatchingPair) {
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

// Four threads sign with the object of the old pair, each call opening its key file, while the
// pair is replaced: the replacement succeeds (on Windows the key they hold open is rewritten in
// place) and leaves the new pair. Each signature made is the old key's or the new key's; a call
// that meets the key half rewritten in place may fail, and counts as no signature.
TEST_F(ConcurrentPairWriters, PairReplacedWhileFourThreadsSignWithTheOldObject) {
    const EvpPkeyHandle oldKey = test::makeKey("rsa2048");
    test::CertificateOptions oldOptions;
    oldOptions.key = oldKey.get();
    const X509Handle oldCertificate = test::makeCertificate(oldOptions);
    const Pair pair = pairNamed("signed");
    writeCertificateFiles(pair.certificate, pair.key, oldCertificate.get(),
                          EVP_PKEY_get0_RSA(oldKey.get()));
    const std::unique_ptr<ICertificate> holder = ICertificate::lookup(pair.certificate, pair.key);
    ASSERT_NE(holder, nullptr);
    const auto oldPeer = ICertificate::fromPublicKey(test::toPemText(oldCertificate.get()));
    const auto newPeer = ICertificate::fromPublicKey(test::toPemText(testCertificate.get()));

    std::atomic<bool> stop{false};
    std::atomic<int> signatures{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> signers;
    for (int t = 0; t < 4; ++t) {
        signers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                const std::string message = std::to_string(t) + "/" + std::to_string(i);
                std::string signature;
                try {
                    signature = holder->sign(message);
                } catch (const std::runtime_error&) {
                    continue;
                }
                ++signatures;
                if (!oldPeer->verify(message, signature) && !newPeer->verify(message, signature)) {
                    ++wrong;
                }
            }
        });
    }
    // Every thread is under way before the pair is replaced (bounded: the test must not hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (signatures < 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string failure;
    try {
        writeCertificateFiles(pair.certificate, pair.key, testCertificate.get(), sharedRsa());
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    const int signedBefore = signatures.load();
    while (signatures < signedBefore + 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (std::thread& signer : signers) signer.join();

    EXPECT_EQ(failure, "");
    EXPECT_GE(signedBefore, 8);
    EXPECT_EQ(wrong.load(), 0);
    const X509Handle written = test::readCertificate(pair.certificate);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(X509_cmp(written.get(), testCertificate.get()), 0) << "not the new certificate";
    EXPECT_TRUE(test::readPair(pair.certificate, pair.key).matching);
    // The old object signs with the key now in the file.
    EXPECT_TRUE(newPeer->verify("last", holder->sign("last")));
    EXPECT_EQ(test::entriesOf(directory.path()),
              (std::set<std::string>{"signed.crt", "signed.key"}));
}

}  // namespace
}  // namespace tls1
