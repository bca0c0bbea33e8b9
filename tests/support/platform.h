// What the tests need to know of the platform they run on: the Windows build runs under Wine,
// where Linux-only tools (nss_wrapper, the openssl command, python) are not to be had.
#pragma once

#include <gtest/gtest.h>

// Skips the current test on the Windows build, saying what it needs that Windows lacks, e.g.
// TLS1_SKIP_ON_WINDOWS("nss_wrapper steers name resolution only on Linux").
#if defined(_WIN32)
#define TLS1_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define TLS1_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

namespace tls1 {
namespace test {

// Winsock start-ups of this process not yet matched by a clean-up. On Windows Winsock keeps the
// count; it is read by cleaning up until Winsock refuses, then starting up as often again.
int winsockStartupCount();

}  // namespace test
}  // namespace tls1
