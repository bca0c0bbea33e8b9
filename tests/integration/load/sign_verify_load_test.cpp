// Many sign and verify calls at once from several threads, on one object and on a peer's copy:
// every signature is the right one and every answer correct.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 200;

TEST(SignVerifyLoad, ConcurrentCallsAllGiveTheRightAnswer) {
    const test::TemporaryDirectory directory;
    const X509Handle x509 = test::makeCertificate();  // RSA-2048, shared by the suite
    test::writeFile(directory / "load.crt", test::toPemText(x509.get()));
    test::writeFile(directory / "load.key", test::toPemText(test::sharedRsaKey()));
    const auto certificate = ICertificate::lookup(directory / "load.crt", directory / "load.key");
    ASSERT_NE(certificate, nullptr);
    const auto peer = ICertificate::fromPublicKey(certificate->toPem());
    ASSERT_NE(peer, nullptr);

    // PKCS #1 v1.5 signatures are deterministic: one made beforehand is the one to expect.
    const std::string fixedMessage = "the same message from every thread";
    const std::string expectedSignature = certificate->sign(fixedMessage);
    const std::string expectedFingerprint = certificate->fingerprint();

    std::atomic<int> correct{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                const std::string message =
                    "thread " + std::to_string(t) + " call " + std::to_string(i);
                const std::string signature = certificate->sign(message);
                const bool right =
                    peer->verify(message, signature) && !peer->verify(message + ".", signature) &&
                    certificate->verify(fixedMessage, expectedSignature) &&
                    (i % 10 != 0 || (certificate->sign(fixedMessage) == expectedSignature &&
                                     peer->fingerprint() == expectedFingerprint));
                ++(right ? correct : wrong);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(correct.load(), kThreads * kCallsPerThread);
}

}  // namespace
}  // namespace tls1
