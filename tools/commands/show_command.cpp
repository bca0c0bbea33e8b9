// show: what a certificate holds.
#include <iostream>
#include <memory>
#include <string>

#include "certificate_summary.h"
#include "command.h"
#include "input_files.h"
#include "loaded_certificate.h"

namespace tls1 {
namespace tool {
namespace {

struct ShowOptions {
    std::string certificate;
    std::string privateKey;  // empty: none given
    bool pem = false;
    bool json = false;
};

ExitStatus show(const ShowOptions& options, LibraryLog& log) {
    // DER is accepted as well as PEM, so --pem on a DER file prints its PEM form.
    const LoadedCertificate loaded =
        loadCertificate(options.certificate, options.privateKey, log, CertificateForm::kPemOrDer);
    if (!options.privateKey.empty()) {
        // The key is checked before any output, so --pem with a foreign key prints nothing. show
        // gives no verdict on a certificate, so the mismatch counts as a wrong argument, unlike in
        // check.
        requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    }
    if (options.pem) {
        // The text goes out just as the library gives it, with no newline added.
        std::cout << loaded.certificate->toPem();
        return kSuccess;
    }
    Inspection inspection = inspect(*loaded.certificate, options.privateKey);
    // A DER file is read from its bytes, so the object knows no path: the file is named here.
    if (inspection.certificateFile.empty() && options.certificate != kStandardInput) {
        // The inspection is not const for the sake of this line. A certificate from standard input
        // has no path to name, so its field stays empty.
        inspection.certificateFile = options.certificate;
    }
    if (options.json) {
        std::cout << jsonLine(summaryJson(inspection)) << "\n";
    } else {
        std::cout << summaryText(inspection);
    }
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    // Kept alive by the returned lambda until show has read it.
    auto options = std::make_shared<ShowOptions>();
    command.add_option("CERT", options->certificate, "Certificate file, PEM or DER, - for stdin")
        ->required();
    command
        .add_option("--key", options->privateKey, "Its private key file, checked to belong to it")
        ->type_name("KEY");
    // The option is held in a variable because --json needs it for excludes, so --pem must be
    // declared first. Giving both is then an error in the arguments, whichever comes first.
    CLI::Option* const pem =
        command.add_flag("--pem", options->pem, "Print the certificate's PEM text");
    command.add_flag("--json", options->json, "Print the summary as one JSON object")
        ->excludes(pem);
    return [options](LibraryLog& log) { return show(*options, log); };
}

}  // namespace

Command showCommand() {
    return {"show",
            "Print what a certificate holds (subject, issuer, serial, validity, alternative "
            "names, key, fingerprints, SPKI pin), its PEM text or the same as JSON.",
            "tls1-cert show web.crt --key web.key --json",
            {{kSuccess, "shown"},
             {kUsageError,
              "bad arguments, a file that cannot be used, or a key that does not belong to the "
              "certificate"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
