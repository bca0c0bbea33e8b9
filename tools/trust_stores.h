// The trust stores a peer's programs read, filled with a trusted certificate by their own tools:
// Debian's system store (update-ca-certificates), an NSS database (certutil) and a Java keystore
// (keytool). Every entry is named "tls1-" and a name of the trusted file's own, and an entry of
// that name is replaced or removed only when it holds an earlier copy of the file's certificate
// (or the name was given), so another file's entry, or a certificate put there by anyone else,
// is left as it is.
#pragma once

#include <string>

#include "openssl_handles.h"

namespace tls1 {
namespace tool {

// Where the system store takes local certificates, and where update-ca-certificates links them.
constexpr const char* kSystemCertificates = "/usr/local/share/ca-certificates";
constexpr const char* kSystemLinks = "/etc/ssl/certs";

// Java's default password of its keystores (the JDK's cacerts has it), used when none is given.
constexpr const char* kJavaDefaultPassword = "changeit";

struct StoreRequest {
    std::string certificateFile;  // the trusted file, PEM
    const X509* certificate;      // the certificate it holds
    std::string entry;            // "tls1-" and the name: the file, nickname or alias
    bool named;                   // the name was given: its entry goes whatever it holds
};

// Each returns one line saying what it did. Throws a ToolError (status 1) when the store's tool
// is missing (naming Debian's package) or the store refuses (with the tool's own words), and
// (status 2) when the entry of the default name holds a certificate of another subject and key.
std::string installInSystemStore(const StoreRequest& request);
std::string removeFromSystemStore(const StoreRequest& request);
std::string installInNss(const StoreRequest& request, const std::string& directory);
std::string removeFromNss(const StoreRequest& request, const std::string& directory);
std::string installInJava(const StoreRequest& request, const std::string& keystore,
                          const std::string& password);
std::string removeFromJava(const StoreRequest& request, const std::string& keystore,
                           const std::string& password);

}  // namespace tool
}  // namespace tls1
