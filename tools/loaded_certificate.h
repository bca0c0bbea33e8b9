// A certificate named on the command line, loaded through the library, with the certificate's
// own OpenSSL form beside it for what the interface does not tell.
#pragma once

#include <memory>
#include <string>

#include "library_log.h"
#include "openssl_handles.h"
#include "tls1/certificate.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

struct LoadedCertificate {
    std::unique_ptr<ICertificate> certificate;
    X509Handle parsed;
};

// The forms a command reads a certificate in. show, check and verify take DER too, told by the
// content, never by the file's name; sign and ensure take the PEM that the library writes and
// signs with.
enum class CertificateForm { kPem, kPemOrDer };

// From the file (read by lookup, which remembers privateKeyFile) or, for "-", from standard
// input (read by fromPublicKey), as for a pipe named as a file in the forms that take DER; a
// DER certificate is handed to fromPublicKey as PEM text.
// Throws a usage ToolError naming the input and the cause; the library's own line about it is
// taken from the log, as the message says the same.
LoadedCertificate loadCertificate(const std::string& certificateFile,
                                  const std::string& privateKeyFile, LibraryLog& log,
                                  CertificateForm form = CertificateForm::kPem);

// The key read from the private key file; throws a ToolError with `status` unless it belongs to
// the certificate, and a usage error for a key that cannot be used at all.
EvpPkeyHandle requireMatchingKey(const LoadedCertificate& loaded,
                                 const std::string& certificateFile,
                                 const std::string& privateKeyFile, ExitStatus status);

// The same for a key already read from privateKeyFile.
EvpPkeyHandle requireMatchingKey(const LoadedCertificate& loaded,
                                 const std::string& certificateFile,
                                 const std::string& privateKeyFile, EvpPkeyHandle key,
                                 ExitStatus status);

}  // namespace tool
}  // namespace tls1
