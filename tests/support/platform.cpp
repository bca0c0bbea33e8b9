#include "platform.h"

#include "winsock_layer.h"

namespace tls1 {
namespace test {

#if defined(_WIN32)
int winsockStartupCount() {
    int count = 0;
    while (WSACleanup() == 0) ++count;
    for (int restarted = 0; restarted < count; ++restarted) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    return count;
}
#else
int winsockStartupCount() { return winsock::startupCount(); }
#endif

}  // namespace test
}  // namespace tls1
