// Regenerating over a pair that administrators set up, or in a directory that is hostile: the
// files keep their owner, group and mode, the old certificate comes back whoever owns it, odd
// directory permissions and long names work, and nothing is written outside the directory.
// Runs the writer over the tests' shared RSA-2048 key; the unprivileged side in forked children.
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "files/certificate_files.h"
#include "pair_files.h"
#include "shell_command.h"
#include "syscall_hooks.h"
#include "test_certificates.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

struct User {
    uid_t uid;
    gid_t gid;
};
constexpr User kNobody{65534, 65534};
constexpr User kDaemon{1, 1};

struct Pair {
    fs::path certificate;
    fs::path key;
};

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) throw std::runtime_error("no file " + path.string());
    return status;
}

// Runs a command of the acl and attr packages; throws when it fails.
void run(const std::string& commandLine) {
    if (test::runCommand(commandLine).exitCode != 0) {
        throw std::runtime_error("failed: " + commandLine);
    }
}

// The value of the file's extended attribute; empty when it has none of that name.
std::string attributeOf(const fs::path& path, const std::string& name) {
    return test::runCommand("getfattr --only-values -n " + name + " " + test::quoted(path) +
                            " 2>/dev/null")
        .output;
}

// The file's access list as getfacl prints it, without the header.
std::string accessListOf(const fs::path& path) {
    return test::runCommand("getfacl --omit-header " + test::quoted(path) + " 2>/dev/null").output;
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void setOwnerAndMode(const fs::path& path, User owner, mode_t mode) {
    if (lchown(path.c_str(), owner.uid, owner.gid) != 0 || chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot set up " + path.string());
    }
}

X509Handle oldCertificateNamed(const std::string& commonName) {
    test::CertificateOptions options;
    options.commonName = commonName;
    return test::makeCertificate(options);
}

class ReplacedPair : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to set owners and switch users";
        fs::permissions(directory.path(), fs::perms(0755));
    }

    Pair pairIn(const fs::path& place, const std::string& name = "host") const {
        return {place / (name + ".crt"), place / (name + ".key")};
    }
    void placeOldPair(const Pair& pair, User owner, mode_t certificateMode, mode_t keyMode) const {
        test::writeFile(pair.certificate, oldCertificate);
        test::writeFile(pair.key, oldKey);
        setOwnerAndMode(pair.certificate, owner, certificateMode);
        setOwnerAndMode(pair.key, owner, keyMode);
    }
    // The writer's message; empty when it succeeded.
    std::string write(const Pair& pair) const {
        try {
            writeCertificateFiles(pair.certificate, pair.key, certificate.get(), rsa());
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return {};
    }
    // The same, in a child process that runs as the user.
    std::string writeAs(User user, const Pair& pair) const {
        return runAs(user, [&] { return write(pair); });
    }
    // What `call` answers in a child process that runs as the user.
    std::string runAs(User user, const std::function<std::string()>& call) const {
        int channel[2];
        if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork");
        if (child == 0) {
            close(channel[0]);
            if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) {
                _exit(2);
            }
            const std::string message = call();
            const ssize_t written = ::write(channel[1], message.data(), message.size());
            _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
        }
        close(channel[1]);
        std::string message;
        char buffer[256];
        for (ssize_t length; (length = read(channel[0], buffer, sizeof buffer)) > 0;) {
            message.append(buffer, static_cast<std::size_t>(length));
        }
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child");
        return message;
    }

    void expectNewPair(const Pair& pair) const {
        EXPECT_EQ(test::readFile(pair.certificate), test::toPemText(certificate.get()));
        EXPECT_TRUE(test::readPair(pair.certificate, pair.key).matching);
    }
    void expectOnlyThePair(const fs::path& place, const std::string& name = "host") const {
        EXPECT_EQ(test::otherFiles(place, name), std::vector<std::string>{});
    }

    static const RSA* rsa() { return EVP_PKEY_get0_RSA(test::sharedRsaKey()); }

    const test::TemporaryDirectory directory;
    const X509Handle certificate = test::makeCertificate();
    const std::string oldCertificate = test::toPemText(oldCertificateNamed("old.example").get());
    const std::string oldKey = "old key\n";
};

