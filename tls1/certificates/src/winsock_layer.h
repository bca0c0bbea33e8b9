// The socket start-up and clean-up of Windows Sockets 2. On Windows these are Winsock's own; on
// other systems the name services need no start-up, and this layer only keeps Winsock's
// process-wide start-up count so every start-up can be matched by one clean-up.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace tls1 {
namespace winsock {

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

}  // namespace winsock
}  // namespace tls1
#endif
