#include "fuzz_support.h"

#include <cstdlib>

#include <log4cplus/logger.h>

#include "fingerprint_text.h"

namespace tls1 {
namespace fuzz {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

void silenceComponentLog() {
    log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("tls")).setLogLevel(log4cplus::OFF_LOG_LEVEL);
}

void exercise(const ICertificate& certificate) {
    const bool valid = certificate.isValid();
    const auto remaining = certificate.remainingValidity();
    require(!valid || remaining.count() > 0);

    const std::string fingerprint = certificate.fingerprint();
    require(test::hasFingerprintShape(fingerprint));

    // toPem() gives one CERTIFICATE block. OpenSSL writes the certificate as it re-encodes it,
    // and some encodings it accepts leniently come out in a form it then refuses (a constructed
    // tag 0 as signature parameter becomes a primitive one: corpus/from_public_key/
    // reencoded_parameter); what it reads back it writes the same way again.
    const std::string pem = certificate.toPem();
    require(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0) == 0);
    require(pem.size() > 26 &&
            pem.compare(pem.size() - 26, 26, "-----END CERTIFICATE-----\n") == 0);
    if (const auto again = ICertificate::fromPublicKey(pem)) require(again->toPem() == pem);

    // Any signature text is answered; a key that cannot verify is a documented failure.
    failsAsDocumented([&] { certificate.verify("message", "c2lnbmF0dXJl"); });
}

}  // namespace fuzz
}  // namespace tls1
