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

// Skips the current test when it runs under Wine, for a fault of Wine's own (real Windows runs it).
#define TLS1_SKIP_UNDER_WINE(reason)                                             \
    do {                                                                         \
        if (::tls1::test::runsUnderWine()) GTEST_SKIP() << "Wine: " << (reason); \
    } while (false)

namespace tls1 {
namespace test {

// True on the Windows build running under Wine; false on Windows itself and on Linux.
bool runsUnderWine();

}  // namespace test
}  // namespace tls1
