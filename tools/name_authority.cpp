/*
 * Works out which names beyond its own a CA certificate's key could vouch for, and refuses an
 * installation on that ground. authorityBeyondOwnNames collects the subject alternative names,
 * starts with every DNS name and address open, and lets the name constraints narrow this:
 * permitted subtrees first, then excluded ones that shut out a whole kind. What stays open becomes
 * a text, empty when nothing does. requireOwnNamesOnly throws when its why is not empty, unless
 * anyName is set.
 */
#include "name_authority.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include <openssl/x509v3.h>

#include "openssl_handles.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// Octets of one address. An address constraint holds an address and then a mask of the same
// length, so it is twice as long: 8 or 32 octets.
constexpr std::size_t kIpv4Length = 4;
constexpr std::size_t kIpv6Length = 16;

std::string bytesOf(const ASN1_STRING* text) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
}

// DNS names compare without regard to case; a wildcard is covered by its domain.
std::string dnsKey(std::string name) {
    // "*.Shop.example" and "shop.example" both become "shop.example".
    if (name.rfind("*.", 0) == 0) name.erase(0, 2);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

struct OwnNames {
    std::set<std::string> dns;
    std::set<std::string> addresses;  // the 4 or 16 octets
};

// Reads only the subject alternative names, not the subject's common name. Without a readable
// extension both sets stay empty, and any name a constraint permits then counts as beyond the
// certificate's own.
OwnNames ownNames(X509* certificate) {
    OwnNames own;
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* const name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS) own.dns.insert(dnsKey(bytesOf(name->d.dNSName)));
        if (name->type == GEN_IPADD) own.addresses.insert(bytesOf(name->d.iPAddress));
    }
    return own;
}

bool isWholeMask(const std::string& mask) {
    return std::all_of(mask.begin(), mask.end(), [](char c) { return c == '\xff'; });
}

bool isEmptyMask(const std::string& mask) {
    return std::all_of(mask.begin(), mask.end(), [](char c) { return c == '\0'; });
}

}  // namespace

// X509_check_ca gives different nonzero codes for different kinds of CA (1 for CA:TRUE, 3 for a
// self-signed v1 certificate), hence the test against 0 rather than for 1.
bool isAuthority(X509* certificate) { return X509_check_ca(certificate) != 0; }

std::string authorityBeyondOwnNames(X509* certificate) {
    if (!isAuthority(certificate)) return {};
    const OwnNames own = ownNames(certificate);
    const NameConstraintsHandle constraints(static_cast<NAME_CONSTRAINTS*>(
        X509_get_ext_d2i(certificate, NID_name_constraints, nullptr, nullptr)));
    // Constraints on a kind of name bind only names of that kind: a kind no subtree names is
    // free.
    bool anyDns = true;
    bool anyIpv4 = true;
    bool anyIpv6 = true;
    bool otherDns = false;
    bool otherAddresses = false;
    std::vector<std::string> wider;
    const STACK_OF(GENERAL_SUBTREE)* const permitted =
        constraints ? constraints->permittedSubtrees : nullptr;
    for (int i = 0; permitted && i < sk_GENERAL_SUBTREE_num(permitted); ++i) {
        const GENERAL_NAME* const base = sk_GENERAL_SUBTREE_value(permitted, i)->base;
        if (base->type == GEN_DNS) {
            anyDns = false;
            const std::string name = dnsKey(bytesOf(base->d.dNSName));
            if (own.dns.count(name) == 0) {
                wider.push_back(name.empty() ? "any DNS name" : "DNS names under " + name);
                otherDns = true;
            }
        } else if (base->type == GEN_IPADD) {
            // IPv4 and IPv6 addresses are one kind of name to the constraints, so permitting a
            // subtree of either closes the other as well unless it is permitted too.
            anyIpv4 = anyIpv6 = false;
            const std::string octets = bytesOf(base->d.iPAddress);
            const std::string address = octets.substr(0, octets.size() / 2);
            if (!isWholeMask(octets.substr(octets.size() / 2)) || own.addresses.count(address) == 0)
                otherAddresses = true;
        }
    }
    const STACK_OF(GENERAL_SUBTREE)* const excluded =
        constraints ? constraints->excludedSubtrees : nullptr;
    for (int i = 0; excluded && i < sk_GENERAL_SUBTREE_num(excluded); ++i) {
        const GENERAL_NAME* const base = sk_GENERAL_SUBTREE_value(excluded, i)->base;
        // An empty base matches every DNS name, so excluding it closes the whole kind; excluding
        // one domain leaves the others open and changes nothing here.
        if (base->type == GEN_DNS && ASN1_STRING_length(base->d.dNSName) == 0) anyDns = false;
        if (base->type != GEN_IPADD) continue;
        const std::string octets = bytesOf(base->d.iPAddress);
        if (!isEmptyMask(octets.substr(octets.size() / 2))) continue;
        if (octets.size() == 2 * kIpv4Length) anyIpv4 = false;
        if (octets.size() == 2 * kIpv6Length) anyIpv6 = false;
    }
    std::string text;
    const auto add = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    if (anyDns) {
        add("any DNS name");
    } else if (otherDns) {
        for (const std::string& part : wider) add(part);
    }
    if (anyIpv4 && anyIpv6) {
        add("any address");
    } else if (anyIpv4 || anyIpv6) {
        add(anyIpv4 ? "any IPv4 address" : "any IPv6 address");
    }
    if (otherAddresses) add("addresses beyond its own");
    return text;
}

void requireOwnNamesOnly(const std::string& file, bool anyName, const std::string& store,
                         const std::string& readers, const std::string& why,
                         const std::string& remedy) {
    if (why.empty() || anyName) return;
    throw ToolError("not installed in " + store + ": " + quoted(file) + " is a CA " + why +
                        ": installed there, it would let " + readers +
                        " accept a certificate its key signed for such a name (bank.example as "
                        "well as the names it holds); give --any-name to install it all the same" +
                        remedy,
                    kUsageError);
}

}  // namespace tool
}  // namespace tls1
