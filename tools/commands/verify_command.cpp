// verify: whether a signature made by sign matches a file's bytes.
#include <iostream>
#include <memory>
#include <string>

#include "command.h"
#include "input_files.h"
#include "loaded_certificate.h"
#include "message_signature.h"

namespace tls1 {
namespace tool {
namespace {

// Leaving out FILE keeps the message at standard input; the other two start empty, but the parser
// requires both.
struct VerifyOptions {
    std::string certificate;
    std::string signature;
    std::string message = kStandardInput;
};

// A mismatch leaves as a ToolError carrying kFailed, so the only status returned is kSuccess.
ExitStatus verify(const VerifyOptions& options, LibraryLog& log) {
    // Standard input can be consumed only once. With the signature read from it and FILE left out,
    // the message still has its default and the run is refused here, before anything is read.
    if (options.signature == kStandardInput && options.message == kStandardInput) {
        throw ToolError("the signature and the message cannot both be read from standard input",
                        kUsageError);
    }
    // The check above has ruled out signature and message sharing the stream, so at most one of
    // them clashes with the certificate and the message can name it.
    if (options.certificate == kStandardInput &&
        (options.signature == kStandardInput || options.message == kStandardInput)) {
        throw ToolError(
            "the certificate and the " +
                std::string(options.signature == kStandardInput ? "signature" : "message") +
                " cannot both be read from standard input",
            kUsageError);
    }
    const LoadedCertificate loaded =
        loadCertificate(options.certificate, {}, log, CertificateForm::kPemOrDer);
    const std::string signature = readSignature(options.signature);
    // Checked as the message is read: it is never held whole.
    const bool matches = verifyMessage(loaded.parsed.get(), describeInput(options.certificate),
                                       signature, options.message);
    if (!matches) {
        throw ToolError("the signature does NOT match " + describeInput(options.message), kFailed);
    }
    std::cout << "the signature matches " << describeInput(options.message) << "\n";
    return kSuccess;
}

// The parser fills the fields after this function has returned, through the references bound here.
// The returned callback holds a share of the options, which keeps them alive until it has run.
CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<VerifyOptions>();
    command.add_option("--cert", options->certificate, "Signer's certificate file, PEM or DER")
        ->required()
        ->type_name("CERT");
    command.add_option("--signature", options->signature, "File holding the signature text")
        ->required()
        ->type_name("FILE");
    command.add_option("FILE", options->message, "Message file, - for stdin")
        ->capture_default_str();
    return [options](LibraryLog& log) { return verify(*options, log); };
}

}  // namespace

Command verifyCommand() {
    // These statuses are the ones verify() returns or throws, so a change there belongs here too.
    return {"verify",
            "Check a signature made by `tls1-cert sign` against FILE's bytes (or stdin).",
            "tls1-cert verify --cert web.crt --signature report.sig report.pdf",
            {{kSuccess, "the signature matches"},
             {kFailed, "it does not match"},
             {kUsageError,
              "bad arguments, a file that cannot be used, or a signature that is not one line of "
              "Base64"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
