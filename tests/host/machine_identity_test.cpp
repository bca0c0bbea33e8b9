// The machine's own identity, each suite as a machine of its own: host_namespace.sh gives it its
// host name (TLS1_TEST_HOST_NAME) and, for MachineWithLan, a LAN interface with 192.0.2.10/24,
// 198.51.100.7/24 and 2001:db8::7/64, and an interface that is down holding 203.0.113.9/24 and
// 2001:db8:9::9/64, which the machine is not reached at (see CMakeLists.txt).
#include <netdb.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/system_info.h"
#include "host/winsock_layer.h"
#include "log_capture.h"
#include "shell_command.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

using Addresses = std::list<std::string>;

std::string machineName() {
    const char* name = std::getenv("TLS1_TEST_HOST_NAME");
    return name == nullptr ? std::string() : std::string(name);
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

struct Entry {
    std::string address;
    int socketType;
    int protocol;
    int port;
    bool operator==(const Entry& other) const {
        return address == other.address && socketType == other.socketType &&
               protocol == other.protocol && port == other.port;
    }
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.address << " type " << entry.socketType << " protocol " << entry.protocol
         << " port " << entry.port;
}

// The stand-in's answer for the name, as address texts with their fields.
std::vector<Entry> forwardLookup(const std::string& name, int family, int socketType, int protocol,
                                 const char* service) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    hints.ai_protocol = protocol;
    addrinfo* answer = nullptr;
    const int result = winsock::getaddrinfo(name.c_str(), service, &hints, &answer);
    EXPECT_EQ(result, 0) << gai_strerror(result);
    std::vector<Entry> entries;
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        char port[NI_MAXSERV] = {};
        EXPECT_EQ(getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, port,
                              sizeof port, NI_NUMERICHOST | NI_NUMERICSERV),
                  0);
        entries.push_back({text, entry->ai_socktype, entry->ai_protocol, std::atoi(port)});
    }
    winsock::freeaddrinfo(answer);
    return entries;
}

class MachineIdentity : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(machineName().empty()) << "run under ctest"; }
};

using MachineWithLan = MachineIdentity;

// The interface that is down is not named.
TEST_F(MachineWithLan, DiscoveryNamesTheMachineAndItsLanAddresses) {
    const test::LogCapture capture;
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, machineName());
    EXPECT_EQ(info.addresses, (Addresses{"127.0.0.1", "192.0.2.10", "198.51.100.7"}));
    EXPECT_TRUE(capture.lines().empty());
}

// One entry per address of the interfaces that are up, IPv6 too, with the hints' type and
// protocol and the service's port; the name's case does not matter.
TEST_F(MachineWithLan, ForwardLookupListsTheInterfaceAddresses) {
    const int tcp = IPPROTO_TCP;
    EXPECT_EQ(forwardLookup(upperCase(machineName()), AF_UNSPEC, SOCK_STREAM, tcp, "443"),
              (std::vector<Entry>{{"192.0.2.10", SOCK_STREAM, tcp, 443},
                                  {"198.51.100.7", SOCK_STREAM, tcp, 443},
                                  {"2001:db8::7", SOCK_STREAM, tcp, 443}}));
    EXPECT_EQ(forwardLookup(machineName(), AF_INET6, SOCK_DGRAM, IPPROTO_UDP, "https"),
              (std::vector<Entry>{{"2001:db8::7", SOCK_DGRAM, IPPROTO_UDP, 443}}));
    // A name that only begins like the machine's is someone else's.
    addrinfo* answer = nullptr;
    EXPECT_NE(winsock::getaddrinfo((machineName() + "x").c_str(), "443", nullptr, &answer), 0);
}

// What a peer on the LAN checks: the machine's name, and the addresses it is reached at.
TEST_F(MachineWithLan, GeneratedCertificateNamesTheMachine) {
    const test::TemporaryDirectory directory;
    ASSERT_NE(ICertificate::generate("host", directory.path()).get(), nullptr);
    const test::CommandResult shown =
        test::runOpenssl("x509 -noout -subject -issuer -ext subjectAltName -in " +
                         test::quoted(directory / "host.crt"));
    ASSERT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "subject=CN = " + machineName() + "\nissuer=CN = " + machineName() +
                                "\nX509v3 Subject Alternative Name: \n    DNS:" + machineName() +
                                ", IP Address:127.0.0.1, IP Address:192.0.2.10, IP "
                                "Address:198.51.100.7\n");
}

using LoopbackOnlyMachine = MachineIdentity;

// No interface but the loopback: its addresses stand for the machine's.
TEST_F(LoopbackOnlyMachine, ListsTheLoopbackAddress) {
    const SystemInfo info = getSystemInfo();
    EXPECT_EQ(info.hostName, machineName());
    EXPECT_EQ(info.addresses, (Addresses{"127.0.0.1", "127.0.0.1"}));
    const int tcp = IPPROTO_TCP;
    EXPECT_EQ(
        forwardLookup(machineName(), AF_UNSPEC, SOCK_STREAM, tcp, "443"),
        (std::vector<Entry>{{"127.0.0.1", SOCK_STREAM, tcp, 443}, {"::1", SOCK_STREAM, tcp, 443}}));
}

}  // namespace
}  // namespace tls1
