// A key with its self-signed certificate and key files, and the two objects callers hold: the
// key holder's (from the files) and a peer's (from the holder's PEM text alone).
#pragma once

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "failure_of.h"
#include "openssl_handles.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace test {

struct Signer {
    // The key file holds keyText, or the key as unencrypted PKCS #8 when keyText is empty.
    explicit Signer(EVP_PKEY* key, const std::string& keyText = {});

    TemporaryDirectory directory;
    boost::filesystem::path certificateFile;
    boost::filesystem::path keyFile;
    std::unique_ptr<ICertificate> holder;
    std::unique_ptr<ICertificate> peer;
};

// An RSA-4096 key, the kind the library generates, made once per test process.
EVP_PKEY* rsa4096Key();

// The same with its files and objects, made once per test process.
const Signer& rsa4096Signer();

}  // namespace test
}  // namespace tls1
