// What the tests of the pair writer share: a directory of their own, a certificate over the tests'
// shared RSA-2048 key (the writer does not care about the key's size) and the two paths of a pair.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <openssl/rsa.h>
#include <boost/filesystem/path.hpp>

#include "openssl_handles.h"
#include "temporary_directory.h"
#include "test_certificates.h"

namespace tls1 {
namespace test {

inline const RSA* sharedRsa() { return EVP_PKEY_get0_RSA(sharedRsaKey()); }

struct Pair {
    boost::filesystem::path certificate;
    boost::filesystem::path key;
};

class PairWriterFixture : public ::testing::Test {
  protected:
    Pair pairNamed(const std::string& name) const {
        return {directory / (name + ".crt"), directory / (name + ".key")};
    }

    const TemporaryDirectory directory;
    const X509Handle testCertificate = makeCertificate();
};

}  // namespace test
}  // namespace tls1