// Root regenerating a service account's pair: owner and group stay, the certificate keeps its
// mode and the key loses any bit for others and group write. Each is settled before the first
// byte is written. The service regenerating root's pair in its own directory cannot give the
// files root's owner and group: the certificate still keeps its mode exactly, the key loses its
// group bits.
TEST_F(ReplacedPair, FilesKeepOwnerGroupAndModes) {
    struct Case {
        bool byTheService;  // nobody writes over root's pair; otherwise root over nobody's
        mode_t certificateMode;
        mode_t keyMode;
        mode_t newKeyMode;
    };
    for (const Case c : {Case{false, 0644, 0644, 0640}, Case{false, 0640, 0640, 0640},
                         Case{false, 0600, 0600, 0600}, Case{false, 0444, 0666, 0640},
                         Case{true, 0644, 0640, 0600}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "old modes " << c.certificateMode << " "
                                          << c.keyMode << (c.byTheService ? " by nobody" : ""));
        const Pair pair = pairIn(directory.path());
        placeOldPair(pair, c.byTheService ? User{0, 0} : kNobody, c.certificateMode, c.keyMode);
        if (c.byTheService) setOwnerAndMode(directory.path(), kNobody, 0755);

        const test::FirstWrites writes;
        ASSERT_EQ(c.byTheService ? writeAs(kNobody, pair) : write(pair), "");
        const auto firstWrites = writes.seen();
        if (c.byTheService) setOwnerAndMode(directory.path(), User{0, 0}, 0755);

        expectNewPair(pair);
        const struct stat certificateStatus = statusOf(pair.certificate);
        const struct stat keyStatus = statusOf(pair.key);
        EXPECT_EQ(certificateStatus.st_uid, kNobody.uid);
        EXPECT_EQ(certificateStatus.st_gid, kNobody.gid);
        EXPECT_EQ(keyStatus.st_uid, kNobody.uid);
        EXPECT_EQ(keyStatus.st_gid, kNobody.gid);
        EXPECT_EQ(certificateStatus.st_mode & 07777, c.certificateMode);
        EXPECT_EQ(keyStatus.st_mode & 07777, c.newKeyMode);
        expectOnlyThePair(directory.path());
        // A child's first writes are not seen here.
        if (c.byTheService) continue;
        const auto keyWrite = firstWrites.find(keyStatus.st_ino);
        ASSERT_NE(keyWrite, firstWrites.end());
        EXPECT_EQ(keyWrite->second.mode, c.newKeyMode) << "the mode was set after the first byte";
        EXPECT_EQ(keyWrite->second.owner, kNobody.uid);
        EXPECT_EQ(keyWrite->second.group, kNobody.gid);
    }
}

