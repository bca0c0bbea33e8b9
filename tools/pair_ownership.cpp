/*
 * Decides whether the certificate in place may be overwritten by returning quietly when it may and
 * throwing when it may not. Existence and file kind are settled first, then the content is parsed
 * and its signature tested.
 */
#include "pair_ownership.h"

#include <optional>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "certificate_facts.h"
#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

void requireReplaceable(const std::string& certificateFile) {
    const std::string role = "certificate file";
    if (!pathExists(certificateFile, role)) return;
    // With an error_code a failed query answers false instead of throwing, so the read below
    // decides.
    boost::system::error_code error;
    if (boost::filesystem::is_directory(certificateFile, error)) return;
    // A FIFO or a device holds no certificate the library would read: it is replaced.
    const std::optional<std::string> text = readKeptFileStart(certificateFile, role);
    if (!text) return;
    const X509Handle certificate = parseCertificate(*text);
    if (!certificate || signedByItself(certificate.get())) return;
    const CertificateFacts facts = readFacts(certificate.get());
    // Equal names do not prove self-signing: if issuer and subject are both CN=web.example but
    // another key signed, the first wording applies.
    const std::string why = facts.issuer == facts.subject
                                ? " is not signed by its own key"
                                : " was issued by " + quoted(facts.issuer);
    throw ToolError(quoted(certificateFile) + why + ", not made by tls1-cert; --force replaces it",
                    kUsageError);
}

}  // namespace tool
}  // namespace tls1
