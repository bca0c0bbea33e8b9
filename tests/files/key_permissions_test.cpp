// The key file is never readable by others, whatever the umask and whatever stood at its path (a
// new key by nobody but its owner, one that replaces a 0644 key loses the bit for others), a
// replaced certificate keeps its mode, and a link at either path is replaced itself: its target
// is never written. The pair writer writes every case with the tests' shared RSA-2048 key (fast;
// it does not care about the key's size); whole RSA-4096 generations through the library's entry
// write those that would expose a careless mode.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "files/certificate_files.h"
#include "files/target_directory.h"
#include "generation_checks.h"
#include "pair_files.h"
#include "scoped_umask.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

enum class AtThePaths {
    nothing,
    looseKey,                // an old key file, 0644
    keyLinkAndDanglingLink,  // the key's path links to a 0644 file, the certificate's to nothing
    looseFiles,              // an old pair, both 0644
    linksToFiles,            // both paths link to 0644 files
};

struct PermissionCase {
    mode_t umask;
    AtThePaths before;
};

// Watches the directory while a generation runs and notes each new file's inode and mode as
// soon as it appears, before it is written and put in place.
class CreationModes {
  public:
    explicit CreationModes(const boost::filesystem::path& directory)
        : m_directory(directory), m_descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_descriptor < 0 || inotify_add_watch(m_descriptor, directory.c_str(), IN_CREATE) < 0) {
            throw std::runtime_error("inotify");
        }
        m_thread = std::thread([this] { watch(); });
    }
    ~CreationModes() {
        stop();
        close(m_descriptor);
    }
    CreationModes(const CreationModes&) = delete;
    CreationModes& operator=(const CreationModes&) = delete;

    // Inode to mode at creation, for every file seen; read after stop().
    std::map<ino_t, mode_t> stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_modes;
    }

  private:
    void watch() {
        alignas(inotify_event) std::array<char, 4096> buffer;
        while (!m_stop) {
            pollfd waiting{m_descriptor, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const ssize_t length = read(m_descriptor, buffer.data(), buffer.size());
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                struct stat status;
                if (event->len > 0 && lstat((m_directory / event->name).c_str(), &status) == 0) {
                    m_modes.emplace(status.st_ino, status.st_mode);
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    boost::filesystem::path m_directory;
    int m_descriptor;
    std::atomic<bool> m_stop{false};
    std::map<ino_t, mode_t> m_modes;
    std::thread m_thread;
};

// What stood at the paths of the pair named "k" in the directory, and the texts that must stay
// as they are in the other directory.
class WhatStoodThere {
  public:
    WhatStoodThere(const PermissionCase& param, const fs::path& directory)
        : m_before(param.before), m_elsewhere() {
        switch (m_before) {
            case AtThePaths::nothing:
                break;
            case AtThePaths::looseKey:
                looseFile(directory / "k.key", "an old key file\n");
                break;
            case AtThePaths::looseFiles:
                looseFile(directory / "k.crt", "old certificate\n");
                looseFile(directory / "k.key", "old key\n");
                break;
            case AtThePaths::keyLinkAndDanglingLink:
                looseFile(m_elsewhere / "target", kTargetText);
                fs::create_symlink(m_elsewhere / "target", directory / "k.key");
                fs::create_symlink(m_elsewhere / "dangling", directory / "k.crt");
                break;
            case AtThePaths::linksToFiles:
                looseFile(m_elsewhere / "target.crt", kTargetText);
                looseFile(m_elsewhere / "target.key", kTargetText);
                fs::create_symlink(m_elsewhere / "target.crt", directory / "k.crt");
                fs::create_symlink(m_elsewhere / "target.key", directory / "k.key");
                break;
        }
    }

    // The link targets are as they were and nothing was made at a dangling link's target.
    void expectUntouched() const {
        if (m_before == AtThePaths::keyLinkAndDanglingLink) {
            expectTargetUntouched(m_elsewhere / "target");
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_elsewhere / "dangling")));
        } else if (m_before == AtThePaths::linksToFiles) {
            expectTargetUntouched(m_elsewhere / "target.crt");
            expectTargetUntouched(m_elsewhere / "target.key");
        }
    }

    unsigned expectedKeyMode() const {
        return m_before == AtThePaths::looseKey || m_before == AtThePaths::looseFiles ? 0640u
                                                                                      : 0600u;
    }
    unsigned expectedCertificateMode(mode_t umask) const {
        return m_before == AtThePaths::looseFiles ? 0644u : 0666u & ~umask;
    }

  private:
    static constexpr const char* kTargetText = "not to be touched\n";

    static void looseFile(const fs::path& path, const std::string& text) {
        test::writeFile(path, text);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    static void expectTargetUntouched(const fs::path& target) {
        EXPECT_EQ(test::readFile(target), kTargetText) << target;
        struct stat status;
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644u) << target;
    }

    AtThePaths m_before;
    const test::TemporaryDirectory m_elsewhere;
};

