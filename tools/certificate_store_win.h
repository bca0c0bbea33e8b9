// Windows: the handles of crypt32's certificate stores and entries, and the friendly name the
// tool gives its own entries.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <string>

namespace tls1 {
namespace tool {

struct StoreCloser {
    void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};
using StoreHandle = std::unique_ptr<void, StoreCloser>;

struct ContextFreer {
    void operator()(const CERT_CONTEXT* context) const noexcept {
        CertFreeCertificateContext(context);
    }
};
using ContextHandle = std::unique_ptr<const CERT_CONTEXT, ContextFreer>;

// The entry's friendly name; empty when it has none.
std::wstring friendlyNameOf(const CERT_CONTEXT* context);

// Gives the entry the friendly name; false with the system's error when it cannot.
bool setFriendlyName(const CERT_CONTEXT* context, const std::wstring& name);

}  // namespace tool
}  // namespace tls1