// An administrator gave the service account read access to the key with an access list and
// labelled both files: the new files take over the access list and the attributes before their
// first byte, so the service still reads its key. The key's mode rule still applies, and the
// access list's mask follows its group bits: write access granted by the list goes with them.
TEST_F(ReplacedPair, AccessListAndAttributesAreTakenOverBeforeTheFirstByte) {
    struct Case {
        mode_t keyMode;
        const char* grant;  // to nobody, by the access list of the old key
        mode_t newKeyMode;
        const char* entry;  // as getfacl shows it on the new key
    };
    for (const Case c : {Case{0640, "r", 0640, "user:nobody:r--\n"},
                         Case{0664, "rw", 0640, "user:nobody:rw-\t#effective:r--\n"}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "key " << c.keyMode << " " << c.grant);
        const Pair pair = pairIn(directory.path());
        placeOldPair(pair, User{0, 0}, 0644, c.keyMode);
        run("setfacl -m u:nobody:" + std::string(c.grant) + " " + test::quoted(pair.key));
        run("setfattr -n user.note -v service-key " + test::quoted(pair.key));
        run("setfattr -n user.origin -v admin " + test::quoted(pair.certificate));
        const bool labelled = test::runCommand(
                                  "setfattr -n security.selinux -v "
                                  "system_u:object_r:cert_t:s0 " +
                                  test::quoted(pair.certificate) + " 2>/dev/null")
                                  .exitCode == 0;

        const test::FirstWrites writes;
        ASSERT_EQ(write(pair), "");
        const auto firstWrites = writes.seen();

        expectNewPair(pair);
        expectOnlyThePair(directory.path());
        EXPECT_EQ(statusOf(pair.key).st_mode & 07777, c.newKeyMode);
        const std::string accessList = accessListOf(pair.key);
        EXPECT_NE(accessList.find(c.entry), std::string::npos) << accessList;
        EXPECT_NE(accessList.find("mask::r--"), std::string::npos) << accessList;
        EXPECT_EQ(attributeOf(pair.key, "user.note"), "service-key");
        EXPECT_EQ(attributeOf(pair.certificate, "user.origin"), "admin");
        if (labelled) {
            EXPECT_EQ(attributeOf(pair.certificate, "security.selinux"),
                      "system_u:object_r:cert_t:s0");
        }
        EXPECT_EQ(runAs(kNobody,
                        [&] {
                            const int reading = open(pair.key.c_str(), O_RDONLY | O_CLOEXEC);
                            const int writing = open(pair.key.c_str(), O_WRONLY | O_CLOEXEC);
                            if (reading >= 0) close(reading);
                            if (writing >= 0) close(writing);
                            return std::string(reading >= 0 ? "reads" : "cannot read") +
                                   (writing >= 0 ? ", writes" : "");
                        }),
                  "reads");

        const auto keyWrite = firstWrites.find(statusOf(pair.key).st_ino);
        ASSERT_NE(keyWrite, firstWrites.end());
        EXPECT_TRUE(holds(keyWrite->second.attributes, "system.posix_acl_access"));
        EXPECT_TRUE(holds(keyWrite->second.attributes, "user.note"));
        EXPECT_EQ(keyWrite->second.mode, c.newKeyMode);
        const auto certificateWrite = firstWrites.find(statusOf(pair.certificate).st_ino);
        ASSERT_NE(certificateWrite, firstWrites.end());
        EXPECT_TRUE(holds(certificateWrite->second.attributes, "user.origin"));
    }
}

// The service replaces its own key, which it may write but not read (owner bits -w-), in its own
// directory: the key's access list is read without opening the file for reading, and still comes
// over to the new key. (Its user.* attributes cannot come: the kernel lets only a reader of the
// file read those.)
TEST_F(ReplacedPair, AccessListOfAKeyTheWriterCannotReadIsTakenOver) {
    const Pair pair = pairIn(directory.path());
    setOwnerAndMode(directory.path(), kNobody, 0755);
    placeOldPair(pair, kNobody, 0644, 0200);
    run("setfacl -m u:daemon:r " + test::quoted(pair.key));
    ASSERT_EQ(runAs(kNobody,
                    [&] {
                        const int reading = open(pair.key.c_str(), O_RDONLY | O_CLOEXEC);
                        if (reading >= 0) close(reading);
                        return std::string(reading >= 0 ? "reads" : "cannot read");
                    }),
              "cannot read");

    EXPECT_EQ(writeAs(kNobody, pair), "");
    setOwnerAndMode(directory.path(), User{0, 0}, 0755);

    expectNewPair(pair);
    expectOnlyThePair(directory.path());
    const std::string accessList = accessListOf(pair.key);
    EXPECT_NE(accessList.find("user:daemon:r--"), std::string::npos) << accessList;
    EXPECT_NE(accessList.find("mask::r--"), std::string::npos) << accessList;
    EXPECT_EQ(statusOf(pair.key).st_uid, kNobody.uid);
}

