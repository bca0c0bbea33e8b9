// show and check: what a certificate is, and whether it will do.
#include <iomanip>
#include <iostream>
#include <sstream>

#include "certificate_summary.h"
#include "commands.h"
#include "durations.h"
#include "input_files.h"
#include "loaded_certificate.h"

namespace tls1 {
namespace tool {
namespace {

// Fixed notation with one decimal keeps long spans out of exponent form and shows a digit after
// the point even for whole days.
std::string daysText(std::chrono::seconds span) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << remainingDays(span) << " days";
    return text.str();
}

}  // namespace

ExitStatus show(const ShowOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    // The key is optional. One that does not match is a usage error here, whereas check reports it
    // as kFailed, a negative answer to the question it was asked.
    if (!options.privateKey.empty()) {
        requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    }
    // Comes before the JSON branch, so pem wins when both are set, and the certificate is printed
    // without being inspected.
    if (options.pem) {
        std::cout << loaded.certificate->toPem();
        return kSuccess;
    }
    const Inspection inspection = inspect(*loaded.certificate, options.privateKey);
    if (options.json) {
        std::cout << jsonLine(summaryJson(inspection)) << "\n";
    } else {
        std::cout << summaryText(inspection);
    }
    return kSuccess;
}

ExitStatus check(const CheckOptions& options, LibraryLog& log) {
    // Parsed first, so a malformed duration is refused before any file or standard input is read.
    const std::chrono::seconds window = parseDuration(options.expiresIn, "--expires-in");
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    if (!options.privateKey.empty()) {
        requireMatchingKey(loaded, options.certificate, options.privateKey, kFailed);
    }
    const Inspection inspection = inspect(*loaded.certificate, options.privateKey);
    const std::string name = describeInput(options.certificate);
    const CertificateFacts& facts = inspection.facts;
    // Must come before the expiry test: a certificate that is still to start is invalid as well,
    // and would otherwise be reported as expired.
    if (!inspection.valid && facts.notYetValid) {
        throw ToolError(name + " is not valid yet: it is valid from " + facts.notBefore, kFailed);
    }
    if (!inspection.valid) {
        // remaining is below zero once notAfter has passed, so it is negated for the message:
        // -259200 seconds is told as a positive span of three days.
        throw ToolError(name + " expired on " + facts.notAfter + ", " +
                            daysText(-inspection.remaining) + " ago",
                        kFailed);
    }
    // Valid at the last second too, as the library counts it: still valid after the window
    // when the window does not reach past notAfter.
    if (inspection.remaining < window) {
        // With a window of 86400 seconds, 86400 left passes and 86399 ends here. remaining is not
        // negative at this point, as expired certificates were dealt with above.
        throw ToolError(name + " expires within " + durationText(window) + ": on " +
                            facts.notAfter + ", in " + daysText(inspection.remaining),
                        kFailed);
    }
    // Reached only when every test has passed; each negative answer leaves as a ToolError instead,
    // so this line is printed for success alone.
    std::cout << name << " is valid until " << facts.notAfter << ", for "
              << daysText(inspection.remaining) << " more"
              << "\n";
    return kSuccess;
}

}  // namespace tool
}  // namespace tls1
