// Winsock's answers for the machine's own identity, on POSIX systems.
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/address_answer_posix.h"
#include "host/winsock_layer.h"

namespace tls1 {
namespace winsock {
namespace {

// The machine's name as gethostname() gives it; false when it cannot.
bool machineName(std::string& name) {
    // The buffer is one byte longer than gethostname() is told and starts zeroed, so a name cut
    // short without a terminator still ends in a zero when it is assigned.
    char buffer[NI_MAXHOST + 1];
    std::memset(buffer, 0, sizeof buffer);
    if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
    name.assign(buffer);
    return true;
}

// Changes A to Z alone and passes every other byte through, which keeps the comparison independent
// of the locale that tolower() would follow.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Host names compare in ASCII without regard to case, whatever the locale.
bool sameHostName(const char* a, const std::string& b) {
    if (std::strlen(a) != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

bool isLoopback(const sockaddr* address, socklen_t length) {
    if (address == nullptr || address->sa_family != AF_INET || length < sizeof(sockaddr_in)) {
        return false;
    }
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(ipv4->sin_addr.s_addr) >> 24) == 127;
}

struct AnswerDeleter {
    // The global function, since these lists come from the system resolver; this namespace's own
    // freeaddrinfo hands its argument to releaseAnswer instead.
    void operator()(addrinfo* answer) const noexcept { ::freeaddrinfo(answer); }
};
using SystemAnswer = std::unique_ptr<addrinfo, AnswerDeleter>;

struct InterfacesDeleter {
    void operator()(ifaddrs* interfaces) const noexcept { freeifaddrs(interfaces); }
};

// The service's port in network order, as the system resolver reads the service; 0 without one.
int servicePort(const char* service, const addrinfo& hints, in_port_t& port) {
    // The port is 0 on every path that does not resolve a service, errors included.
    port = 0;
    if (service == nullptr) return 0;
    addrinfo portHints;
    std::memset(&portHints, 0, sizeof portHints);
    // Asking for IPv4 alone guarantees that the first entry holds a sockaddr_in, which the cast
    // below relies on.
    portHints.ai_family = AF_INET;
    portHints.ai_socktype = hints.ai_socktype;
    portHints.ai_protocol = hints.ai_protocol;
    // Only AI_NUMERICSERV matters to the service. AI_CANONNAME, for one, is an error when there is
    // no node name.
    portHints.ai_flags = hints.ai_flags & AI_NUMERICSERV;
    addrinfo* raw = nullptr;
    const int result = ::getaddrinfo(nullptr, service, &portHints, &raw);
    if (result != 0) return result;
    const SystemAnswer answer(raw);
    port = reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_port;
    return 0;
}

// Interface lists also carry link-layer entries, which the first test drops. Zeroed hints mean
// AF_UNSPEC and so accept both IP families.
bool familyWanted(int family, const addrinfo& hints) {
    if (family != AF_INET && family != AF_INET6) return false;
    return hints.ai_family == AF_UNSPEC || hints.ai_family == family;
}

void appendAddress(AddressAnswer& answer, const sockaddr* address, const addrinfo& hints,
                   in_port_t port, const char* canonicalName) {
    // Works on a copy because the port has to be written into an address that the caller passes as
    // const. Callers filter with familyWanted() first, so anything that is not AF_INET here is
    // AF_INET6.
    sockaddr_storage copy;
    std::memset(&copy, 0, sizeof copy);
    socklen_t length = 0;
    if (address->sa_family == AF_INET) {
        length = sizeof(sockaddr_in);
        std::memcpy(&copy, address, length);
        reinterpret_cast<sockaddr_in*>(&copy)->sin_port = port;
    } else {
        length = sizeof(sockaddr_in6);
        std::memcpy(&copy, address, length);
        reinterpret_cast<sockaddr_in6*>(&copy)->sin6_port = port;
    }
    // The canonical name goes on the first entry only, while the answer is still empty.
    answer.append(reinterpret_cast<const sockaddr*>(&copy), length, hints.ai_socktype,
                  hints.ai_protocol, answer.empty() ? canonicalName : nullptr);
}

// The machine's own addresses: those of every interface that is up and not a loopback, else the
// loopback addresses.
int ownAddresses(const std::string& name, const char* service, const addrinfo& hints,
                 addrinfo** result) {
    in_port_t port = 0;
    // Resolved before the interfaces are listed, so an unknown service fails with the resolver's
    // own code.
    const int portResult = servicePort(service, hints, port);
    if (portResult != 0) return portResult;
    const char* canonicalName = (hints.ai_flags & AI_CANONNAME) != 0 ? name.c_str() : nullptr;

    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return EAI_FAIL;
    const std::unique_ptr<ifaddrs, InterfacesDeleter> interfaces(raw);

    AddressAnswer answer;
    for (const ifaddrs* entry = interfaces.get(); entry != nullptr; entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before its family is
        // read.
        if (entry->ifa_addr == nullptr || !familyWanted(entry->ifa_addr->sa_family, hints)) {
            continue;
        }
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        appendAddress(answer, entry->ifa_addr, hints, port, canonicalName);
    }
    if (answer.empty()) {
        sockaddr_in ipv4;
        std::memset(&ipv4, 0, sizeof ipv4);
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 ipv6;
        std::memset(&ipv6, 0, sizeof ipv6);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_addr = in6addr_loopback;
        for (const sockaddr* loopback :
             {reinterpret_cast<const sockaddr*>(&ipv4), reinterpret_cast<const sockaddr*>(&ipv6)}) {
            if (familyWanted(loopback->sa_family, hints)) {
                appendAddress(answer, loopback, hints, port, canonicalName);
            }
        }
    }
    // The fallback serves both IP families, so the answer is empty only when the hints ask for
    // some other family.
    if (answer.empty()) return EAI_FAMILY;
    *result = answer.release();
    return 0;
}

}  // namespace

int getnameinfo(const sockaddr* address, socklen_t addressLength, char* host, socklen_t hostLength,
                char* service, socklen_t serviceLength, int flags) {
    // Only a wanted, non-numeric host name for an IPv4 loopback address is answered here; every
    // other request goes to the system unchanged.
    const bool ownName = isLoopback(address, addressLength) && host != nullptr && hostLength > 0 &&
                         (flags & NI_NUMERICHOST) == 0;
    if (!ownName) {
        return ::getnameinfo(address, addressLength, host, hostLength, service, serviceLength,
                             flags);
    }
    std::string name;
    if (!machineName(name)) return EAI_FAIL;
    // Without a dot, find() gives npos and substr() keeps the whole name; "web.example" becomes
    // "web".
    if ((flags & NI_NOFQDN) != 0) name = name.substr(0, name.find('.'));
    // The terminator needs room too: "web" fits a buffer of 4 but not one of 3.
    if (name.size() >= hostLength) return EAI_OVERFLOW;
    if (service != nullptr && serviceLength > 0) {
        // The system fills in the service alone, with no host buffer. The host is copied after
        // this succeeds, so a failed service lookup leaves it untouched.
        const int result = ::getnameinfo(address, addressLength, nullptr, 0, service, serviceLength,
                                         flags | NI_NUMERICHOST);
        if (result != 0) return result;
    }
    std::memcpy(host, name.c_str(), name.size() + 1);
    return 0;
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (result == nullptr) return EAI_FAIL;
    *result = nullptr;
    // Absent hints act as all zeros: any family, any socket type, no flags.
    addrinfo noHints;
    std::memset(&noHints, 0, sizeof noHints);
    const addrinfo& given = hints == nullptr ? noHints : *hints;

    std::string name;
    // A null node never means the machine's own name here; it goes to the system resolver below.
    if (node != nullptr && machineName(name) && sameHostName(node, name)) {
        return ownAddresses(name, service, given, result);
    }
    addrinfo* raw = nullptr;
    const int answered = ::getaddrinfo(node, service, hints, &raw);
    if (answered != 0) return answered;
    const SystemAnswer system(raw);
    AddressAnswer copy;
    // The system's list is copied so that both paths return an AddressAnswer's list, which the
    // caller can give to this namespace's freeaddrinfo whichever path produced it.
    copy.appendAll(system.get());
    *result = copy.release();
    return 0;
}

void freeaddrinfo(addrinfo* answer) { releaseAnswer(answer); }

}  // namespace winsock
}  // namespace tls1
