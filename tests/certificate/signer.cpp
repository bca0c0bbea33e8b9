#include "signer.h"

#include <stdexcept>

namespace tls1 {
namespace test {

Signer::Signer(EVP_PKEY* key, const std::string& keyText)
    : certificateFile(directory / "signer.crt"), keyFile(directory / "signer.key") {
    CertificateOptions options;
    options.key = key;
    const X509Handle certificate = makeCertificate(options);
    writeFile(certificateFile, toPemText(certificate.get()));
    writeFile(keyFile, keyText.empty() ? toPemText(key) : keyText);
    holder = ICertificate::lookup(certificateFile, keyFile);
    if (!holder) throw std::runtime_error("test fixture: lookup of the signer's files");
    peer = ICertificate::fromPublicKey(holder->toPem());
    if (!peer) throw std::runtime_error("test fixture: fromPublicKey of the signer's PEM text");
}

EVP_PKEY* rsa4096Key() {
    static const EvpPkeyHandle key = makeKey("rsa4096");
    return key.get();
}

const Signer& rsa4096Signer() {
    static const Signer signer(rsa4096Key());
    return signer;
}

}  // namespace test
}  // namespace tls1
