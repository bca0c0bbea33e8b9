/*
 * Picks a common name of at most 64 bytes: a 70-byte name with its first dot at index 8 becomes
 * those first 8 bytes.
 */
#include "host/common_name.h"

namespace tls1 {

std::string commonNameOf(const std::string& hostName) {
    if (hostName.size() <= kMaxCommonNameLength) return hostName;
    const std::string::size_type dot = hostName.find('.');
    if (dot != std::string::npos && dot > 0 && dot <= kMaxCommonNameLength) {
        return hostName.substr(0, dot);
    }
    return hostName.substr(0, kMaxCommonNameLength);
}

}  // namespace tls1
