// The key file is never readable by others, whatever the umask and whatever stood at its path (a
// new key by nobody but its owner), and a link at either path is replaced itself: its target is
// never written.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "pair_files.h"
#include "scoped_umask.h"
#include "test_certificates.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

enum class AtKeyPath { nothing, looseFile, links };

struct PermissionCase {
    mode_t umask;
    AtKeyPath before;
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

class KeyPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(KeyPermissions, KeyIsOwnerOnlyAndLinkTargetsAreNeverWritten) {
    const PermissionCase& param = GetParam();
    const test::TemporaryDirectory directory;
    const test::TemporaryDirectory elsewhere;
    const boost::filesystem::path target = elsewhere / "target";
    const boost::filesystem::path dangling = elsewhere / "dangling";
    const std::string targetText = "not to be touched\n";
    const test::ScopedUmask mask(param.umask);

    if (param.before == AtKeyPath::looseFile) {
        test::writeFile(directory / "k.key", "an old key file\n");
        ASSERT_EQ(chmod((directory / "k.key").c_str(), 0644), 0);
    } else if (param.before == AtKeyPath::links) {
        test::writeFile(target, targetText);
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        boost::filesystem::create_symlink(target, directory / "k.key");
        boost::filesystem::create_symlink(dangling, directory / "k.crt");
    }

    std::unique_ptr<ICertificate> certificate;
    std::map<ino_t, mode_t> modesAtCreation;
    {
        CreationModes watching(directory.path());
        certificate = ICertificate::generate("k", directory.path()).get();
        modesAtCreation = watching.stop();
    }
    ASSERT_NE(certificate, nullptr);

    const boost::filesystem::path keyPath = directory / "k.key";
    struct stat key;
    ASSERT_EQ(lstat(keyPath.c_str(), &key), 0);
    EXPECT_TRUE(S_ISREG(key.st_mode)) << "the key path is no longer a plain file";
    // A key that replaces a 0644 one loses the bit for others; a new one is owner-only.
    EXPECT_EQ(key.st_mode & 0777, param.before == AtKeyPath::looseFile ? 0640u : 0600u);
    // Seen while it was still empty under its temporary name, it granted no more than that.
    const auto created = modesAtCreation.find(key.st_ino);
    if (created != modesAtCreation.end()) {
        EXPECT_EQ(created->second & 0777 & ~key.st_mode, 0u)
            << std::oct << "mode at creation " << (created->second & 0777);
    }

    struct stat certificateFile;
    ASSERT_EQ(lstat((directory / "k.crt").c_str(), &certificateFile), 0);
    EXPECT_TRUE(S_ISREG(certificateFile.st_mode));
    EXPECT_EQ(certificateFile.st_mode & 0777, 0666u & ~param.umask);
    EXPECT_TRUE(test::readPair(directory / "k.crt", keyPath).matching);

    if (param.before == AtKeyPath::links) {
        EXPECT_EQ(test::readFile(target), targetText);
        struct stat targetStatus;
        ASSERT_EQ(stat(target.c_str(), &targetStatus), 0);
        EXPECT_EQ(targetStatus.st_mode & 0777, 0644u);
        EXPECT_FALSE(boost::filesystem::exists(boost::filesystem::symlink_status(dangling)));
    }
    EXPECT_TRUE(test::otherFiles(directory.path(), "k").empty());
}

std::string caseName(const ::testing::TestParamInfo<PermissionCase>& info) {
    static const char* const what[] = {"Fresh", "Over0644File", "OverSymlinks"};
    return std::string(what[static_cast<int>(info.param.before)]) + "Umask0" +
           std::to_string((info.param.umask >> 6) & 7) +
           std::to_string((info.param.umask >> 3) & 7) + std::to_string(info.param.umask & 7);
}

// Each case generates an RSA-4096 pair; umask 000 is the one that would expose a careless mode.
INSTANTIATE_TEST_SUITE_P(UmasksAndWhatStoodThere, KeyPermissions,
                         ::testing::Values(PermissionCase{000, AtKeyPath::nothing},
                                           PermissionCase{022, AtKeyPath::nothing},
                                           PermissionCase{077, AtKeyPath::nothing},
                                           PermissionCase{000, AtKeyPath::looseFile},
                                           PermissionCase{022, AtKeyPath::links}),
                         caseName);

}  // namespace
}  // namespace tls1
