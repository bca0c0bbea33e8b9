// Generates a certificate for this host and shows what the library says of it.
#include <iostream>

#include "tls1/certificate.h"

// Takes a certificate through its whole use: generates it for the name and directory given as
// arguments, prints its properties, signs a message and verifies the signature through a second
// object built from the PEM text. Failed generation gives status 1; a signature that does not
// verify is only printed as "no".
int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "host";
    const boost::filesystem::path directory = argc > 2 ? argv[2] : ".";
    auto certificate = tls1::ICertificate::generate(name, directory).get();
    if (!certificate) {
        std::cerr << "generation failed\n";
        return 1;
    }
    std::cout << "certificate:  " << certificate->certificatePath().string() << "\n"
              << "private key:  " << certificate->privateKeyPath().string() << "\n"
              << "fingerprint:  " << certificate->fingerprint() << "\n"
              << "valid:        " << (certificate->isValid() ? "yes" : "no") << "\n"
              << "remaining:    " << certificate->remainingValidity().count() << " s\n";
    const std::string signature = certificate->sign("hello");
    auto peer = tls1::ICertificate::fromPublicKey(certificate->toPem());
    // A null peer also prints "no", as && stops before verify is called on it.
    std::cout << "signature verifies for a peer: "
              << (peer && peer->verify("hello", signature) ? "yes" : "no") << "\n";
    return 0;
}
