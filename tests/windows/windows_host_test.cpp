// This host's identity from Winsock's own name services (no nss_wrapper on Windows: the answers
// are the system's), with the start-up count kept.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "system_info.h"
#include "winsock_probe.h"

namespace tls1 {
namespace {

TEST(WindowsHost, NameServicesGiveANameAndTheLoopbackFirst) {
    const int before = test::winsockStartupCount();
    const SystemInfo host = getSystemInfo();
    EXPECT_EQ(test::winsockStartupCount(), before);

    EXPECT_FALSE(host.hostName.empty());
    ASSERT_FALSE(host.addresses.empty());
    EXPECT_EQ(host.addresses.front(), "127.0.0.1");
}

}  // namespace
}  // namespace tls1
