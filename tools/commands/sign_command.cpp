// sign: the signature of a file's bytes.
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

struct SignOptions {
    std::string certificate;
    std::string privateKey;
    // The default that makes FILE optional: without it the message comes from standard input.
    std::string message = kStandardInput;
};

ExitStatus sign(const SignOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    // A key from another pair signs as well, but nobody could verify the result.
    const EvpPkeyHandle key =
        requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    // Signed as it is read: the message is never held whole.
    std::cout << signMessage(key.get(), options.privateKey, options.message) << "\n";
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
