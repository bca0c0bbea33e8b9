// The interfaces' names and addresses, from getifaddrs.
#include <arpa/inet.h>
#include <fnmatch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>

#include "extra_names.h"
#include "ignored_interfaces.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// Frees the whole list from its head, so the entries must not be used once the owner is gone; it
// also runs when something throws during the walk.
struct InterfacesDeleter {
    void operator()(ifaddrs* interfaces) const noexcept { freeifaddrs(interfaces); }
};

// The address as host discovery writes it; empty for one of another family.
std::string addressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    // The family says which structure the generic pointer really leads to, so it is checked before
    // either cast.
    if (address->sa_family == AF_INET) {
        bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    } else if (address->sa_family == AF_INET6) {
        bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    } else {
        return {};
    }
    if (inet_ntop(address->sa_family, bytes, text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace

std::vector<std::string> ignoredAddresses(const std::vector<std::string>& values) {
    const std::vector<std::string> patterns = listedValues(values);
    if (patterns.empty()) return {};
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        throw ToolError(std::string("cannot list this host's interfaces: ") + std::strerror(errno),
                        kFailed);
    }
    const std::unique_ptr<ifaddrs, InterfacesDeleter> interfaces(raw);
    const auto ignored = [&](const ifaddrs& entry) {
        // Loopback is every host's own, and discovery names 127.0.0.1 whatever the interfaces.
        if ((entry.ifa_flags & IFF_LOOPBACK) != 0) return false;
        return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
            return fnmatch(pattern.c_str(), entry.ifa_name, 0) == 0;
        });
    };
    std::set<std::string> kept;
    std::set<std::string> left;
    for (const ifaddrs* entry = interfaces.get(); entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, and addressText reads through the
        // pointer.
        if (entry->ifa_addr == nullptr) continue;
        const std::string address = addressText(entry->ifa_addr);
        if (!address.empty()) (ignored(*entry) ? left : kept).insert(address);
    }
    std::vector<std::string> addresses;
    // set_difference needs both ranges sorted alike, which the sets give; they also fold an
    // address held by several interfaces into one.
    std::set_difference(left.begin(), left.end(), kept.begin(), kept.end(),
                        std::back_inserter(addresses));
    return addresses;
}

}  // namespace tool
}  // namespace tls1
