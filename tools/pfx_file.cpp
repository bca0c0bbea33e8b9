#include "pfx_file.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

[[noreturn]] void failMaking(const char* step) {
    ERR_clear_error();
    throw ToolError(std::string("cannot make the PFX: ") + step, kFailed);
}

}  // namespace

std::string pfxBytes(X509* certificate, EVP_PKEY* key, const std::string& password,
                     const std::string& friendlyName) {
    // Named rather than left to the defaults, so that the file does not change with OpenSSL's
    // choice; the MAC's digest is SHA-256 from OpenSSL 3.0 on, its iterations those of the keys.
    const Pkcs12Handle pfx(PKCS12_create(password.c_str(), friendlyName.c_str(), key, certificate,
                                         nullptr, NID_aes_256_cbc, NID_aes_256_cbc,
                                         PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0));
    if (!pfx) failMaking("PKCS12_create failed");
    const int length = i2d_PKCS12(pfx.get(), nullptr);
    if (length <= 0) failMaking("its encoding failed");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    if (i2d_PKCS12(pfx.get(), &out) != length) failMaking("its encoding failed");
    return bytes;
}

}  // namespace tool
}  // namespace tls1
