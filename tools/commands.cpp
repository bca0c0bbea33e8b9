/*
 * Runs a command's work and turns failures into ToolErrors that carry the exit status. generate
 * checks its arguments, has a pair generated and prints its summary; sign and verify load a
 * certificate, read their inputs, make one call on the loaded certificate and print the outcome
 * last. Signing needs a key that matches the certificate, while verifying loads the certificate
 * alone.
 */
#include "commands.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "certificate_summary.h"
#include "input_files.h"
#include "loaded_certificate.h"
#include "pair_generation.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace tool {

ExitStatus generate(const GenerateOptions& options, LibraryLog& log) {
    // The name and the directory are settled first, so a bad argument costs no key generation.
    checkName(options.name);
    checkWritableDirectory(options.directory);
    const std::unique_ptr<ICertificate> certificate =
        generatePair(options.name, options.directory, log);
    std::cout << summaryText(inspect(*certificate, {}));
    return kSuccess;
}

ExitStatus sign(const SignOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    // A key from another pair signs as well, but nobody could verify the result.
    requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    const std::string message = readBytes(options.message, "message file");
    std::string signature;
    try {
        signature = loaded.certificate->sign(message);
    } catch (const std::runtime_error& error) {
        throw ToolError(
            "cannot sign with private key file " + quoted(options.privateKey) + ": " + error.what(),
            kUsageError);
    }
    std::cout << signature << "\n";
    return kSuccess;
}

ExitStatus verify(const VerifyOptions& options, LibraryLog& log) {
    // Standard input can be drained once, so a second reader would get nothing. The message
    // defaults to standard input, so a signature from there needs a message file named.
    if (options.signature == kStandardInput && options.message == kStandardInput) {
        throw ToolError("the signature and the message cannot both be read from standard input",
                        kUsageError);
    }
    // The test above leaves at most one of signature and message on standard input, so the text
    // can name the one that clashes.
    if (options.certificate == kStandardInput &&
        (options.signature == kStandardInput || options.message == kStandardInput)) {
        throw ToolError(
            "the certificate and the " +
                std::string(options.signature == kStandardInput ? "signature" : "message") +
                " cannot both be read from standard input",
            kUsageError);
    }
    const LoadedCertificate loaded = loadCertificate(options.certificate, {}, log);
    const std::string signature = readSignature(options.signature);
    const std::string message = readBytes(options.message, "message file");
    bool matches = false;
    try {
        matches = loaded.certificate->verify(message, signature);
    } catch (const std::runtime_error& error) {
        throw ToolError("cannot verify with certificate " + describeInput(options.certificate) +
                            ": " + error.what(),
                        kUsageError);
    }
    // A mismatch is an answer and gets kFailed; an exception from the library means no answer was
    // reached and gets kUsageError.
    if (!matches) {
        throw ToolError("the signature does NOT match " + describeInput(options.message), kFailed);
    }
    std::cout << "the signature matches " << describeInput(options.message) << "\n";
    return kSuccess;
}

}  // namespace tool
}  // namespace tls1
