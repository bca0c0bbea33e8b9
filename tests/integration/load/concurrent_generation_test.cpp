// Several generations at once, two of them over the same pair: every one succeeds, each gives a
// pair of its own, and the shared paths end with a whole pair that belongs together.
#include <future>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "pair_files.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

constexpr int kGenerations = 8;  // RSA-4096 each: enough to overlap on any machine

TEST(ConcurrentGeneration, EveryGenerationGivesItsOwnWholePair) {
    const test::TemporaryDirectory directory;
    std::vector<std::string> names;
    for (int i = 0; i < kGenerations - 2; ++i) names.push_back("own" + std::to_string(i));
    names.push_back("shared");
    names.push_back("shared");

    std::vector<std::future<std::unique_ptr<ICertificate>>> futures;
    for (const std::string& name : names) {
        futures.push_back(ICertificate::generate(name, directory.path()));
    }
    std::vector<std::unique_ptr<ICertificate>> certificates;
    for (auto& future : futures) certificates.push_back(future.get());

    std::set<std::string> fingerprints;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(certificates[i], nullptr);
        fingerprints.insert(certificates[i]->fingerprint());
        const test::PairOnDisk pair =
            test::readPair(certificates[i]->certificatePath(), certificates[i]->privateKeyPath());
        EXPECT_TRUE(pair.matching);
        if (names[i] == "shared") continue;  // which of the two ends on disk is not settled
        EXPECT_EQ(test::readTextFile(certificates[i]->certificatePath()), certificates[i]->toPem());
        const std::string signature = certificates[i]->sign(names[i]);
        EXPECT_TRUE(certificates[i]->verify(names[i], signature));
    }
    EXPECT_EQ(fingerprints.size(), names.size()) << "two generations gave the same certificate";

    // The shared paths hold one of the two generated certificates, with its own key.
    const std::string onDisk = test::readTextFile(directory / "shared.crt");
    EXPECT_TRUE(onDisk == certificates[kGenerations - 2]->toPem() ||
                onDisk == certificates[kGenerations - 1]->toPem());
    for (const auto& entry : boost::filesystem::directory_iterator(directory.path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

}  // namespace
}  // namespace tls1
