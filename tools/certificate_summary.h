// What tls1-cert tells of a certificate: its files, validity, names, key and fingerprints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "certificate_facts.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace tool {

struct Inspection {
    std::string certificateFile;  // empty when read from standard input
    std::string privateKeyFile;   // empty when none was given
    std::string fingerprint;      // the library's SHA-1 form
    bool valid = false;
    std::chrono::seconds remaining{0};
    CertificateFacts facts;
};

// The library's view (paths, fingerprint, validity) together with the certificate's own fields.
// privateKeyFile overrides the object's key path (a certificate read from text has none).
Inspection inspect(const ICertificate& certificate, const std::string& privateKeyFile);

// The entries joined by ", " and each made printable (a certificate's names are another party's
// bytes); "(none)" when there are none.
std::string listedText(const std::vector<std::string>& entries);

// Remaining days with one decimal, never rounded up: 364.99 days are 364.9.
double remainingDays(std::chrono::seconds remaining);

// "yes", "no (expired)" or "no (not yet valid)".
std::string validityText(const Inspection& inspection);

// Aligned "label: value" lines, each ending in a line feed.
std::string summaryText(const Inspection& inspection);

// The same facts as one JSON object, for scripts:
// {"certificate": path or null (standard input), "privateKey": path or null,
//  "fingerprint": SHA-1 text, "valid": bool, "remainingSeconds": integer,
//  "remainingDays": number with one decimal, "subject", "issuer", "serial" (hex),
//  "notBefore", "notAfter" (ISO 8601 UTC), "subjectAltNames": ["DNS:...", "IP:..."],
//  "keyType", "keyBits", "isCA", "sha256Fingerprint", "spkiPin"}.
nlohmann::ordered_json summaryJson(const Inspection& inspection);

// The object on one line (no line feed). Bytes that are not UTF-8 (in a path or a certificate's
// names) are shown as U+FFFD rather than breaking the JSON; invisible format characters are
// written as \u escapes.
std::string jsonLine(const nlohmann::ordered_json& object);

}  // namespace tool
}  // namespace tls1
