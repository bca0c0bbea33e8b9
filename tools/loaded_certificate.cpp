/*
 * Turns a certificate named on the command line into the library's object and OpenSSL's parsed
 * form of the same certificate, and checks that a private key goes with it. loadCertificate
 * decides whether the bytes are read here or by the library's lookup, then parses the PEM that the
 * library's object gives back, so both forms describe one certificate. requireMatchingKey needs
 * that parsed form, so it comes after a successful load.
 */
#include "loaded_certificate.h"

#include <boost/filesystem/operations.hpp>

#include "certificate_facts.h"
#include "input_files.h"
#include "private_key.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

namespace {

// The error_code overload does not throw: a path that is missing or cannot be examined counts as
// not regular, and in the form that takes DER it then goes through readBytes.
bool isRegularFile(const std::string& path) {
    boost::system::error_code error;
    return boost::filesystem::is_regular_file(path, error);
}

// The certificate as PEM text when the bytes are one DER certificate; empty otherwise.
std::string pemOfDer(const std::string& bytes) {
    // A PEM marker anywhere in the bytes leaves them to the library as they are, without a try at
    // DER.
    if (bytes.find("-----BEGIN") != std::string::npos) return {};
    const X509Handle certificate = parseCertificate(bytes);
    return certificate ? pemText(certificate.get()) : std::string();
}

}  // namespace

LoadedCertificate loadCertificate(const std::string& certificateFile,
                                  const std::string& privateKeyFile, LibraryLog& log,
                                  CertificateForm form) {
    const std::string role = "certificate file";
    LoadedCertificate loaded;
    // Standard input, or a pipe named as a file (the shell's <(...)), can be read once: its
    // bytes serve both. The library reads only regular files.
    const bool fromInput = certificateFile == kStandardInput ||
                           (form == CertificateForm::kPemOrDer && !isRegularFile(certificateFile));
    // In the PEM form a named file is not read here, since lookup is given its path.
    const std::string bytes =
        form == CertificateForm::kPemOrDer || fromInput ? readBytes(certificateFile, role) : "";
    const std::string der = form == CertificateForm::kPemOrDer ? pemOfDer(bytes) : "";
    if (!der.empty()) {
        loaded.certificate = ICertificate::fromPublicKey(der);
    } else if (fromInput) {
        loaded.certificate = ICertificate::fromPublicKey(bytes);
    } else {
        requireReadableFile(certificateFile, role);
        loaded.certificate = ICertificate::lookup(certificateFile, privateKeyFile);
        log.takeCauses();  // "Failed to read certificate file": the message below says it
    }
    // A null certificate leaves parsed null too, so the one test below catches both a refusal by
    // the library and PEM that does not parse.
    if (loaded.certificate) loaded.parsed = parseCertificatePem(loaded.certificate->toPem());
    if (!loaded.parsed) {
        throw ToolError(
            describeInput(certificateFile) + (form == CertificateForm::kPemOrDer
                                                  ? " holds no readable PEM or DER certificate"
                                                  : " holds no readable PEM certificate"),
            kUsageError);
    }
    return loaded;
}

EvpPkeyHandle requireMatchingKey(const LoadedCertificate& loaded,
                                 const std::string& certificateFile,
                                 const std::string& privateKeyFile, ExitStatus status) {
    return requireMatchingKey(loaded, certificateFile, privateKeyFile,
                              readPrivateKey(privateKeyFile), status);
}

// Takes the key by value and hands the same handle back on a match, so the file is not read twice.
EvpPkeyHandle requireMatchingKey(const LoadedCertificate& loaded,
                                 const std::string& certificateFile,
                                 const std::string& privateKeyFile, EvpPkeyHandle key,
                                 ExitStatus status) {
    if (!keyBelongsTo(loaded.parsed.get(), key.get())) {
        throw ToolError("private key file " + quoted(privateKeyFile) +
                            " does not belong to certificate " + describeInput(certificateFile),
                        status);
    }
    return key;
}

}  // namespace tool
}  // namespace tls1
