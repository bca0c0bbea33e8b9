// What tls1-cert tells of a certificate: its two files, fingerprint and validity.
#pragma once

#include <string>

#include "tls1/certificate.h"

namespace tls1 {
namespace tool {

// Aligned "label: value" lines, each ending in a line feed.
std::string summaryText(const ICertificate& certificate);

// The same facts as one JSON object on one line (no line feed), for scripts:
// {"certificate": path, "privateKey": path or null, "fingerprint": text, "valid": bool,
//  "remainingSeconds": integer, "remainingDays": number with one decimal}.
std::string summaryJson(const ICertificate& certificate);

}  // namespace tool
}  // namespace tls1
