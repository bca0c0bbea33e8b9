// The subject's common name for a host name.
#pragma once

#include <cstddef>
#include <string>

namespace tls1 {

// The longest common name a certificate may carry (RFC 5280's ub-common-name).
constexpr std::size_t kMaxCommonNameLength = 64;

// The host name itself when it fits; else its first label (a DNS label has at most 63 bytes),
// or its first 64 bytes when it has no dot or that label is empty or too long. The
// subjectAltName keeps the whole name.
std::string commonNameOf(const std::string& hostName);

}  // namespace tls1
