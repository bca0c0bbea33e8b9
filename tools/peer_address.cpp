/*
 * Splits the text a user gives for a server into host and port, and rejects what cannot be either.
 * parsePeerAddress picks one of three forms by a leading bracket and the number of colons, then
 * puts the host through shared checks that also set isIpAddress. PeerAddress::text joins the parts
 * again, restoring the brackets.
 */
#include "peer_address.h"

#include <algorithm>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "openssl_handles.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

bool isAddress(const std::string& host) {
    const Asn1StringHandle address(a2i_IPADDRESS(host.c_str()));
    ERR_clear_error();  // a name is no address: nothing for a later reader of the queue
    return address != nullptr;
}

// Letters, digits, '-', '.' and '_' (some hosts' names have it): no byte that a resolver or a
// message could take for something else.
bool isNameText(const std::string& host) {
    // True for an empty string too, so the caller rejects an empty host first.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_';
    });
}

// Returns the port without leading zeros: "0443" becomes "443", while "00000" is refused as 0. The
// limit of five digits is tested first and keeps std::stoi from overflowing.
std::string checkedPort(const std::string& port, const std::string& given) {
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        throw ToolError(
            "bad server " + quoted(given) + ": the port must be a number from 1 to 65535",
            kUsageError);
    }
    return std::to_string(std::stoi(port));
}

}  // namespace

std::string PeerAddress::text() const {
    // A colon in the host is enough to tell IPv6, as parsePeerAddress lets none through in a name.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

PeerAddress parsePeerAddress(const std::string& text) {
    PeerAddress address;
    address.port = "443";
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            throw ToolError("bad server " + quoted(text) + ": '[' without ']'", kUsageError);
        }
        // For "[::1]:8443" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and the rest is ":8443".
        address.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                throw ToolError(
                    "bad server " + quoted(text) + ": ':PORT' or nothing may follow ']'",
                    kUsageError);
            }
            address.port = checkedPort(rest.substr(1), text);
        }
        if (address.host.find(':') == std::string::npos || !isAddress(address.host)) {
            throw ToolError("bad server " + quoted(text) + ": brackets hold an IPv6 address",
                            kUsageError);
        }
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // An IPv6 address without a port.
        address.host = text;
    } else {
        // Without a colon, substr takes the whole text and the port stays 443; "web:" is refused
        // for its empty port.
        const std::size_t colon = text.find(':');
        address.host = text.substr(0, colon);
        if (colon != std::string::npos) address.port = checkedPort(text.substr(colon + 1), text);
    }
    if (address.host.empty()) {
        throw ToolError("bad server " + quoted(text) + ": no host name or address", kUsageError);
    }
    // Text with several colons that is no address, such as "a:b:c", fails here, as isNameText
    // allows no colon.
    address.isIpAddress = isAddress(address.host);
    if (!address.isIpAddress && !isNameText(address.host)) {
        throw ToolError("bad server " + quoted(text) + ": not a host name or an IP address",
                        kUsageError);
    }
    return address;
}

}  // namespace tool
}  // namespace tls1
