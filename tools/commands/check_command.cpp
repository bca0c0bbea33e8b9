// check: whether a certificate will do, for cron, systemd and scripts.
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "certificate_summary.h"
#include "command.h"
#include "durations.h"
#include "input_files.h"
#include "loaded_certificate.h"

namespace tls1 {
namespace tool {
namespace {

struct CheckOptions {
    std::string certificate;
    std::string privateKey;  // empty: none given
    std::string expiresIn = "0";
    bool quiet = false;
};

// Callers pass a span that is not negative: check flips the sign for an expired certificate.
std::string daysText(std::chrono::seconds span) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << remainingDays(span) << " days";
    return text.str();
}

ExitStatus check(const CheckOptions& options, LibraryLog& log) {
    // Parsed before the certificate is read, so a mistyped duration is reported without touching a
    // file or standard input.
    const std::chrono::seconds window = parseDuration(options.expiresIn, "--expires-in");
    const LoadedCertificate loaded =
        loadCertificate(options.certificate, options.privateKey, log, CertificateForm::kPemOrDer);
    if (!options.privateKey.empty()) {
        // A foreign key is one of the answers check exists to give, so it is kFailed here, where
        // show and sign treat it as kUsageError.
        requireMatchingKey(loaded, options.certificate, options.privateKey, kFailed);
    }
    const Inspection inspection = inspect(*loaded.certificate, options.privateKey);
    const std::string name = describeInput(options.certificate);
    const CertificateFacts& facts = inspection.facts;
    // Tested before the expiry case: a certificate from the future is not valid either, and would
    // otherwise be reported as expired.
    if (!inspection.valid && facts.notYetValid) {
        throw ToolError(name + " is not valid yet: it is valid from " + facts.notBefore, kFailed);
    }
    // What is still invalid here is reported as expired. Its remaining time lies in the past, so
    // the sign is flipped to say how long ago.
    if (!inspection.valid) {
        throw ToolError(name + " expired on " + facts.notAfter + ", " +
                            daysText(-inspection.remaining) + " ago",
                        kFailed);
    }
    // Valid at the last second too, as the library counts it: still valid after the window
    // when the window does not reach past notAfter.
    if (inspection.remaining < window) {
        // With a window of 30d, which is 2592000 seconds, 2591999 seconds left ends here and
        // exactly 2592000 passes. The default window of 0 asks for nothing beyond being valid now.
        throw ToolError(name + " expires within " + durationText(window) + ": on " +
                            facts.notAfter + ", in " + daysText(inspection.remaining),
                        kFailed);
    }
    // Quiet drops the success line alone; the failures above have already been thrown by this
    // point.
    if (options.quiet) return kSuccess;
    std::cout << name << " is valid until " << facts.notAfter << ", for "
              << daysText(inspection.remaining) << " more"
              << "\n";
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    // The parser writes into these options after declare has returned, and the runner reads them
    // later still. The returned lambda shares ownership, so it has to be kept while the arguments
    // are parsed.
    auto options = std::make_shared<CheckOptions>();
    command.add_option("CERT", options->certificate, "Certificate file, PEM or DER, - for stdin")
        ->required();
    command.add_option("--key", options->privateKey, "Its private key file")->type_name("KEY");
    command
        .add_option("--expires-in", options->expiresIn,
                    "DURATION it must still be valid after: 30d, 12h, 90m or seconds")
        ->capture_default_str()
        ->type_name("DURATION");
    command.add_flag("--quiet", options->quiet,
                     "Print nothing when it will do: the status alone says so; why not still "
                     "goes to stderr");
    return [options](LibraryLog& log) { return check(*options, log); };
}

}  // namespace

// The two failure statuses separate a certificate that will not do from a check that could not be
// made.
Command checkCommand() {
    return {"check",
            "Check that a certificate is valid now and still after DURATION, and that KEY "
            "belongs to it; one line says why not. For cron, systemd and scripts.",
            "tls1-cert check web.crt --key web.key --expires-in 30d || renew-web",
            {{kSuccess, "valid now and after DURATION"},
             {kFailed,
              "expired, not yet valid, expiring within DURATION, or KEY does not belong to it"},
             {kUsageError, "bad arguments, or a file that cannot be used"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
