/*
 * Builds addrinfo chains in which each node is the first member of a heap Entry that also holds
 * its address and name. Entries gather in a vector through append, are linked only in release, and
 * from then on belong to the receiver until releaseAnswer casts each node back to its Entry. An
 * answer that was not released frees its entries itself.
 */
#include "host/address_answer_posix.h"

#include <cstring>
#include <type_traits>

namespace tls1 {
namespace winsock {

void AddressAnswer::append(const sockaddr* address, socklen_t addressLength, int socketType,
                           int protocol, const char* canonicalName) {
    static_assert(std::is_standard_layout<Entry>::value,
                  "an entry must be reachable from its first member");
    // make_unique zeroes the entry, so ai_next is null at the chain's end and a name cut to
    // NI_MAXHOST - 1 bytes keeps its terminator.
    auto entry = std::make_unique<Entry>();
    const socklen_t length =
        addressLength < sizeof entry->address ? addressLength : sizeof entry->address;
    std::memcpy(&entry->address, address, length);
    entry->info.ai_family = address->sa_family;
    entry->info.ai_socktype = socketType;
    entry->info.ai_protocol = protocol;
    entry->info.ai_addrlen = length;
    entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->address);
    if (canonicalName != nullptr) {
        std::strncpy(entry->canonicalName, canonicalName, sizeof entry->canonicalName - 1);
        entry->info.ai_canonname = entry->canonicalName;
    }
    m_entries.push_back(std::move(entry));
}

void AddressAnswer::appendAll(const addrinfo* chain) {
    for (const addrinfo* entry = chain; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr) continue;
        append(entry->ai_addr, entry->ai_addrlen, entry->ai_socktype, entry->ai_protocol,
               entry->ai_canonname);
        m_entries.back()->info.ai_flags = entry->ai_flags;
    }
}

addrinfo* AddressAnswer::release() {
    // Adding to `i` avoids `size() - 1`, which would wrap around for an empty vector.
    for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
        m_entries[i]->info.ai_next = &m_entries[i + 1]->info;
    }
    addrinfo* const first = m_entries.empty() ? nullptr : &m_entries.front()->info;
    // The chain owns its entries now; releaseAnswer() frees them.
    for (auto& entry : m_entries) static_cast<void>(entry.release());
    m_entries.clear();
    return first;
}

void releaseAnswer(addrinfo* chain) noexcept {
    while (chain != nullptr) {
        // Read first, because `entry` frees the node at the end of this pass.
        addrinfo* const next = chain->ai_next;
        const std::unique_ptr<AddressAnswer::Entry> entry(
            reinterpret_cast<AddressAnswer::Entry*>(chain));
        chain = next;
    }
}

}  // namespace winsock
}  // namespace tls1
