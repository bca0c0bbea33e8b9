// The server a peer trusts, as `trust fetch` and `trust refresh` take it: HOST[:PORT], where HOST
// is a DNS name, an IPv4 address or an IPv6 address (in brackets when a port follows).
#pragma once

#include <string>

namespace tls1 {
namespace tool {

struct PeerAddress {
    std::string host;  // as given, without brackets: "web.example", "192.0.2.7", "::1"
    std::string port;  // digits, 1 to 65535; "443" when none was given
    bool isIpAddress = false;

    // "web.example:443", "[::1]:8443": as messages show it and as OpenSSL's connect BIO takes it.
    std::string text() const;
};

// Throws a usage ToolError saying what is wrong: an empty host, an unclosed bracket, a port that
// is not a number from 1 to 65535, or a host with bytes no DNS name or address holds.
PeerAddress parsePeerAddress(const std::string& text);

}  // namespace tool
}  // namespace tls1
