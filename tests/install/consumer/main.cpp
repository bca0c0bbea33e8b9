// A program that uses the installed library as the README shows: generate a certificate for this
// host, sign a message, and verify the signature as a peer who has only the PEM text.
#include <iostream>
#include <memory>
#include <string>

#include <tls1/certificate.h>

int main(int argc, char** argv) {
    const boost::filesystem::path directory = argc > 1 ? argv[1] : ".";

    // Writes directory/service.crt and directory/service.key in the background.
    std::unique_ptr<tls1::ICertificate> certificate =
        tls1::ICertificate::generate("service", directory).get();
    if (!certificate) return 1;  // the "tls" log line says why

    const std::string message = "hello";
    const std::string signature = certificate->sign(message);

    // The peer receives the PEM text and the signature.
    const std::unique_ptr<tls1::ICertificate> peer =
        tls1::ICertificate::fromPublicKey(certificate->toPem());
    const bool verified = peer && peer->verify(message, signature);

    std::cout << certificate->fingerprint() << (verified ? " verified" : " NOT verified") << "\n";
    return verified ? 0 : 1;
}
