// sign parses its key from memory, with the key file closed: a renewal can replace the file
// meanwhile, and nothing holds it open longer than the read. An interposer of OpenSSL's PEM key
// reader in this program looks, at the moment of parsing, for a descriptor on the key file.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "temporary_directory.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace {

// The key file's identity while a test watches it; st_ino 0: none.
std::atomic<ino_t> g_watchedInode{0};
std::atomic<dev_t> g_watchedDevice{0};
std::atomic<int> g_parses{0};
std::atomic<int> g_parsesWithTheFileOpen{0};

// Whether any descriptor of this process is open on the watched file.
bool watchedFileIsOpen() {
    DIR* const descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) std::abort();
    bool open = false;
    while (const dirent* entry = readdir(descriptors)) {
        struct stat status;
        const int descriptor = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || descriptor == dirfd(descriptors)) continue;
        if (fstat(descriptor, &status) == 0 && status.st_ino == g_watchedInode.load() &&
            status.st_dev == g_watchedDevice.load()) {
            open = true;
        }
    }
    closedir(descriptors);
    return open;
}

}  // namespace

// The library's key reads come here, ahead of libcrypto's definition.
extern "C" EVP_PKEY* PEM_read_bio_PrivateKey(BIO* bio, EVP_PKEY** key, pem_password_cb* callback,
                                             void* argument) {
    static auto* const real = reinterpret_cast<decltype(PEM_read_bio_PrivateKey)*>(
        dlsym(RTLD_NEXT, "PEM_read_bio_PrivateKey"));
    if (g_watchedInode.load() != 0) {
        ++g_parses;
        if (watchedFileIsOpen()) ++g_parsesWithTheFileOpen;
    }
    return real(bio, key, callback, argument);
}

namespace tls1 {
namespace {

TEST(KeyFileReading, NoDescriptorOnTheKeyFileWhileTheKeyIsParsed) {
    const test::TemporaryDirectory directory;
    const auto certificateFile = directory / "host.crt";
    const auto keyFile = directory / "host.key";
    test::writeFile(certificateFile, test::toPemText(test::makeCertificate().get()));
    test::writeFile(keyFile, test::toPemText(test::sharedRsaKey()));
    const auto certificate = ICertificate::lookup(certificateFile, keyFile);
    ASSERT_NE(certificate, nullptr);

    struct stat status;
    ASSERT_EQ(stat(keyFile.c_str(), &status), 0);
    g_watchedDevice = status.st_dev;
    g_watchedInode = status.st_ino;
    const std::string signature = certificate->sign("a message");
    g_watchedInode = 0;

    EXPECT_FALSE(signature.empty());
    EXPECT_GE(g_parses.load(), 1);
    EXPECT_EQ(g_parsesWithTheFileOpen.load(), 0);
}

}  // namespace
}  // namespace tls1
