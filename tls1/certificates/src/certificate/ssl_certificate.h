// The one implementation of the certificate interface, over an OpenSSL X509.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "tls1/certificate.h"

namespace tls1 {

// Made only from a certificate already read or built, so that every object holds one: the
// static functions of ICertificate read or build first and make the object last.
class SslCertificate final : public ICertificate {
  public:
    // A certificate from its file, with the path of its key file (not opened here). Both paths
    // are stored in preferred form. `certificate` must not be empty.
    SslCertificate(const boost::filesystem::path& certificatePath,
                   const boost::filesystem::path& privateKeyPath, X509Handle certificate);

    // A certificate held in memory only, such as one read from PEM text: both paths stay empty.
    // `certificate` must not be empty.
    explicit SslCertificate(X509Handle certificate);

    SslCertificate(const SslCertificate&) = delete;
    SslCertificate& operator=(const SslCertificate&) = delete;
    ~SslCertificate() override;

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
    // Always empty: key files are written and read without one, and generation hands the
    // builder the same empty text. Kept on purpose, as the object's record of that passphrase.
    std::string m_passphrase;
    X509Handle m_certificate;
};

}  // namespace tls1
