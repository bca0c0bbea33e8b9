/*
 * Judges a server certificate against the address it was fetched for, renders it for display or
 * storage, reads back a stored copy and compares two certificates. The functions share no state of
 * their own, but OpenSSL's error queue is common to the thread, so those that may leave entries
 * there clear it before returning or throwing. Certificates passed in stay owned by the caller; a
 * certificate read from a file is handed over in an owning handle.
 */
#include "peer_trust.h"

#include <iomanip>
#include <optional>
#include <sstream>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "certificate_summary.h"
#include "input_files.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

std::string whyNotTrusted(const X509* certificate, const PeerAddress& server) {
    X509* const subject = const_cast<X509*>(certificate);
    // The subject's common name is not looked at: TLS clients go by subjectAltName alone.
    const unsigned int flags =
        X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;
    // Both checks return 1 for a match, 0 for none and a negative value for an error such as a
    // malformed address, so anything but 1 counts as not named.
    const int named = server.isIpAddress ? X509_check_ip_asc(subject, server.host.c_str(), flags)
                                         : X509_check_host(subject, server.host.c_str(),
                                                           server.host.size(), flags, nullptr);
    ERR_clear_error();
    if (named != 1) {
        return "it does not name " + quoted(server.host) + " (it names " +
               listedText(altNames(certificate)) + ")";
    }
    const CertificateFacts facts = readFacts(certificate);
    if (facts.notYetValid) return "it is not valid before " + facts.notBefore;
    // The comparison gives 0 when the date cannot be read, so such a certificate is refused along
    // with expired ones.
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        ERR_clear_error();
        return "it expired on " + facts.notAfter;
    }
    return {};
}

std::string trustSummary(const CertificateFacts& facts) {
    std::ostringstream text;
    const auto line = [&text](const char* label, const std::string& value) {
        // The longest label, "sha256 fingerprint:", takes 19 characters, so a width of 21 leaves
        // two spaces before the value. The width applies to the label alone.
        text << std::left << std::setw(21) << (std::string(label) + ":") << value << "\n";
    };
    line("subject", printable(facts.subject));
    line("alt names", listedText(facts.altNames));
    line("not before", facts.notBefore);
    line("not after", facts.notAfter);
    line("sha256 fingerprint", facts.sha256Fingerprint);
    line("spki pin", facts.spkiPin);
    return text.str();
}

std::string pemOf(const X509* certificate) {
    const BioHandle memory(BIO_new(BIO_s_mem()));
    if (!memory || PEM_write_bio_X509(memory.get(), const_cast<X509*>(certificate)) != 1) {
        ERR_clear_error();
        throw ToolError("cannot write the certificate as PEM: out of memory", kFailed);
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &data);
    // The pointer leads into the BIO's own buffer, so the bytes are copied before the handle frees
    // it.
    return std::string(data, static_cast<std::size_t>(length));
}

X509Handle readTrustedFile(const std::string& path) {
    const std::string role = "trusted certificate file";
    requireFile(path, role);
    const std::optional<std::string> text = readKeptFileStart(path, role);
    if (!text) throw UnusableFile(role + " " + quoted(path) + " is not a regular file");
    X509Handle certificate = parseCertificatePem(*text);
    if (!certificate) {
        throw ToolError(quoted(path) + " holds no readable PEM certificate", kUsageError);
    }
    return certificate;
}

bool sameKey(const X509* first, const X509* second) {
    // The result is 1 for equal keys, 0 for different ones and negative when the types differ or
    // cannot be compared; an RSA key against an EC key is therefore false.
    const int compared = EVP_PKEY_eq(X509_get0_pubkey(first), X509_get0_pubkey(second));
    ERR_clear_error();
    return compared == 1;
}

bool sameCertificate(const X509* first, const X509* second) { return X509_cmp(first, second) == 0; }

}  // namespace tool
}  // namespace tls1
