// Winsock's start-up count, kept by the POSIX stand-in.
#include "host/winsock_layer.h"

#include <atomic>

namespace tls1 {
namespace winsock {
namespace {

// Winsock counts start-ups per process; so does this layer.
std::atomic<int> g_startups{0};

}  // namespace

int WSAStartup(std::uint16_t requestedVersion, WSADATA* data) {
    if ((requestedVersion & 0xff) != 2) return WSAVERNOTSUPPORTED;
    if (data != nullptr) {
        data->wVersion = MAKEWORD(2, 2);
        data->wHighVersion = MAKEWORD(2, 2);
    }
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int current = g_startups.load();
    while (current > 0) {
        if (g_startups.compare_exchange_weak(current, current - 1)) return 0;
    }
    return WSANOTINITIALISED;
}

int startupCount() { return g_startups.load(); }

}  // namespace winsock
}  // namespace tls1
