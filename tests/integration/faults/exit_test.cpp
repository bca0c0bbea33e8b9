// A process that exits while a generation runs, from a generation's own thread, or after
// OpenSSL's cleanup, and forked children that leave through exit().
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pair_files.h"
#include "shell_command.h"
#include "temporary_directory.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

#ifdef TLS1_UNDER_THREAD_SANITIZER
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#ifdef TLS1_UNDER_ADDRESS_SANITIZER
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// GCC 12's AddressSanitizer takes no lock of its allocator around fork(): a child forked while
// the parent's key searches allocate can inherit the lock held and wait for ever in malloc.
constexpr const char* kAllocatorNotForkSafe =
    "AddressSanitizer's allocator may be locked in a child forked while other threads allocate";

// Runs a helper under a bound (killed after it, "exit 137"), its standard error with its
// output, and appends "exit STATUS". std::exit leaves held futures, and so their threads,
// unjoined on purpose: under ThreadSanitizer that is no report of a fault, and a forked child may
// start threads. Under LeakSanitizer a forked child's exit finds the memory that only the
// parent's other threads held: no leak of the library.
test::CommandResult runHelper(const char* helper, const std::string& mode,
                              const fs::path& directory) {
    return test::runCommand(
        "TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0:die_after_fork=0\" "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "timeout -s KILL 240 " +
        std::string(helper) + " " + mode + " " + test::quoted(directory) +
        " 2>&1; echo \"exit $?\"");
}

void expectWholePair(const fs::path& directory, const std::string& name) {
    SCOPED_TRACE(name);
    const test::PairOnDisk pair =
        test::readPair(directory / (name + ".crt"), directory / (name + ".key"));
    EXPECT_TRUE(pair.certificateReadable);
    EXPECT_TRUE(pair.keyReadable);
    EXPECT_TRUE(pair.matching);
}

TEST(Exit, WhileAGenerationRunsLeavesACompletePair) {
    for (const char* mode : {"static", "exit"}) {
        SCOPED_TRACE(mode);
        const test::TemporaryDirectory directory;
        const test::CommandResult run = runHelper(TLS1_EXIT_HELPER, mode, directory.path());
        EXPECT_EQ(run.output, "exit 0\n");
        expectWholePair(directory.path(), "host");
        EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
    }
}

// An appender that ends the process runs on the generation's thread: the exit waits for the
// other generations, not for the one that called it.
TEST(Exit, FromTheGenerationsOwnThreadEndsTheProcess) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(TLS1_EXIT_HELPER, "error-exit", directory.path());
    EXPECT_EQ(run.output, "exit 3\n");
}

// A generation asked for once OpenSSL has been cleaned up fails as any generation does: one
// ERROR line that says why, an empty result, nothing written.
TEST(Exit, GenerationAfterOpenSslCleanupFailsCleanly) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(TLS1_EXIT_HELPER, "after-cleanup", directory.path());
    EXPECT_NE(run.output.find(" ERROR tls - Failed to generate certificate: OpenSSL has already "
                              "been cleaned up., at file: "),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("late: empty\nexit 0\n"), std::string::npos) << run.output;
    expectWholePair(directory.path(), "host");
    EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
}

// A child forked without exec leaves through exit() when the process only loaded the library:
// log4cplus' thread pool is not waited for.
TEST(Fork, ChildOfALoadingProcessExits) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(TLS1_FORK_HELPER, "loaded", directory.path());
    EXPECT_EQ(run.output, "child: exit 0\nexit 0\n");
}

// One forked 150 ms into a generation: the count of running generations starts anew in it. The
// parent's generation is whole.
TEST(Fork, ChildForkedDuringAGenerationExits) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << kAllocatorNotForkSafe;
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(TLS1_FORK_HELPER, "generating", directory.path());
    EXPECT_EQ(run.output, "child: exit 0\nparent: pair\nexit 0\n");
    expectWholePair(directory.path(), "host");
}

// Likewise, and the child gets a whole pair of its own before it exits.
TEST(Fork, ChildGeneratesItsOwnPair) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << kAllocatorNotForkSafe;
    if (kUnderThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer ends a child forked from a process with threads once "
                        "the child starts one under an id the parent's threads used";
    }
    const test::TemporaryDirectory directory;
    const test::CommandResult run =
        runHelper(TLS1_FORK_HELPER, "generating-child", directory.path());
    EXPECT_EQ(run.output, "child: pair\nchild: exit 0\nparent: pair\nexit 0\n");
    expectWholePair(directory.path(), "host");
    expectWholePair(directory.path(), "child");
}

// An application's asynchronous appender keeps log4cplus' pool through a fork: its lines from
// before and after the fork are written. Such a child leaves through _exit.
TEST(Fork, AsynchronousAppenderKeepsWorking) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(TLS1_FORK_HELPER, "async", directory.path());
    EXPECT_EQ(run.output, "child: exit 0\nexit 0\n");
    std::ifstream log((directory / "async.log").string());
    std::stringstream lines;
    lines << log.rdbuf();
    EXPECT_EQ(lines.str().find("Failed to create certificate file."), 0u) << lines.str();
    std::string line;
    unsigned count = 0;
    while (std::getline(lines, line)) ++count;
    EXPECT_EQ(count, 2u) << lines.str();
}

}  // namespace
}  // namespace tls1