// Writes the pair "k" with `write` over what the case puts there, under the case's umask, and
// checks the modes (also as each file was created), the links' targets and that nothing else is
// left in the directory.
void expectKeyOwnerOnly(const PermissionCase& param, const fs::path& directory,
                        const std::function<void()>& write) {
    const WhatStoodThere before(param, directory);
    std::map<ino_t, mode_t> modesAtCreation;
    {
        const test::ScopedUmask mask(param.umask);
        CreationModes watching(directory);
        write();
        modesAtCreation = watching.stop();
    }

    const fs::path keyPath = directory / "k.key";
    struct stat key;
    ASSERT_EQ(lstat(keyPath.c_str(), &key), 0);
    EXPECT_TRUE(S_ISREG(key.st_mode)) << "the key path is no longer a plain file";
    EXPECT_EQ(key.st_mode & 07777, before.expectedKeyMode());
    // Seen while it was still empty under its temporary name, it granted no more than that.
    const auto created = modesAtCreation.find(key.st_ino);
    if (created != modesAtCreation.end()) {
        EXPECT_EQ(created->second & 0777 & ~key.st_mode, 0u)
            << std::oct << "mode at creation " << (created->second & 0777);
    }

    struct stat certificateFile;
    ASSERT_EQ(lstat((directory / "k.crt").c_str(), &certificateFile), 0);
    EXPECT_TRUE(S_ISREG(certificateFile.st_mode))
        << "the certificate path is no longer a plain file";
    EXPECT_EQ(certificateFile.st_mode & 07777, before.expectedCertificateMode(param.umask));

    EXPECT_TRUE(test::readPair(directory / "k.crt", keyPath).matching);
    EXPECT_EQ(test::readFile(keyPath).rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
    EXPECT_NE(test::readKeyWithoutPassphrase(keyPath), nullptr);
    before.expectUntouched();
    EXPECT_TRUE(test::otherFiles(directory, "k").empty());
}

// The pair writer, each case in a directory of its own.
TEST(PairWriterKeyPermissions, KeyModeWhateverTheUmaskAndWhatWasThere) {
    const X509Handle testCertificate = test::makeCertificate();
    for (const PermissionCase c :
         {PermissionCase{000, AtThePaths::nothing}, PermissionCase{022, AtThePaths::nothing},
          PermissionCase{000, AtThePaths::looseFiles}, PermissionCase{022, AtThePaths::looseFiles},
          PermissionCase{022, AtThePaths::keyLinkAndDanglingLink},
          PermissionCase{022, AtThePaths::linksToFiles}}) {
        SCOPED_TRACE(::testing::Message()
                     << std::oct << "umask " << c.umask << ", case " << static_cast<int>(c.before));
        const test::TemporaryDirectory directory;
        expectKeyOwnerOnly(c, directory.path(), [&] {
            writeCertificateFiles(directory / "k.crt", directory / "k.key", testCertificate.get(),
                                  EVP_PKEY_get0_RSA(test::sharedRsaKey()));
        });
        EXPECT_EQ(test::readFile(directory / "k.crt"), test::toPemText(testCertificate.get()));
        const EvpPkeyHandle readBack = test::readKeyWithoutPassphrase(directory / "k.key");
        ASSERT_NE(readBack, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(readBack.get(), test::sharedRsaKey()), 1);
    }
}

// Whole generations, one case a test.
class KeyPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(KeyPermissions, KeyIsOwnerOnlyAndLinkTargetsAreNeverWritten) {
    const test::TemporaryDirectory directory;
    std::unique_ptr<ICertificate> certificate;
    expectKeyOwnerOnly(GetParam(), directory.path(),
                       [&] { certificate = ICertificate::generate("k", directory.path()).get(); });
    EXPECT_NE(certificate, nullptr);
}

std::string caseName(const ::testing::TestParamInfo<PermissionCase>& info) {
    std::string what;
    switch (info.param.before) {
        case AtThePaths::nothing:
            what = "Fresh";
            break;
        case AtThePaths::looseKey:
            what = "Over0644File";
            break;
        case AtThePaths::looseFiles:
            what = "Over0644Pair";
            break;
        case AtThePaths::keyLinkAndDanglingLink:
            what = "OverSymlinks";
            break;
        case AtThePaths::linksToFiles:
            what = "OverSymlinksToFiles";
            break;
    }
    return what + "Umask0" + std::to_string((info.param.umask >> 6) & 7) +
           std::to_string((info.param.umask >> 3) & 7) + std::to_string(info.param.umask & 7);
}

// Each case generates an RSA-4096 pair; umask 000 is the one that would expose a careless mode.
INSTANTIATE_TEST_SUITE_P(UmasksAndWhatStoodThere, KeyPermissions,
                         ::testing::Values(PermissionCase{000, AtThePaths::nothing},
                                           PermissionCase{022, AtThePaths::nothing},
                                           PermissionCase{077, AtThePaths::nothing},
                                           PermissionCase{000, AtThePaths::looseKey},
                                           PermissionCase{022, AtThePaths::keyLinkAndDanglingLink}),
                         caseName);

// A FIFO no one writes to, or a device, where the writer reads the old files: a plain open()
// of a FIFO waits for a writer for ever. The directory's readers answer at once (nothing to
// read, copy or rewrite), and a FIFO at either path is replaced like a link. An alarm ends the
// test program should anything wait.
TEST(PairWriterOddFiles, FifoOrDeviceWhereTheOldFilesWereIsNeitherWaitedOnNorRead) {
    const test::TemporaryDirectory directory;
    ASSERT_EQ(mkfifo((directory / "k.crt").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((directory / "k.key").c_str(), 0644), 0);
    std::vector<FileName> odd{"k.crt"};
    // The zero device's own node (root may make one where the file system allows devices).
    if (mknod((directory / "zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) {
        odd.push_back("zero");
    }
    alarm(60);
    const TargetDirectory target(directory.path());
    ASSERT_TRUE(target.opened());
    const test::TemporaryDirectory elsewhere;
    test::writeFile(elsewhere / "copy", "");
    const int copy = open((elsewhere / "copy").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(copy, 0);
    for (const FileName& name : odd) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(target.plainFile(name));
        EXPECT_FALSE(target.readFile(name));
        EXPECT_FALSE(target.openForWriting(name));
        target.copyAttributes(name, copy);
    }
    close(copy);

    writeCertificateFiles(directory / "k.crt", directory / "k.key", test::makeCertificate().get(),
                          EVP_PKEY_get0_RSA(test::sharedRsaKey()));
    alarm(0);
    EXPECT_TRUE(fs::is_regular_file(directory / "k.crt"));
    EXPECT_TRUE(fs::is_regular_file(directory / "k.key"));
    EXPECT_TRUE(test::readPair(directory / "k.crt", directory / "k.key").matching);
    EXPECT_EQ(fs::status(directory / "k.key").permissions(), fs::perms(0600));
}

}  // namespace
}  // namespace tls1
