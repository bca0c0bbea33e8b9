// A generation that cannot get a thread.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "pair_files.h"
#include "shell_command.h"
#include "temporary_directory.h"
#include "tls1/certificate.h"

extern char** environ;

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

constexpr uid_t kNobody = 65534;

bool emptyDirectory(const fs::path& directory) {
    return fs::directory_iterator(directory) == fs::directory_iterator();
}

// How tls1_exit_helper's "launch" left: through std::exit, after generate threw
// std::system_error, after it returned, or after another exception; or the child before it.
enum : int { kThrew = 0, kReturned = 1, kOtherError = 2, kNoLimit = 3, kNoSetUp = 4, kNoExec = 5 };

// The child's status, or nothing when it has not ended within a minute and was killed.
bool waitBounded(pid_t child, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// In a child that drops root (whom no process limit binds) and may start no more threads than
// it has, a generation cannot start: generate must say so, and write nothing anywhere. The
// child execs a helper that sets the limit and leaves through std::exit, whose handler waits
// for running generations: the one that never started must not be counted.
TEST(Launch, TaskThatCannotStartMakesGenerateThrow) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    const test::TemporaryDirectory given;
    const test::TemporaryDirectory current;
    // The other user could write into both, were anything to write.
    ASSERT_EQ(chmod(given.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(current.path().c_str(), 0777), 0);

    std::string helper = TLS1_EXIT_HELPER;
    std::string mode = "launch";
    std::string directory = given.path().string();
    char* const argv[] = {helper.data(), mode.data(), directory.data(), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls between fork and exec.
        if (chdir(current.path().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(kNoSetUp);
        }
        execve(argv[0], argv, environ);
        _exit(kNoExec);
    }
    int status = 0;
    ASSERT_TRUE(waitBounded(child, status)) << "the helper's exit did not end";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kThrew);
    EXPECT_TRUE(emptyDirectory(given.path()));
    EXPECT_TRUE(emptyDirectory(current.path()));

    // This process launches as before.
    EXPECT_NE(ICertificate::generate("host", given.path()).get(), nullptr);
}
}  // namespace
}  // namespace tls1
