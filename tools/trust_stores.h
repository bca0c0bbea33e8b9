// The trust stores a peer's programs read, filled with a trusted certificate by their own tools:
// Debian's system store (update-ca-certificates), an NSS database (certutil) and a Java keystore
// (keytool). Every entry is named "tls1-" and the name given, so only entries of the tool's own
// are ever replaced or removed.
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
    std::string entry;            // "tls1-" and the name: the file, nickname or alias
};

// Each returns one line saying what it did. Throws a ToolError (status 1) when the store's tool
// is missing (naming Debian's package) or the store refuses (with the tool's own words).
std::string installInSystemStore(const StoreRequest& request, const X509* certificate);
std::string removeFromSystemStore(const StoreRequest& request);
std::string installInNss(const StoreRequest& request, const std::string& directory);
std::string removeFromNss(const StoreRequest& request, const std::string& directory);
std::string installInJava(const StoreRequest& request, const std::string& keystore,
                          const std::string& password);
std::string removeFromJava(const StoreRequest& request, const std::string& keystore,
                           const std::string& password);

}  // namespace tool
}  // namespace tls1
