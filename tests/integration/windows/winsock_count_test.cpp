// Every call leaves Winsock's start-up count where it found it: each start-up the library makes
// is matched by one clean-up, on success and on failure alike.
#include <winsock2.h>

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "test_certificates.h"
#include "tls1/certificate.h"
#include "winsock_probe.h"

namespace tls1 {
namespace {

struct Call {
    const char* name;
    std::function<void(const test::TemporaryDirectory&)> run;
};

void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }

class WinsockCount : public ::testing::TestWithParam<Call> {};

TEST_P(WinsockCount, IsUnchangedAfterTheCall) {
    const test::TemporaryDirectory directory;
    const int before = test::winsockStartupCount();
    GetParam().run(directory);
    EXPECT_EQ(test::winsockStartupCount(), before);
}

// The test's own start-up shows the probe counts Winsock's start-ups, not zero alone.
TEST(WinsockProbe, CountsAStartUpUntilItsCleanUp) {
    const int before = test::winsockStartupCount();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(test::winsockStartupCount(), before + 1);
    WSACleanup();
    EXPECT_EQ(test::winsockStartupCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, WinsockCount,
    ::testing::Values(
        Call{"generate",
             [](const test::TemporaryDirectory& directory) {
                 EXPECT_NE(ICertificate::generate("host", directory.path()).get(), nullptr);
             }},
        // Whatever comes of writing into a directory that is not there, the count is kept.
        Call{"generateIntoMissingDirectory",
             [](const test::TemporaryDirectory& directory) {
                 ICertificate::generate("host", directory / "missing").get();
             }},
        Call{"lookup",
             [](const test::TemporaryDirectory& directory) {
                 const X509Handle made = test::makeCertificate();
                 test::writeFile(directory / "a.crt", test::toPemText(made.get()));
                 EXPECT_NE(ICertificate::lookup(directory / "a.crt", directory / "a.key"), nullptr);
             }},
        Call{"lookupOfMissingFile",
             [](const test::TemporaryDirectory& directory) {
                 EXPECT_EQ(ICertificate::lookup(directory / "missing.crt", {}), nullptr);
             }},
        Call{"fromPublicKey",
             [](const test::TemporaryDirectory&) {
                 const X509Handle made = test::makeCertificate();
                 EXPECT_NE(ICertificate::fromPublicKey(test::toPemText(made.get())), nullptr);
             }}),
    [](const ::testing::TestParamInfo<Call>& call) { return std::string(call.param.name); });

}  // namespace
}  // namespace tls1
