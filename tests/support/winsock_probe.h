// Winsock start-ups of this process not yet matched by a clean-up. On Windows, Winsock keeps the
// count and the probe reads it by cleaning up until Winsock refuses, then starting up as often
// again (link ws2_32); elsewhere the library's own layer keeps it (link certificates_internal).
#pragma once

#include "host/winsock_layer.h"

namespace tls1 {
namespace test {

inline int winsockStartupCount() {
#if defined(_WIN32)
    int count = 0;
    while (WSACleanup() == 0) ++count;
    for (int restarted = 0; restarted < count; ++restarted) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    return count;
#else
    return winsock::startupCount();
#endif
}

}  // namespace test
}  // namespace tls1
