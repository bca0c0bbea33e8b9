// A program that loads the library and uses it, with no asynchronous appender anywhere: it holds
// no thread but its own and at most one idle worker of log4cplus' pool, after the load, after a
// lookup, a signature and its check, and after a failure the library logs.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

long threadsOfThisProcess() {
    long threads = 0;
    for (fs::directory_iterator task("/proc/self/task"); task != fs::directory_iterator(); ++task) {
        ++threads;
    }
    return threads;
}

// Workers that log4cplus lets go leave on their own a moment later.
long settledThreads() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    long threads = threadsOfThisProcess();
    while (threads > 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        threads = threadsOfThisProcess();
    }
    return threads;
}

TEST(IdleThreads, AtMostOneBesidesTheProgramsOwn) {
    EXPECT_LE(settledThreads(), 2) << "after load";

    const test::TemporaryDirectory directory;
    test::writeFile(directory / "host.crt", test::toPemText(test::makeCertificate().get()));
    test::writeFile(directory / "host.key", test::toPemText(test::sharedRsaKey()));
    const auto certificate = ICertificate::lookup(directory / "host.crt", directory / "host.key");
    ASSERT_NE(certificate, nullptr);
    EXPECT_TRUE(certificate->verify("message", certificate->sign("message")));
    EXPECT_LE(settledThreads(), 2) << "after a lookup, a signature and its check";

    testing::internal::CaptureStderr();
    EXPECT_EQ(ICertificate::lookup(directory / "missing.crt", directory / "missing.key"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" ERROR tls - "), std::string::npos);
    EXPECT_LE(settledThreads(), 2) << "after a logged failure";
}

}  // namespace
}  // namespace tls1
