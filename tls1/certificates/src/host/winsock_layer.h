// The parts of Windows Sockets 2 that host discovery calls. On Windows these are Winsock's own.
// On other systems the name services need no start-up, so this layer only keeps Winsock's
// process-wide start-up count, and its name lookups answer for the machine's own identity as
// Winsock does, where the system resolver would answer "localhost" and 127.0.0.1.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tls1 {
namespace winsock {

using ::freeaddrinfo;
using ::getaddrinfo;
using ::getnameinfo;

}  // namespace winsock
}  // namespace tls1
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace tls1 {
namespace winsock {

// NOLINTBEGIN(readability-identifier-naming): Winsock's own names, which host discovery calls
// unchanged on both systems.
struct WSADATA {
    std::uint16_t wVersion;
    std::uint16_t wHighVersion;
};

constexpr std::uint16_t MAKEWORD(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

// 0 on success (and the count goes up); WSAVERNOTSUPPORTED for a version other than 2.x.
int WSAStartup(std::uint16_t requestedVersion, WSADATA* data);

// 0 after a matching start-up (the count goes down); WSANOTINITIALISED without one.
int WSACleanup();

// Start-ups not yet matched by a clean-up, in this process.
int startupCount();

constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
// NOLINTEND(readability-identifier-naming)

// The reverse lookup of a loopback address (127.0.0.0/8) gives the machine's name as
// gethostname() reports it (EAI_FAIL when it cannot). NI_NUMERICHOST asks the system instead.
// Every other address goes to the system resolver.
int getnameinfo(const sockaddr* address, socklen_t addressLength, char* host, socklen_t hostLength,
                char* service, socklen_t serviceLength, int flags);

// The forward lookup of exactly the machine's name (ASCII case ignored) gives one entry per
// address of each interface that is up and not a loopback, in the order getifaddrs() lists them,
// or the loopback addresses where there is none; each entry has the hints' socket type and
// protocol and the service's port. EAI_FAIL when the interfaces cannot be listed. Every other
// query goes to the system resolver.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);

// Releases an answer of this getaddrinfo, whichever kind it is.
void freeaddrinfo(addrinfo* answer);

}  // namespace winsock
}  // namespace tls1
#endif
