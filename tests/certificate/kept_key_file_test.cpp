// A generation over a kept key that leaves the key file as it is (ensure --keep-key): the
// certificate alone is replaced, under the rules for a replaced file; the key file is never
// opened, so its bytes, inode, times and mode stay. POSIX modes and inodes: Linux only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pair_files.h"
#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1_internal/entry.h"

namespace tls1 {
namespace {

struct stat statusOf(const boost::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(KeptKeyFile, OnlyTheCertificateIsReplaced) {
    const test::TemporaryDirectory directory;
    const boost::filesystem::path certificatePath = directory / "pair.crt";
    const boost::filesystem::path keyPath = directory / "pair.key";
    const std::string oldCertificate = test::toPemText(test::makeCertificate().get());
    const std::string key = test::toPemText(test::sharedRsaKey());
    test::writeFile(certificatePath, oldCertificate);
    test::writeFile(keyPath, key);
    ASSERT_EQ(chmod(keyPath.c_str(), 0640), 0);
    ASSERT_EQ(chmod(certificatePath.c_str(), 0604), 0);
    const struct stat keyBefore = statusOf(keyPath);
    const struct stat certificateBefore = statusOf(certificatePath);

    internal::GenerationRequest request;
    EVP_PKEY_up_ref(test::sharedRsaKey());
    request.key = EvpPkeyHandle(test::sharedRsaKey());
    request.keepKeyFile = true;
    ASSERT_TRUE(internal::generate("pair", directory.path(), std::move(request)).get());

    const test::PairOnDisk written = test::readPair(certificatePath, keyPath);
    EXPECT_TRUE(written.matching);
    EXPECT_EQ(written.keyText, key);
    EXPECT_NE(written.certificateText, oldCertificate);
    const struct stat keyAfter = statusOf(keyPath);
    const struct stat certificateAfter = statusOf(certificatePath);
    EXPECT_EQ(keyAfter.st_ino, keyBefore.st_ino);
    EXPECT_EQ(keyAfter.st_mtim.tv_sec, keyBefore.st_mtim.tv_sec);
    EXPECT_EQ(keyAfter.st_mtim.tv_nsec, keyBefore.st_mtim.tv_nsec);
    EXPECT_EQ(keyAfter.st_ctim.tv_nsec, keyBefore.st_ctim.tv_nsec);
    EXPECT_EQ(keyAfter.st_mode & 07777, 0640U);
    // Replaced as a whole (a new inode), its mode kept exactly.
    EXPECT_NE(certificateAfter.st_ino, certificateBefore.st_ino);
    EXPECT_EQ(certificateAfter.st_mode & 07777, 0604U);
    EXPECT_EQ(test::otherFiles(directory.path(), "pair"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tls1
