#include "host/system_info.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include <log4cplus/logger.h>

#include "common/load_order.h"
#include "common/tls_log.h"
#include "host/winsock_layer.h"

#if !defined(_WIN32)
using tls1::winsock::MAKEWORD;
using tls1::winsock::WSACleanup;
using tls1::winsock::WSADATA;
using tls1::winsock::WSAStartup;
#endif

namespace tls1 {
namespace {

// This unit's handle of the component log, made while the library loads, after the certificate
// unit's handle and the tracing handles (see load_order.h).
// NOLINTNEXTLINE(cert-err58-cpp): a failure to set up logging while loading ends the load.
TLS1_MADE_SECOND const log4cplus::Logger g_logger = setUpComponentLogger();

constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr const char* kService = "443";

// Matches one successful start-up with one clean-up on every way out of the scope.
class WinsockSession {
  public:
    WinsockSession() {
        WSADATA data;
        std::memset(&data, 0, sizeof data);
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("WSA initialization failed");
        }
    }
    ~WinsockSession() { WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

std::string getHostName(const std::string& ip) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);

    char host[NI_MAXHOST];
    std::memset(host, 0, sizeof host);
    if (winsock::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host,
                             sizeof host, nullptr, 0, NI_NUMERICSERV) != 0) {
        throw std::runtime_error("Failed to get hostname for ip");
    }
    return std::string(host);
}

// Releases the answer chain of getaddrinfo on every way out.
struct AddrinfoDeleter {
    void operator()(addrinfo* answer) const noexcept { winsock::freeaddrinfo(answer); }
};

std::list<std::string> getIpAddresses(const std::string& hostName, const std::string& service) {
    std::list<std::string> result{kLoopbackAddress};

    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;

    addrinfo* raw = nullptr;
    if (winsock::getaddrinfo(hostName.c_str(), service.c_str(), &hints, &raw) != 0) {
        throw std::runtime_error("Failed to get ip for hostname");
    }
    const std::unique_ptr<addrinfo, AddrinfoDeleter> answer(raw);

    for (const addrinfo* entry = answer.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        char text[INET6_ADDRSTRLEN];
        // A failed conversion gives no text to read; the entry is passed over.
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) continue;
        result.emplace_back(text);
    }
    return result;
}

}  // namespace

SystemInfo getSystemInfo() {
    try {
        const WinsockSession session;
        std::string hostName = getHostName(kLoopbackAddress);
        std::list<std::string> addresses = getIpAddresses(hostName, kService);
        return SystemInfo{std::move(hostName), std::move(addresses)};
    } catch (const std::runtime_error& error) {
        // The session has been cleaned up by now; nothing else needs releasing.
        TLS1_LOG_FAILURE(g_logger, error);
        return SystemInfo{};
    }
}

}  // namespace tls1
