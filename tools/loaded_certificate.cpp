#include "loaded_certificate.h"

#include "certificate_facts.h"
#include "input_files.h"
#include "private_key.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

LoadedCertificate loadCertificate(const std::string& certificateFile,
                                  const std::string& privateKeyFile, LibraryLog& log) {
    const std::string role = "certificate file";
    LoadedCertificate loaded;
    if (certificateFile == kStandardInput) {
        loaded.certificate = ICertificate::fromPublicKey(readBytes(certificateFile, role));
    } else {
        requireReadableFile(certificateFile, role);
        loaded.certificate = ICertificate::lookup(certificateFile, privateKeyFile);
        log.takeCauses();  // "Failed to read certificate file": the message below says it
    }
    if (loaded.certificate) loaded.parsed = parseCertificatePem(loaded.certificate->toPem());
    if (!loaded.parsed) {
        throw ToolError(describeInput(certificateFile) + " holds no readable PEM certificate",
                        kUsageError);
    }
    return loaded;
}

void requireMatchingKey(const LoadedCertificate& loaded, const std::string& certificateFile,
                        const std::string& privateKeyFile, ExitStatus status) {
    const EvpPkeyHandle key = readPrivateKey(privateKeyFile);
    if (!keyBelongsTo(loaded.parsed.get(), key.get())) {
        throw ToolError("private key file " + quoted(privateKeyFile) +
                            " does not belong to certificate " + describeInput(certificateFile),
                        status);
    }
}

}  // namespace tool
}  // namespace tls1
