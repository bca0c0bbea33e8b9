// A generation that cannot get a thread.
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "pair_files.h"
#include "shell_command.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

constexpr uid_t kNobody = 65534;

bool emptyDirectory(const fs::path& directory) {
    return fs::directory_iterator(directory) == fs::directory_iterator();
}

// Child outcomes.
enum : int { kThrew = 0, kReturned = 1, kOtherError = 2, kNoSetUp = 3 };

// In a child that drops root (whom no process limit binds) and may start no more threads than
// it has, a generation cannot start: generate must say so, and write nothing anywhere.
TEST(Launch, TaskThatCannotStartMakesGenerateThrow) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    const test::TemporaryDirectory given;
    const test::TemporaryDirectory current;
    // The other user could write into both, were anything to write.
    ASSERT_EQ(chmod(given.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(current.path().c_str(), 0777), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{1, 1};  // the child's one thread
        if (chdir(current.path().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(kNobody) != 0 || setuid(kNobody) != 0 || setrlimit(RLIMIT_NPROC, &limit) != 0) {
            _exit(kNoSetUp);
        }
        try {
            auto pending = ICertificate::generate("host", given.path());
            pending.get();
            _exit(kReturned);
        } catch (const std::system_error&) {
            _exit(kThrew);
        } catch (...) {
            _exit(kOtherError);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kThrew);
    EXPECT_TRUE(emptyDirectory(given.path()));
    EXPECT_TRUE(emptyDirectory(current.path()));

    // This process launches as before.
    EXPECT_NE(ICertificate::generate("host", given.path()).get(), nullptr);
}

// The process ends while its generation runs: the exit waits for it, and the pair is complete.
}  // namespace
}  // namespace tls1
