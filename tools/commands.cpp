#include "commands.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "certificate_summary.h"
#include "input_files.h"
#include "progress_spinner.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace tool {
namespace {

// The name becomes the start of two file names inside DIR, so it holds no separator (neither
// "/" nor a backslash, which is one on Windows).
void checkName(const std::string& name) {
    if (name.empty()) throw ToolError("NAME must not be empty", kUsageError);
    if (name.find_first_of("/\\") != std::string::npos) {
        throw ToolError("NAME " + quoted(name) +
                            " must be a file name without a directory; give the directory as DIR",
                        kUsageError);
    }
}

void checkDirectory(const std::string& directory) {
    boost::system::error_code error;
    const auto status = boost::filesystem::status(directory, error);
    if (!boost::filesystem::exists(status)) {
        throw ToolError("directory " + quoted(directory) + " does not exist", kUsageError);
    }
    if (!boost::filesystem::is_directory(status)) {
        throw ToolError(quoted(directory) + " is not a directory", kUsageError);
    }
}

std::unique_ptr<ICertificate> load(const std::string& certificateFile,
                                   const std::string& privateKeyFile) {
    requireFile(certificateFile, "certificate file");
    if (!privateKeyFile.empty()) requireFile(privateKeyFile, "private key file");
    auto certificate = ICertificate::lookup(certificateFile, privateKeyFile);
    if (!certificate) {
        throw ToolError(quoted(certificateFile) + " holds no readable PEM certificate",
                        kUsageError);
    }
    return certificate;
}

}  // namespace

ExitStatus generate(const GenerateOptions& options) {
    checkName(options.name);
    checkDirectory(options.directory);
    auto pending = ICertificate::generate(options.name, options.directory);
    waitShowingProgress(pending, "generating an RSA-4096 key and certificate");
    const std::unique_ptr<ICertificate> certificate = pending.get();
    if (!certificate) {
        throw ToolError("could not generate a certificate for this host in " +
                            quoted(options.directory) + " (the \"tls\" log line says why)",
                        kFailed);
    }
    std::cout << summaryText(*certificate);
    return kSuccess;
}

ExitStatus show(const ShowOptions& options) {
    const auto certificate = load(options.certificate, options.privateKey);
    if (options.pem) {
        std::cout << certificate->toPem();
    } else if (options.json) {
        std::cout << summaryJson(*certificate) << "\n";
    } else {
        std::cout << summaryText(*certificate);
    }
    return kSuccess;
}

ExitStatus sign(const SignOptions& options) {
    const auto certificate = load(options.certificate, options.privateKey);
    const std::string message = readBytes(options.message, "message file");
    std::string signature;
    try {
        signature = certificate->sign(message);
    } catch (const std::runtime_error& error) {
        throw ToolError(
            "cannot sign with private key file " + quoted(options.privateKey) + ": " + error.what(),
            kUsageError);
    }
    // A key from another pair signs as well, but nobody could verify the result.
    if (!certificate->verify(message, signature)) {
        throw ToolError("private key file " + quoted(options.privateKey) +
                            " does not belong to certificate " + quoted(options.certificate),
                        kUsageError);
    }
    std::cout << signature << "\n";
    return kSuccess;
}

ExitStatus verify(const VerifyOptions& options) {
    if (options.signature == kStandardInput && options.message == kStandardInput) {
        throw ToolError("the signature and the message cannot both be read from standard input",
                        kUsageError);
    }
    const auto certificate = load(options.certificate, {});
    const std::string signature = readSignature(options.signature);
    const std::string message = readBytes(options.message, "message file");
    bool matches = false;
    try {
        matches = certificate->verify(message, signature);
    } catch (const std::runtime_error& error) {
        throw ToolError(
            "cannot verify with certificate " + quoted(options.certificate) + ": " + error.what(),
            kUsageError);
    }
    if (!matches) {
        throw ToolError("the signature does NOT match " + describeInput(options.message), kFailed);
    }
    std::cout << "the signature matches " << describeInput(options.message) << "\n";
    return kSuccess;
}

}  // namespace tool
}  // namespace tls1
