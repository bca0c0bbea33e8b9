/*
 * Stands in front of four name-service calls. Each one first notes the current start-up count,
 * then returns a forced failure or hands its arguments on to the next definition in the process.
 * Tests steer the failures through atomic flags and collect the counts from a list under a mutex,
 * so both may be used while lookups run on other threads.
 */
#include "resolver_interposer.h"

#include <dlfcn.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstring>
#include <mutex>

#include "host/winsock_layer.h"

namespace tls1 {
namespace test {
namespace {

std::atomic<bool> g_reverseFailing{false};
std::atomic<bool> g_hostNameFailing{false};
std::atomic<bool> g_interfacesFailing{false};
std::mutex g_mutex;
std::vector<int> g_startupCounts;

void noteStartupCount() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_startupCounts.push_back(winsock::startupCount());
}

bool inInvalidDomain(const char* name) {
    static const char kSuffix[] = ".invalid";
    const std::size_t length = name == nullptr ? 0 : std::strlen(name);
    // Leaves out the terminating zero, giving 8. "host.invalid" has 12 characters and is compared
    // from offset 4; a bare "invalid" has 7 and does not match, nor does a null name, whose length
    // counts as 0.
    const std::size_t suffix = sizeof kSuffix - 1;
    return length >= suffix && std::strcmp(name + length - suffix, kSuffix) == 0;
}

// The definition this one stands in front of: nss_wrapper's when it is preloaded, else libc's.
template <typename Function>
Function next(const char* symbol) {
    // RTLD_NEXT starts the search after the object holding this code; a default search could find
    // the interposer itself and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

void setReverseLookupFailing(bool failing) { g_reverseFailing = failing; }
void setHostNameFailing(bool failing) { g_hostNameFailing = failing; }
void setInterfacesFailing(bool failing) { g_interfacesFailing = failing; }

std::vector<int> takeStartupCountsSeen() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<int> seen;
    // The swap empties the shared list under the lock, so a count noted meanwhile falls into this
    // result or the next, never both.
    seen.swap(g_startupCounts);
    return seen;
}

}  // namespace test
}  // namespace tls1

// Defined in the test executable, so the code linked into it calls these first.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    using Getaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // Noted before the failure check, so calls that are made to fail are counted too.
    tls1::test::noteStartupCount();
    if (tls1::test::inInvalidDomain(node)) return EAI_NONAME;
    // Looked up once, by the first call that gets this far; later calls reuse the pointer.
    static const auto real = tls1::test::next<Getaddrinfo>("getaddrinfo");
    return real(node, service, hints, result);
}

extern "C" int getnameinfo(const sockaddr* address, socklen_t addressLength, char* host,
                           socklen_t hostLength, char* service, socklen_t serviceLength,
                           int flags) {
    using Getnameinfo =
        int (*)(const sockaddr*, socklen_t, char*, socklen_t, char*, socklen_t, int);
    tls1::test::noteStartupCount();
    if (tls1::test::g_reverseFailing) return EAI_FAIL;
    static const auto real = tls1::test::next<Getnameinfo>("getnameinfo");
    return real(address, addressLength, host, hostLength, service, serviceLength, flags);
}

extern "C" int gethostname(char* name, size_t length) {
    using Gethostname = int (*)(char*, size_t);
    tls1::test::noteStartupCount();
    if (tls1::test::g_hostNameFailing) {
        // This call reports its reason through errno, unlike the two lookups above, which return
        // theirs.
        errno = ENAMETOOLONG;
        return -1;
    }
    static const auto real = tls1::test::next<Gethostname>("gethostname");
    return real(name, length);
}

extern "C" int getifaddrs(ifaddrs** interfaces) {
    using Getifaddrs = int (*)(ifaddrs**);
    tls1::test::noteStartupCount();
    if (tls1::test::g_interfacesFailing) {
        errno = ENOMEM;
        return -1;
    }
    static const auto real = tls1::test::next<Getifaddrs>("getifaddrs");
    return real(interfaces);
}
