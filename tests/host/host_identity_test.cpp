// Host discovery where the machine's identity cannot be had, and the stand-in's way to the
// system resolver for every other query; the resolver answers from tests/support/hosts/named.hosts
// and gethostname() with NSS_WRAPPER_HOSTNAME.
#include <netdb.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/system_info.h"
#include "host/winsock_layer.h"
#include "log_capture.h"
#include "pair_files.h"
#include "resolver_interposer.h"
#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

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
        test::setHostNameFailing(false);
        test::setInterfacesFailing(false);
        winsock::WSACleanup();
    }

    // Every call to the name services ran inside one start-up of getSystemInfo's own, and it was
    // cleaned up.
    void expectStartupsMatched() const {
        EXPECT_EQ(winsock::startupCount(), m_startups);
        const std::vector<int> seen = test::takeStartupCountsSeen();
        EXPECT_FALSE(seen.empty());
        EXPECT_EQ(seen, std::vector<int>(seen.size(), m_startups + 1));
    }

    static void expectOneFailureLine(const test::LogCapture& capture, const std::string& what) {
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 40000);
        EXPECT_EQ(lines[0].logger, "tls");
        // The location is the handler's own, relative to the top of the project, and the line
        // names it.
        EXPECT_EQ(lines[0].file, "tls1/certificates/src/host/system_info.cpp");
        EXPECT_EQ(lines[0].message,
                  what + ", at file: " + lines[0].file + ":" + std::to_string(lines[0].line));
    }

  private:
    int m_startups = 0;
};

std::vector<std::string> answerTexts(const addrinfo* answer) {
    std::vector<std::string> texts;
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        EXPECT_EQ(::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                                NI_NUMERICHOST),
                  0);
        texts.emplace_back(text);
    }
    return texts;
}

using OtherNames = HostIdentity;

// Names and addresses other than the machine's own are the resolver's business, and its answers
// are released by the stand-in's freeaddrinfo like its own.
TEST_F(OtherNames, GoToTheSystemResolver) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* answer = nullptr;
    ASSERT_EQ(winsock::getaddrinfo("build-host.example.test", "443", &hints, &answer), 0);
    EXPECT_EQ(answerTexts(answer),
              (std::vector<std::string>{"198.51.100.7", "127.0.0.1", "2001:db8::7", "192.0.2.10"}));
    EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_port, htons(443));
    winsock::freeaddrinfo(answer);

    EXPECT_EQ(winsock::getaddrinfo("gone.invalid", "443", &hints, &answer), EAI_NONAME);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "198.51.100.7", &address.sin_addr);
    char host[NI_MAXHOST] = {};
    ASSERT_EQ(winsock::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address,
                                   host, sizeof host, nullptr, 0, NI_NUMERICSERV),
              0);
    EXPECT_STREQ(host, "build-host.example.test");
}

// The hosts file names 127.0.0.1 too; the machine's name answers for it all the same.
TEST_F(OtherNames, LoopbackIsNamedByTheMachineNotTheHostsFile) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    for (const char* loopback : {"127.0.0.1", "127.1.2.3"}) {
        inet_pton(AF_INET, loopback, &address.sin_addr);
        char host[NI_MAXHOST] = {};
        ASSERT_EQ(winsock::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address,
                                       host, sizeof host, nullptr, 0, NI_NUMERICSERV),
                  0);
        EXPECT_STREQ(host, "tls1-resolving.example.test") << loopback;
    }
}

using FailedDiscovery = HostIdentity;

struct FailureCase {
    void (*fail)(bool);
    const char* message;
};

const FailureCase kFailures[] = {
    {test::setHostNameFailing, "Failed to get hostname for ip"},
    {test::setInterfacesFailing, "Failed to get ip for hostname"},
};

TEST_F(FailedDiscovery, GivesTheEmptyRecordAndOneLine) {
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.message);
        failure.fail(true);
        const test::LogCapture capture;
        const SystemInfo info = getSystemInfo();
        failure.fail(false);
        EXPECT_EQ(info.hostName, "");
        EXPECT_TRUE(info.addresses.empty());
        expectOneFailureLine(capture, failure.message);
        expectStartupsMatched();
    }
}

// A generation that cannot tell which host it is for writes nothing, and the pair that stands
// there stays as it was.
TEST_F(FailedDiscovery, FailsTheGenerationAndKeepsTheOldPair) {
    const test::TemporaryDirectory directory;
    test::writeFile(directory / "host.crt", "old certificate\n");
    test::writeFile(directory / "host.key", "old key\n");
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.message);
        failure.fail(true);
        const test::LogCapture capture;
        EXPECT_EQ(ICertificate::generate("host", directory.path()).get(), nullptr);
        failure.fail(false);
        expectOneFailureLine(capture, failure.message);
        EXPECT_EQ(test::readFile(directory / "host.crt"), "old certificate\n");
        EXPECT_EQ(test::readFile(directory / "host.key"), "old key\n");
        EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
    }
}

}  // namespace
}  // namespace tls1
