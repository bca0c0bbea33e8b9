// A subjectAltName entry that a caller asks for beside the host's own (the tool's --also).
#pragma once

#include <string>

namespace tls1 {
namespace internal {

struct AltName {
    enum class Kind { Dns, Ip };
    Kind kind;
    // Dns: the name's bytes, stored as the entry's IA5String as they stand, never read as
    // OpenSSL configuration text. Ip: an IPv4 ("192.0.2.1") or IPv6 ("2001:db8::1") address in
    // text form; the certificate holds its 4 or 16 octets.
    std::string value;
};

}  // namespace internal
}  // namespace tls1
