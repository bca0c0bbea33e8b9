#include "extra_names.h"

#include <cstddef>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "openssl_handles.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

constexpr std::size_t kLongestName = 253;  // as DNS carries it, without the final dot
constexpr std::size_t kLongestLabel = 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Four decimal numbers of 0 to 255, without signs, spaces or leading zeros (which some readers
// take as octal).
bool isIpv4(const std::string& text) {
    const std::vector<std::string> parts = split(text, '.');
    if (parts.size() != 4) return false;
    for (const std::string& part : parts) {
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        for (const char c : part) {
            if (!isDigit(c)) return false;
        }
        if (std::stoi(part) > 255) return false;
    }
    return true;
}

// The text form of RFC 4291: hex groups and "::", an IPv4 address as the last 32 bits. No zone
// ("%eth0"), which names an interface of this host, not an address a peer can check.
bool isIpv6(const std::string& text) {
    const std::size_t tail = text.find('.');
    std::string groups = text;
    if (tail != std::string::npos) {
        const std::size_t start = text.rfind(':');
        if (start == std::string::npos || start > tail || !isIpv4(text.substr(start + 1))) {
            return false;
        }
        groups = text.substr(0, start + 1) + "0:0";  // the same shape, for OpenSSL's parser
    }
    for (const char c : groups) {
        if (!isHexDigit(c) && c != ':') return false;
    }
    // OpenSSL's parser checks the shape: the number of groups, one "::" at most, 4 digits each.
    const Asn1StringHandle octets(a2i_IPADDRESS(groups.c_str()));
    ERR_clear_error();
    return octets && ASN1_STRING_length(octets.get()) == 16;
}

// Why TEXT is no DNS name a certificate may hold (letters, digits and hyphens in labels of 1 to
// 63, 253 in all, a label neither beginning nor ending with a hyphen, "*" alone as the first
// label of a wildcard); empty when it is one.
std::string dnsNameFault(const std::string& text) {
    if (text.size() > kLongestName) return "it is longer than 253 characters";
    const std::vector<std::string> labels = split(text, '.');
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        if (label.empty()) {
            return i + 1 == labels.size() ? "it ends with a dot" : "a label is empty";
        }
        if (label == "*") {
            if (i != 0) return "a wildcard '*' can only be the whole first label";
            if (labels.size() < 3) return "a wildcard needs two labels after it";
            continue;
        }
        if (label.size() > kLongestLabel) return "a label is longer than 63 characters";
        if (label.front() == '-' || label.back() == '-') {
            return "a label begins or ends with a hyphen";
        }
        for (const char c : label) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return "a name beyond ASCII is given in its xn-- form";
            }
            if (!isLetter(c) && !isDigit(c) && c != '-') {
                return quoted(std::string(1, c)) + " is not a letter, digit or hyphen";
            }
        }
    }
    return {};
}

internal::AltName entryFor(const std::string& name) {
    const auto refuse = [&](const std::string& why) {
        return ToolError("--also " + quoted(name) + " " + why, kUsageError);
    };
    if (name.find(':') != std::string::npos) {
        if (!isIpv6(name)) throw refuse("is not an IPv6 address");
        return {internal::AltName::Kind::Ip, name};
    }
    bool numeric = true;
    for (const char c : name) numeric = numeric && (isDigit(c) || c == '.');
    if (numeric) {
        if (!isIpv4(name)) throw refuse("is not an IPv4 address");
        return {internal::AltName::Kind::Ip, name};
    }
    const std::string fault = dnsNameFault(name);
    if (!fault.empty()) throw refuse("is not a DNS name: " + fault);
    return {internal::AltName::Kind::Dns, name};
}

}  // namespace

void declareExtraNames(CLI::App& command, std::vector<std::string>& values) {
    command
        .add_option("--also", values,
                    "Also name NAME in the certificate, after this host's own names: a DNS name "
                    "(localhost, *.example.com), an IPv4 or an IPv6 address; repeat it for more. "
                    "ensure renews a pair that does not name them all")
        ->type_name("NAME")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::vector<std::string> listedValues(const std::vector<std::string>& values) {
    std::vector<std::string> words;
    for (const std::string& value : values) {
        std::string word;
        for (std::size_t i = 0; i <= value.size(); ++i) {
            const char c = i < value.size() ? value[i] : ',';
            if (c == ',' || c == ' ' || c == '\t' || c == '\n') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
    }
    return words;
}

std::vector<internal::AltName> extraNames(const std::vector<std::string>& values) {
    std::vector<internal::AltName> entries;
    for (const std::string& name : listedValues(values)) entries.push_back(entryFor(name));
    return entries;
}

}  // namespace tool
}  // namespace tls1
