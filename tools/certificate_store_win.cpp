/*
 * Reads and writes a certificate entry's friendly name, converting between crypt32's byte-counted,
 * NUL-terminated property and a std::wstring.
 */
#include "certificate_store_win.h"

namespace tls1 {
namespace tool {

std::wstring friendlyNameOf(const CERT_CONTEXT* context) {
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size) ||
        size < sizeof(wchar_t)) {
        return {};
    }
    // The size is in bytes: 8 give four characters, "web" and the NUL trimmed below.
    std::wstring name(size / sizeof(wchar_t), L'\0');
    if (!CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, name.data(),
                                           &size)) {
        return {};
    }
    while (!name.empty() && name.back() == L'\0') name.pop_back();
    return name;
}

bool setFriendlyName(const CERT_CONTEXT* context, const std::wstring& name) {
    // The byte count includes the terminator: "web" takes (3 + 1) * 2 = 8.
    CRYPT_DATA_BLOB label{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                          reinterpret_cast<BYTE*>(const_cast<wchar_t*>(name.c_str()))};
    return CertSetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, 0, &label) !=
           FALSE;
}

}  // namespace tool
}  // namespace tls1
