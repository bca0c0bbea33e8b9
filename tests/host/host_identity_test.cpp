// This host's identity as the real resolver gives it, each suite under its own hosts file (see
// CMakeLists.txt).
#include <netdb.h>

#include <cstdlib>
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "resolver_interposer.h"
#include "system_info.h"
#include "winsock_layer.h"

namespace tls1 {
namespace {

using Addresses = std::list<std::string>;

// Holds a socket start-up of its own around each test, so a stray clean-up shows as a drop in
// the count as surely as a missing one shows as a rise.
class HostIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        winsock::WSADATA data{};
        ASSERT_EQ(winsock::WSAStartup(winsock::MAKEWORD(2, 2), &data), 0);
        m_startups = winsock::startupCount();
        test::takeStartupCountsSeen();
    }
    void TearDown() override {
        test::setReverseLookupFailing(false);
        winsock::WSACleanup();
    }

    // Every lookup ran inside one start-up of getSystemInfo's own, and it was cleaned up.
    void expectStartupsMatched(std::size_t lookups) const {
        EXPECT_EQ(winsock::startupCount(), m_startups);
        EXPECT_EQ(test::takeStartupCountsSeen(), std::vector<int>(lookups, m_startups + 1));
    }

    static void expectHostsFile(const char* name) {
        const char* hosts = std::getenv("NSS_WRAPPER_HOSTS");
        ASSERT_NE(hosts, nullptr) << "run under ctest, which sets the hosts file";
        ASSERT_TRUE(std::string(hosts).find(name) != std::string::npos) << hosts;
    }

    static void expectOneFailureLine(const test::LogCapture& capture, const std::string& what) {
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 40000);
        EXPECT_EQ(lines[0].logger, "tls");
        // The location is the handler's own, relative to the top of the project, and the line
        // names it.
        EXPECT_EQ(lines[0].file, "tls1/certificates/src/system_info.cpp");
        EXPECT_EQ(lines[0].message,
                  what + ", at file: " + lines[0].file + ":" + std::to_string(lines[0].line));
    }

  private:
    int m_startups = 0;
};

using NamedHost = HostIdentity;

TEST_F(NamedHost, ListsLoopbackThenEveryIPv4AnswerInResolverOrder) {
    expectHostsFile("named.hosts");
    const test::LogCapture capture;
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, "build-host.example.test");
    // Not sorted, not merged: the resolver's own 127.0.0.1 stands again where it answered it,
    // and the IPv6 answer is passed over.
    EXPECT_EQ(info.addresses, (Addresses{"127.0.0.1", "198.51.100.7", "127.0.0.1", "192.0.2.10"}));
    EXPECT_TRUE(capture.lines().empty());
    expectStartupsMatched(2);
}

TEST_F(NamedHost, FailedReverseLookupGivesTheEmptyRecord) {
    expectHostsFile("named.hosts");
    test::setReverseLookupFailing(true);
    const test::LogCapture capture;
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, "");
    EXPECT_TRUE(info.addresses.empty());
    expectOneFailureLine(capture, "Failed to get hostname for ip");
    expectStartupsMatched(1);
}

using UnnamedLoopback = HostIdentity;

TEST_F(UnnamedLoopback, TakesTheAddressTextAsTheName) {
    expectHostsFile("unnamed.hosts");
    const test::LogCapture capture;
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, "127.0.0.1");
    EXPECT_EQ(info.addresses, (Addresses{"127.0.0.1", "127.0.0.1"}));
    EXPECT_TRUE(capture.lines().empty());
    expectStartupsMatched(2);

    // The hosts file was read: the answer above is not that of a resolver that knows nothing.
    addrinfo* answer = nullptr;
    ASSERT_EQ(getaddrinfo("other-host.example.test", nullptr, nullptr, &answer), 0);
    freeaddrinfo(answer);
}

using UnresolvableHost = HostIdentity;

TEST_F(UnresolvableHost, FailedForwardLookupGivesTheEmptyRecord) {
    expectHostsFile("unresolvable.hosts");
    const test::LogCapture capture;
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, "");
    EXPECT_TRUE(info.addresses.empty());
    expectOneFailureLine(capture, "Failed to get ip for hostname");
    expectStartupsMatched(2);
}

}  // namespace
}  // namespace tls1
