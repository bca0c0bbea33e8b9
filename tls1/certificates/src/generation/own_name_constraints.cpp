/*
 * Builds a critical nameConstraints extension from the DNS names and addresses in a certificate's
 * subjectAltName: those present become permitted subtrees, and whichever of the two kinds is
 * absent is excluded. The subjectAltName must be in place before the call, and signing must follow
 * it, since a signature covers the extensions. Ownership climbs from string to general name to
 * subtree to stack, so a throw at any step frees what was built.
 */
#include "generation/own_name_constraints.h"

#include <new>
#include <string>

#include <openssl/x509v3.h>

#include "openssl_handles.h"
#include "tls1/errors/openssl_errors.h"

using tls1::errors::assertNoOpenSslErrors;

namespace tls1 {
namespace {

constexpr const char* kAddExtensionFailed = "Failed to add extension";
constexpr int kIpv4Length = 4;
constexpr int kIpv6Length = 16;

// Takes raw stack pointers as well as handles, since both test false when null.
template <typename Handle>
Handle nonNullOrBadAlloc(Handle handle) {
    if (!handle) throw std::bad_alloc();
    return handle;
}

Asn1StringHandle octetString(const std::string& bytes) {
    Asn1StringHandle text = nonNullOrBadAlloc(Asn1StringHandle(ASN1_OCTET_STRING_new()));
    assertNoOpenSslErrors(
        ASN1_OCTET_STRING_set(text.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size())),
        kAddExtensionFailed);
    return text;
}

std::string bytesOf(const ASN1_STRING* text) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
}

// A DNS constraint also permits every name below it: a wildcard's domain covers its names.
GeneralNameHandle dnsBase(std::string value) {
    if (value.rfind("*.", 0) == 0) value.erase(0, 2);
    Asn1StringHandle text = nonNullOrBadAlloc(Asn1StringHandle(ASN1_IA5STRING_new()));
    assertNoOpenSslErrors(ASN1_STRING_set(text.get(), value.data(), static_cast<int>(value.size())),
                          kAddExtensionFailed);
    GeneralNameHandle base = nonNullOrBadAlloc(GeneralNameHandle(GENERAL_NAME_new()));
    // The name takes the string over, so it is released only here, after the last allocation that
    // can throw.
    GENERAL_NAME_set0_value(base.get(), GEN_DNS, text.release());
    return base;
}

// The address followed by its mask, as an iPAddress constraint holds them.
GeneralNameHandle ipBase(const std::string& address, bool fullMask) {
    const std::string mask(address.size(), fullMask ? '\xff' : '\0');
    GeneralNameHandle base = nonNullOrBadAlloc(GeneralNameHandle(GENERAL_NAME_new()));
    GENERAL_NAME_set0_value(base.get(), GEN_IPADD, octetString(address + mask).release());
    return base;
}

void addSubtree(STACK_OF(GENERAL_SUBTREE) * subtrees, GeneralNameHandle base) {
    GeneralSubtreeHandle subtree = nonNullOrBadAlloc(GeneralSubtreeHandle(GENERAL_SUBTREE_new()));
    // A new subtree comes with an empty base already allocated, which would leak if merely
    // overwritten.
    GENERAL_NAME_free(subtree->base);
    subtree->base = base.release();
    if (sk_GENERAL_SUBTREE_push(subtrees, subtree.get()) == 0) throw std::bad_alloc();
    static_cast<void>(subtree.release());  // the stack owns it now
}

}  // namespace

void addOwnNameConstraints(X509* certificate) {
    // Null without a subjectAltName: the loop is then skipped and both kinds end up excluded.
    const GeneralNamesHandle names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    const NameConstraintsHandle constraints =
        nonNullOrBadAlloc(NameConstraintsHandle(NAME_CONSTRAINTS_new()));
    constraints->permittedSubtrees = nonNullOrBadAlloc(sk_GENERAL_SUBTREE_new_null());
    constraints->excludedSubtrees = nonNullOrBadAlloc(sk_GENERAL_SUBTREE_new_null());
    bool anyDns = false;
    bool anyAddress = false;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* const name = sk_GENERAL_NAME_value(names.get(), i);
        // An empty name would permit every name; its certificate vouches for none.
        if (name->type == GEN_DNS && ASN1_STRING_length(name->d.dNSName) > 0) {
            addSubtree(constraints->permittedSubtrees, dnsBase(bytesOf(name->d.dNSName)));
            anyDns = true;
        } else if (name->type == GEN_IPADD) {
            addSubtree(constraints->permittedSubtrees, ipBase(bytesOf(name->d.iPAddress), true));
            anyAddress = true;
        }
    }
    // An empty DNS constraint matches every DNS name; 0.0.0.0/0 and ::/0 every address.
    if (!anyDns) addSubtree(constraints->excludedSubtrees, dnsBase(std::string()));
    // Two entries, as a constraint matches only addresses of its own length. Once one address is
    // permitted neither is needed: any other address, of either family, fails to match the
    // permitted ones.
    if (!anyAddress) {
        addSubtree(constraints->excludedSubtrees, ipBase(std::string(kIpv4Length, '\0'), false));
        addSubtree(constraints->excludedSubtrees, ipBase(std::string(kIpv6Length, '\0'), false));
    }
    // Neither list may be present and empty.
    if (sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees) == 0) {
        sk_GENERAL_SUBTREE_free(constraints->permittedSubtrees);
        constraints->permittedSubtrees = nullptr;
    }
    // Empty when the certificate has both a DNS name and an address. The two lists are never both
    // dropped, as each kind adds to one of them. The null also keeps the handle from freeing the
    // stack again.
    if (sk_GENERAL_SUBTREE_num(constraints->excludedSubtrees) == 0) {
        sk_GENERAL_SUBTREE_free(constraints->excludedSubtrees);
        constraints->excludedSubtrees = nullptr;
    }
    // The 1 marks the extension critical. Appending does not look for an existing one, so a second
    // call would add a duplicate.
    assertNoOpenSslErrors(X509_add1_ext_i2d(certificate, NID_name_constraints, constraints.get(), 1,
                                            X509V3_ADD_APPEND),
                          kAddExtensionFailed);
}

}  // namespace tls1
