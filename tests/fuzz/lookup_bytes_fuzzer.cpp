// lookup's parse over the bytes it would have read from a certificate file, in memory: the same
// reader and the same object, without a file written for every input (lookup_fuzzer keeps the
// path handling). The object names no key file; sign() is the file target's.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "certificate/certificate_reader.h"
#include "certificate/ssl_certificate.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tls1::fuzz::silenceComponentLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tls1::X509Handle certificate;
    try {
        certificate = tls1::readCertificateBytes(bytes);
    } catch (const std::runtime_error&) {
        return 0;  // no certificate in the bytes: lookup's documented failure
    }
    const tls1::SslCertificate object(std::move(certificate));
    tls1::fuzz::exercise(object);
    return 0;
}
