// The one implementation of the certificate interface, over an OpenSSL X509.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "sign_key_cache.h"
#include "system_info.h"
#include "tls1/certificate.h"

namespace tls1 {

class SslCertificate final : public ICertificate {
  public:
    // From a certificate file, remembering the key file's path (not opened). Throws
    // std::runtime_error "Failed to read certificate file" when no certificate can be read.
    SslCertificate(const boost::filesystem::path& certificateFile,
                   const boost::filesystem::path& privateKeyFile);

    // From PEM text; the paths stay empty and hasCertificate() is false when none was read.
    explicit SslCertificate(const std::string& pemText);

    // Generates a new key pair and certificate for this host into directory/name.crt and .key.
    // Throws std::runtime_error with the builder's message on failure.
    SslCertificate(const std::string& name, const boost::filesystem::path& directory,
                   const SystemInfo& host);

    SslCertificate(const SslCertificate&) = delete;
    SslCertificate& operator=(const SslCertificate&) = delete;
    ~SslCertificate() override;

    bool hasCertificate() const noexcept { return m_certificate != nullptr; }

    bool isValid() const override;
    std::chrono::seconds remainingValidity() const override;
    std::string toPem() const override;
    std::string fingerprint() const override;
    std::string sign(const std::string& message) const override;
    bool verify(const std::string& message, const std::string& signature) const override;
    boost::filesystem::path certificatePath() const override;
    boost::filesystem::path privateKeyPath() const override;

  private:
    boost::filesystem::path m_certificatePath;
    boost::filesystem::path m_privateKeyPath;
    // Always empty: key files are written and read without one. Kept on purpose, as the one
    // place the builder takes a passphrase from.
    std::string m_passphrase;
    X509Handle m_certificate;
    mutable SignKeyCache m_signKeys;  // what sign parsed last; sign changes nothing else
};

}  // namespace tls1
