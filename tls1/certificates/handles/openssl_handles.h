// Single-owner handles for the OpenSSL objects the library makes. Each deleter is stateless, so a
// handle is one pointer wide; a null handle frees nothing.
#pragma once

#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tls1 {

// Puts the OpenSSL free function into the handle's type at compile time, so each alias below ties
// one object type to the function that releases it when the handle is destroyed or reset.
template <auto FreeFunction>
struct OpenSslDeleter {
    // T is deduced from the pointer unique_ptr passes in, so the free function is the only
    // argument an alias has to give the deleter.
    template <typename T>
    void operator()(T* object) const noexcept {
        // Any result is dropped, such as the int from BIO_free. For counted objects such as X509
        // and EVP_PKEY this gives up one reference, and the object lives on while others are held.
        FreeFunction(object);
    }
};

template <typename T, auto FreeFunction>
using OpenSslHandle = std::unique_ptr<T, OpenSslDeleter<FreeFunction>>;

using X509Handle = OpenSslHandle<X509, X509_free>;
using EvpPkeyHandle = OpenSslHandle<EVP_PKEY, EVP_PKEY_free>;
using RsaHandle = OpenSslHandle<RSA, RSA_free>;
using BignumHandle = OpenSslHandle<BIGNUM, BN_free>;
using BioHandle = OpenSslHandle<BIO, BIO_free>;
using EvpMdContextHandle = OpenSslHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using X509ExtensionHandle = OpenSslHandle<X509_EXTENSION, X509_EXTENSION_free>;
using GeneralNameHandle = OpenSslHandle<GENERAL_NAME, GENERAL_NAME_free>;
using GeneralNamesHandle = OpenSslHandle<GENERAL_NAMES, GENERAL_NAMES_free>;
using Asn1StringHandle = OpenSslHandle<ASN1_STRING, ASN1_STRING_free>;
using GeneralSubtreeHandle = OpenSslHandle<GENERAL_SUBTREE, GENERAL_SUBTREE_free>;
using NameConstraintsHandle = OpenSslHandle<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>;
using Pkcs12Handle = OpenSslHandle<PKCS12, PKCS12_free>;

// Holds because unique_ptr takes no room for an empty deleter; a function pointer kept as a member
// would make it 16 bytes instead of 8 on a 64-bit platform.
static_assert(sizeof(X509Handle) == sizeof(X509*), "a handle is one pointer wide");

}  // namespace tls1
