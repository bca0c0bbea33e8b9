// Answer chains of getaddrinfo made by the POSIX Winsock stand-in. Every answer it hands out is
// one of these, the system resolver's copied in, so one freeaddrinfo releases them all.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

namespace tls1 {
namespace winsock {

class AddressAnswer {
  public:
    // Appends an entry with a copy of the address (at most a sockaddr_storage) and, when given,
    // of the canonical name.
    void append(const sockaddr* address, socklen_t addressLength, int socketType, int protocol,
                const char* canonicalName);

    // Copies every entry of a chain, in its order.
    void appendAll(const addrinfo* chain);

    bool empty() const { return m_entries.empty(); }

    // Links the entries and hands the chain over; release it with releaseAnswer. Null when
    // there is no entry.
    addrinfo* release();

  private:
    // The addrinfo comes first, so an entry is found again from the pointer handed out.
    struct Entry {
        addrinfo info;
        sockaddr_storage address;
        char canonicalName[NI_MAXHOST];  // longer than any DNS name
    };
    std::vector<std::unique_ptr<Entry>> m_entries;

    friend void releaseAnswer(addrinfo* chain) noexcept;
};

// Releases a chain that AddressAnswer::release handed out.
void releaseAnswer(addrinfo* chain) noexcept;

}  // namespace winsock
}  // namespace tls1
