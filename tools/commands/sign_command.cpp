// sign: the signature of a file's bytes.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "command.h"
#include "input_files.h"
#include "loaded_certificate.h"

namespace tls1 {
namespace tool {
namespace {

struct SignOptions {
    std::string certificate;
    std::string privateKey;
    // The default that makes FILE optional: without it the message comes from standard input.
    std::string message = kStandardInput;
};

ExitStatus sign(const SignOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    // A key from another pair signs as well, but nobody could verify the result.
    requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    // Read after the pair has been loaded and matched, so a wrong key is reported without first
    // waiting for a message on standard input.
    const std::string message = readBytes(options.message, "message file");
    std::string signature;
    try {
        signature = loaded.certificate->sign(message);
    } catch (const std::runtime_error& error) {
        // The library's exception is given the key file's name and the usage status, since the key
        // is an input the caller chose.
        throw ToolError(
            "cannot sign with private key file " + quoted(options.privateKey) + ": " + error.what(),
            kUsageError);
    }
    // The newline ends the line for a terminal or a file and is not part of the signature.
    std::cout << signature << "\n";
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    // The lambda's share keeps the options in place while the parser writes to them and sign reads
    // them.
    auto options = std::make_shared<SignOptions>();
    command.add_option("--cert", options->certificate, "PEM certificate file")
        ->required()
        ->type_name("CERT");
    command.add_option("--key", options->privateKey, "Its private key file")
        ->required()
        ->type_name("KEY");
    // The certificate and the key are named options, which leaves FILE as the single positional
    // argument.
    command.add_option("FILE", options->message, "Message file, - for stdin")
        ->capture_default_str();
    return [options](LibraryLog& log) { return sign(*options, log); };
}

}  // namespace

// There is no kFailed here: signing has no negative answer, so what goes wrong is put down to the
// arguments or the files.
Command signCommand() {
    return {"sign",
            "Print the one-line Base64 SHA-256 signature of FILE's bytes (or stdin).",
            "tls1-cert sign --cert web.crt --key web.key report.pdf > report.sig",
            {{kSuccess, "signed"},
             {kUsageError,
              "bad arguments, a file that cannot be used, or a key that does not belong to the "
              "certificate"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