// A file system that keeps no access lists and no extended attributes (ramfs; tmpfs always keeps
// them) still takes the pair.
TEST_F(ReplacedPair, FileSystemWithoutAccessListsOrAttributesStillTakesThePair) {
    const fs::path mountPoint = directory / "ramfs";
    fs::create_directory(mountPoint);
    if (mount("ramfs", mountPoint.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        GTEST_SKIP() << "cannot mount a ramfs here (" << std::strerror(errno) << ")";
    }
    struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const Pair pair = pairIn(mountPoint);
    placeOldPair(pair, kNobody, 0644, 0640);
    ASSERT_NE(test::runCommand("setfacl -m u:daemon:r " + test::quoted(pair.key) + " 2>/dev/null")
                  .exitCode,
              0)
        << "this ramfs keeps access lists";

    EXPECT_EQ(write(pair), "");

    expectNewPair(pair);
    expectOnlyThePair(mountPoint);
    EXPECT_EQ(statusOf(pair.key).st_mode & 07777, 0640u);
}

// The steps that make the pair durable, in order, as letters: w (written), s (synced) and r
// (renamed into place) of C (the certificate) and K (the key), and sD, the directory synced.
// Repeats are written once; steps on other files (the old certificate's copy) are left out.
std::string durabilitySteps(const std::vector<test::FileEvent>& events, ino_t certificate,
                            ino_t key) {
    std::string steps;
    for (const test::FileEvent& event : events) {
        std::string step;
        if (event.kind == test::FileEvent::Kind::sync && event.directory) {
            step = "sD";
        } else if (event.inode == certificate || event.inode == key) {
            step = event.kind == test::FileEvent::Kind::write  ? "w"
                   : event.kind == test::FileEvent::Kind::sync ? "s"
                                                               : "r";
            step += event.inode == certificate ? "C" : "K";
        }
        if (step.empty() || (steps.size() >= step.size() &&
                             steps.compare(steps.size() - step.size(), step.size(), step) == 0)) {
            continue;
        }
        if (!steps.empty()) steps += ' ';
        steps += step;
    }
    return steps;
}

// Each file is synced after its last byte and before its rename, and the directory after the
// last rename; rewritten in place, each file is synced after its last byte, the certificate
// before the key is written.
TEST_F(ReplacedPair, EachFileIsSyncedBeforeItsRenameAndTheDirectoryAfterThem) {
    const Pair pair = pairIn(directory.path());
    placeOldPair(pair, kNobody, 0644, 0600);
    std::vector<test::FileEvent> events;
    {
        const test::FileEvents recording;
        ASSERT_EQ(write(pair), "");
        events = recording.seen();
    }
    expectNewPair(pair);
    EXPECT_EQ(durabilitySteps(events, statusOf(pair.certificate).st_ino, statusOf(pair.key).st_ino),
              "wC sC wK sK rC rK sD");

    // In place: the directory refuses the writer new files (see below).
    const Pair inPlace = pairIn(directory.path(), "in-place");
    placeOldPair(inPlace, kNobody, 0644, 0600);
    const ino_t certificateInode = statusOf(inPlace.certificate).st_ino;
    const ino_t keyInode = statusOf(inPlace.key).st_ino;
    EXPECT_EQ(runAs(kNobody,
                    [&] {
                        const test::FileEvents recording;
                        const std::string failure = write(inPlace);
                        return failure +
                               durabilitySteps(recording.seen(), certificateInode, keyInode);
                    }),
              "wC sC wK sK");
    expectNewPair(inPlace);
    EXPECT_EQ(statusOf(inPlace.certificate).st_ino, certificateInode);
}

// A group the writer cannot give the new key (it is not a member) takes no bits: the key stays
// closed to the writer's own group.
TEST_F(ReplacedPair, KeyGroupThatCannotBeGivenGetsNoAccess) {
    fs::permissions(directory.path(), fs::perms(0777));
    const Pair pair = pairIn(directory.path());
    placeOldPair(pair, kNobody, 0644, 0640);
    ASSERT_EQ(lchown(pair.key.c_str(), kNobody.uid, kDaemon.gid), 0);

    ASSERT_EQ(writeAs(kNobody, pair), "");

    expectNewPair(pair);
    const struct stat keyStatus = statusOf(pair.key);
    EXPECT_EQ(keyStatus.st_gid, kNobody.gid);
    EXPECT_EQ(keyStatus.st_mode & 07777, 0600u);
}

// Write and search but no read (0333): the directory cannot be opened to be synced, and the
// generation still succeeds once both files are in place.
TEST_F(ReplacedPair, DirectoryThatCannotBeReadIsWrittenWhole) {
    const fs::path place = directory / "write-only";
    fs::create_directory(place);
    const Pair pair = pairIn(place);
    placeOldPair(pair, kNobody, 0644, 0600);
    setOwnerAndMode(place, kNobody, 0333);

    EXPECT_EQ(writeAs(kNobody, pair), "");

    fs::permissions(place, fs::perms(0755));
    expectNewPair(pair);
    expectOnlyThePair(place);
}

constexpr const char* kKeyNarrowedInPlace =
    "Failed to create private key file: it can only be rewritten in place, and its access would "
    "narrow, so whoever opened it before could read the new key through that file. Make the "
    "directory writable, or narrow the key's access first.";

// A directory the writer cannot change, holding files it can: both are rewritten in place when
// the key keeps its access as it is. A key whose access would narrow (a bit for others, group
// write, an access list's grant through the mask) is refused before any byte changes, and the
// old pair stays. Where the key cannot be written, neither file changes.
TEST_F(ReplacedPair, UnwritableDirectoryWithWritableFilesIsWrittenInPlace) {
    struct Case {
        mode_t keyMode;
        const char* grant;  // to daemon, by the access list of the old key; null for none
        bool inPlace;
    };
    for (const Case c :
         {Case{0600, nullptr, true}, Case{0640, nullptr, true}, Case{0640, "r", true},
          Case{0644, nullptr, false}, Case{0604, nullptr, false}, Case{0660, nullptr, false},
          Case{0640, "rw", false}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "key " << c.keyMode << " "
                                          << (c.grant != nullptr ? c.grant : "no access list"));
        const Pair pair = pairIn(directory.path());
        placeOldPair(pair, kNobody, 0644, c.keyMode);
        if (c.grant != nullptr) {
            run("setfacl -m u:daemon:" + std::string(c.grant) + " " + test::quoted(pair.key));
        }
        const struct stat oldKeyStatus = statusOf(pair.key);
        const std::string oldAccessList = accessListOf(pair.key);
        const ino_t certificateInode = statusOf(pair.certificate).st_ino;

        const std::string failure = writeAs(kNobody, pair);

        EXPECT_EQ(statusOf(pair.certificate).st_ino, certificateInode);
        EXPECT_EQ(statusOf(pair.key).st_ino, oldKeyStatus.st_ino);
        EXPECT_EQ(statusOf(pair.certificate).st_mode & 07777, 0644u);
        EXPECT_EQ(statusOf(pair.key).st_mode, oldKeyStatus.st_mode);
        EXPECT_EQ(accessListOf(pair.key), oldAccessList);
        expectOnlyThePair(directory.path());
        if (c.inPlace) {
            EXPECT_EQ(failure, "");
            expectNewPair(pair);
        } else {
            EXPECT_EQ(failure, kKeyNarrowedInPlace);
            EXPECT_EQ(test::readFile(pair.certificate), oldCertificate);
            EXPECT_EQ(test::readFile(pair.key), oldKey);
        }
    }

    const Pair lockedKey = pairIn(directory.path(), "locked");
    placeOldPair(lockedKey, kNobody, 0644, 0640);
    ASSERT_EQ(lchown(lockedKey.key.c_str(), 0, 0), 0);
    EXPECT_EQ(writeAs(kNobody, lockedKey), "Failed to create private key file.");
    EXPECT_EQ(test::readFile(lockedKey.certificate), oldCertificate);
    EXPECT_EQ(test::readFile(lockedKey.key), oldKey);
}

// In a directory that refuses the writer new files, a link put at either path of the pair is
// never written through, even to a file the writer may write, and even when it is put there
// after the writer found plain files: root swaps it in when the writer's first new file is
// refused, before the writer opens the old files to rewrite them in place. The generation fails
// and the link's target keeps its bytes.
TEST_F(ReplacedPair, InPlaceWriteFollowsNoLink) {
    const test::TemporaryDirectory elsewhere;
    fs::permissions(elsewhere.path(), fs::perms(0755));
    for (const bool linkedKey : {true, false}) {
        SCOPED_TRACE(linkedKey ? "a link at the key's path" : "a link at the certificate's path");
        const Pair pair = pairIn(directory.path(), "linked");
        placeOldPair(pair, kNobody, 0644, 0600);
        const fs::path& linkPath = linkedKey ? pair.key : pair.certificate;
        const std::string& targetText = linkedKey ? oldKey : oldCertificate;
        const fs::path target = elsewhere / "target";
        test::writeFile(target, targetText);
        setOwnerAndMode(target, kNobody, 0600);

        int ready[2];
        int go[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
        bool swapped = false;
        // Root's side: swaps the link in when the writer (another process) says its file was
        // refused; ends unswapped when the writer never says so.
        std::thread swapper([&] {
            char byte = 0;
            if (read(ready[0], &byte, 1) != 1) return;
            fs::remove(linkPath);
            fs::create_symlink(target, linkPath);
            swapped = true;
            (void)::write(go[1], &byte, 1);
        });
        const test::AfterRefusedCreate hook([&] {
            char byte = 1;
            if (::write(ready[1], &byte, 1) == 1) (void)read(go[0], &byte, 1);
        });
        const std::string failure = writeAs(kNobody, pair);
        close(ready[1]);
        swapper.join();
        for (const int end : {ready[0], go[0], go[1]}) close(end);

        ASSERT_TRUE(swapped) << "the writer made no new file that was refused";
        EXPECT_NE(failure, "");
        EXPECT_TRUE(fs::is_symlink(linkPath));
        EXPECT_EQ(test::readFile(target), targetText);
        EXPECT_EQ(test::readFile(linkedKey ? pair.certificate : pair.key),
                  linkedKey ? oldCertificate : oldKey);
        fs::remove(pair.certificate);
        fs::remove(pair.key);
        fs::remove(target);
    }
}

// A descriptor another user opened on the key and keeps, in a child process running as that
// user: start() opens the file, contents() then reads through that descriptor what it sees now.
class HeldDescriptor {
  public:
    HeldDescriptor(User user, const fs::path& file) {
        int answer[2];
        int go[2];
        if (pipe2(answer, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        m_child = fork();
        if (m_child < 0) throw std::runtime_error("fork");
        if (m_child == 0) {
            close(answer[0]);
            close(go[1]);
            if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) {
                _exit(2);
            }
            const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (::write(answer[1], held >= 0 ? "o" : "-", 1) != 1) _exit(3);
            char byte;
            if (held < 0 || read(go[0], &byte, 1) != 1) _exit(0);
            std::string seen;
            char buffer[4096];
            for (ssize_t length; (length = pread(held, buffer, sizeof buffer,
                                                 static_cast<off_t>(seen.size()))) > 0;) {
                seen.append(buffer, static_cast<std::size_t>(length));
            }
            _exit(::write(answer[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size())
                      ? 0
                      : 3);
        }
        close(answer[1]);
        close(go[0]);
        m_answer = answer[0];
        m_go = go[1];
        char opened = 0;
        if (read(m_answer, &opened, 1) != 1 || opened != 'o') {
            finish();
            throw std::runtime_error("the holder cannot open " + file.string());
        }
    }
    ~HeldDescriptor() { finish(); }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    std::string contents() {
        if (::write(m_go, "g", 1) != 1) throw std::runtime_error("holder gone");
        close(m_go);
        m_go = -1;
        std::string seen;
        char buffer[4096];
        for (ssize_t length; (length = read(m_answer, buffer, sizeof buffer)) > 0;) {
            seen.append(buffer, static_cast<std::size_t>(length));
        }
        return seen;
    }

  private:
    void finish() noexcept {
        if (m_go >= 0) close(m_go);
        if (m_answer >= 0) close(m_answer);
        m_go = m_answer = -1;
        if (m_child > 0) {
            int status = 0;
            while (waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
            }
            m_child = -1;
        }
    }

    pid_t m_child = -1;
    int m_answer = -1;
    int m_go = -1;
};

// Another user (daemon) holds the service's key open from before a renewal. It never reads the
// new key through that descriptor unless the new key's own access lets it: in place a key whose
// access would narrow is refused, and one that keeps its access is rewritten; a rename leaves the
// descriptor on the old file.
TEST_F(ReplacedPair, DescriptorOpenedBeforeARenewalReadsNoKeyItMayNotRead) {
    struct Case {
        const char* name;
        mode_t keyMode;
        gid_t keyGroup;
        mode_t directoryMode;  // root's directory: 0755 refuses nobody new files
        bool holderReadsTheNewKey;
        const char* failure;
    };
    for (const Case c :
         {Case{"others' read, in place", 0644, kNobody.gid, 0755, false, kKeyNarrowedInPlace},
          Case{"the holder's group, in place", 0640, kDaemon.gid, 0755, true, ""},
          Case{"others' read, replaced", 0644, kNobody.gid, 0777, false, ""}}) {
        SCOPED_TRACE(c.name);
        fs::permissions(directory.path(), fs::perms(c.directoryMode));
        const Pair pair = pairIn(directory.path());
        placeOldPair(pair, kNobody, 0644, c.keyMode);
        ASSERT_EQ(lchown(pair.key.c_str(), kNobody.uid, c.keyGroup), 0);
        HeldDescriptor holder(kDaemon, pair.key);

        EXPECT_EQ(writeAs(kNobody, pair), c.failure);

        const std::string seen = holder.contents();
        const std::string onDisk = test::readFile(pair.key);
        EXPECT_EQ(seen, c.holderReadsTheNewKey ? onDisk : oldKey);
        EXPECT_EQ(onDisk == oldKey, *c.failure != '\0');
        if (*c.failure == '\0') expectNewPair(pair);
        const std::string reopened = runAs(kDaemon, [&] {
            const int file = open(pair.key.c_str(), O_RDONLY | O_CLOEXEC);
            if (file >= 0) close(file);
            return std::string(file >= 0 ? "reads" : "cannot read");
        });
        EXPECT_EQ(reopened, c.holderReadsTheNewKey || *c.failure != '\0' ? "reads" : "cannot read");
        fs::remove(pair.certificate);
        fs::remove(pair.key);
    }
}

// The directory's default access list grants another user (65533) read access to new files: a
// replaced key takes the old key's access list exactly, so that user reads the new key only
// where the old key's own list let it (never here), and a first key stays closed to it. A
// replaced certificate likewise keeps no entry the old one lacked.
TEST_F(ReplacedPair, DirectorysDefaultAccessListReachesNoReplacedKey) {
    constexpr User kOther{65533, 65533};
    struct Case {
        const char* name;
        bool oldPair;
        const char* oldKeyGrant;  // to daemon, by the old key's own list
    };
    for (const Case c :
         {Case{"old key without an access list", true, nullptr},
          Case{"old key granting daemon", true, "r"}, Case{"first key", false, nullptr}}) {
        SCOPED_TRACE(c.name);
        const test::TemporaryDirectory place;
        fs::permissions(place.path(), fs::perms(0755));
        const Pair pair = pairIn(place.path());
        if (c.oldPair) placeOldPair(pair, kNobody, 0644, 0640);
        if (c.oldKeyGrant != nullptr) {
            run("setfacl -m u:daemon:" + std::string(c.oldKeyGrant) + " " + test::quoted(pair.key));
        }
        run("setfacl -d -m u:65533:r " + test::quoted(place.path()));

        ASSERT_EQ(write(pair), "");

        expectNewPair(pair);
        const std::string keyList = accessListOf(pair.key);
        const std::string certificateList = accessListOf(pair.certificate);
        if (c.oldPair) {
            EXPECT_EQ(keyList.find("65533"), std::string::npos) << keyList;
            EXPECT_EQ(certificateList.find("65533"), std::string::npos) << certificateList;
            EXPECT_EQ(keyList.find("user:daemon:r--") != std::string::npos,
                      c.oldKeyGrant != nullptr)
                << keyList;
            EXPECT_EQ(statusOf(pair.key).st_mode & 07777, 0640u);
        }
        EXPECT_EQ(runAs(kOther,
                        [&] {
                            const int file = open(pair.key.c_str(), O_RDONLY | O_CLOEXEC);
                            if (file >= 0) close(file);
                            return std::string(file >= 0 ? "reads" : "cannot read");
                        }),
                  "cannot read")
            << keyList;
        if (c.oldKeyGrant != nullptr) {
            EXPECT_EQ(runAs(kDaemon,
                            [&] {
                                const int file = open(pair.key.c_str(), O_RDONLY | O_CLOEXEC);
                                if (file >= 0) close(file);
                                return std::string(file >= 0 ? "reads" : "cannot read");
                            }),
                      "reads");
        }
    }
}

// The key's rename fails (a directory stands at its path): the old certificate, owned by another
// user and so not to be hard-linked by this one, comes back with its group and mode (modes other
// than the umask's, so that a copy left with the umask's mode shows), and as root its owner too.
TEST_F(ReplacedPair, OldCertificateOfAnotherOwnerComesBack) {
    struct Case {
        User writer;
        User certificateOwner;  // the writer reads it: as root, or through its group
        mode_t mode;
    };
    for (const Case c :
         {Case{kDaemon, User{kNobody.uid, kDaemon.gid}, 0640}, Case{User{0, 0}, kNobody, 0600}}) {
        SCOPED_TRACE(::testing::Message() << std::oct << "mode " << c.mode);
        const test::TemporaryDirectory place;
        fs::permissions(place.path(), fs::perms(0777));
        const Pair pair = pairIn(place.path());
        test::writeFile(pair.certificate, oldCertificate);
        setOwnerAndMode(pair.certificate, c.certificateOwner, c.mode);
        fs::create_directories(pair.key / "in-the-way");
        fs::permissions(pair.key, fs::perms(0777));

        EXPECT_EQ(c.writer.uid == 0 ? write(pair) : writeAs(c.writer, pair),
                  "Failed to create private key file.");

        EXPECT_EQ(test::readFile(pair.certificate), oldCertificate);
        const struct stat status = statusOf(pair.certificate);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        // Only root may give the copy away; the group is one the writer belongs to.
        EXPECT_EQ(status.st_uid, c.writer.uid == 0 ? c.certificateOwner.uid : c.writer.uid);
        EXPECT_EQ(status.st_gid, c.certificateOwner.gid);
        EXPECT_TRUE(fs::is_directory(pair.key / "in-the-way"));
        expectOnlyThePair(place.path());
    }
}

// The directory is moved away and a link to another put at its name just before the renames:
// the files still land in the directory they were written in, and nothing is made or removed
// where the link leads.
TEST_F(ReplacedPair, DirectorySwappedForALinkBeforeTheRenames) {
    const fs::path place = directory / "pair";
    const fs::path moved = directory / "moved";
    const test::TemporaryDirectory elsewhere;
    fs::create_directory(place);
    const Pair pair = pairIn(place);
    placeOldPair(pair, User{0, 0}, 0644, 0600);
    test::writeFile(elsewhere / "host.crt", "elsewhere\n");

    {
        const test::SwapBeforeRename swap(place.string(), moved.string(),
                                          elsewhere.path().string());
        EXPECT_EQ(write(pair), "");
        ASSERT_TRUE(swap.swapped());
    }

    EXPECT_TRUE(fs::is_symlink(place));
    expectNewPair(pairIn(moved));
    expectOnlyThePair(moved);
    EXPECT_EQ(test::readFile(elsewhere / "host.crt"), "elsewhere\n");
    EXPECT_EQ(test::otherFiles(elsewhere.path(), "host"), std::vector<std::string>{});
}

// Temporary names are short and of one length: a 251-byte file name, and a path a few bytes
// short of PATH_MAX, are written as the files themselves fit.
TEST_F(ReplacedPair, LongNamesAndPathsNearPathMax) {
    const std::string name(247, 'n');
    fs::path place = directory.path();
    while (place.string().size() + 1 + 240 + 1 + name.size() + 4 < PATH_MAX - 10) {
        place /= std::string(240, 'd');
    }
    const std::size_t padding = PATH_MAX - 10 - (place.string().size() + 1 + name.size() + 4 + 1);
    place /= std::string(padding, 'p');
    fs::create_directories(place);
    const Pair pair = pairIn(place, name);
    ASSERT_EQ(pair.certificate.string().size(), static_cast<std::size_t>(PATH_MAX - 10));

    EXPECT_EQ(write(pair), "");

    expectNewPair(pair);
    expectOnlyThePair(place, name);
}

// A zero byte would end the name at another file's: refused before anything is written.
TEST_F(ReplacedPair, ZeroByteInTheNameIsRefused) {
    test::writeFile(directory / "a", "unrelated\n");
    const std::string name("a\0b", 3);
    const Pair pair{directory / (name + ".crt"), directory / (name + ".key")};

    EXPECT_EQ(write(pair), "Failed to create certificate file.");

    EXPECT_EQ(test::readFile(directory / "a"), "unrelated\n");
    EXPECT_EQ(test::otherFiles(directory.path(), "host"), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tls1
