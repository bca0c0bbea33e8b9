// A process that exits while a generation runs, from a generation's own thread, or after
// OpenSSL's cleanup, and forked children that leave through exit().
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// ThreadSanitizer's runtime cannot follow a forked child that starts threads.
constexpr const char* kChildThreadsNotFollowed =
    "ThreadSanitizer ends a child forked from a process with threads once the child starts one "
    "under an id the parent's threads used";

// Runs a helper under a bound (killed after it, "exit 137"), its standard error with its
// output, and appends "exit STATUS". std::exit leaves held futures, and so their threads,
// unjoined on purpose: under ThreadSanitizer that is no report of a fault, and a forked child may
// start threads. Under LeakSanitizer a forked child's exit finds the memory that only the
// parent's other threads held: no leak of the library.
// `before` comes ahead of the helper's command (variables, a wrapper).
test::CommandResult runHelper(const char* helper, const std::string& mode,
                              const fs::path& directory, const std::string& before = "",
                              int seconds = 240) {
    return test::runCommand(
        "TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0:die_after_fork=0\" "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0\" " +
        before + " timeout -s KILL " + std::to_string(seconds) + " " + std::string(helper) + " " +
        mode + " " + test::quoted(directory) + " 2>&1; echo \"exit $?\"");
}

// The output without the library's log lines.
std::string withoutLogLines(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    std::string kept;
    while (std::getline(lines, line)) {
        if (line.find(" ERROR tls - ") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// The last line of the output: "exit N".
std::string lastLine(const std::string& output) {
    const auto end = output.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const auto start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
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

// exit() from a callback the library runs or logs through, while generations run and log their
// own failures, which wait for the lock the exiting thread holds: the process ends with the
// status given within the bound (the key searches of the running generations and a second for
// the calls blocked), every pair whole. "among tls" exits on a generation's thread while the
// healthy generation of "host" runs: the exit waits for that one and not for its own.
TEST(Exit, FromACallbackWhileGenerationsLogEndsWithItsStatus) {
    struct Case {
        const char* mode;
        const char* status;
        std::vector<std::string> pairs;
    };
    const Case cases[] = {
        {"among tls", "exit 3", {"host"}},         // an appender on "tls", on a generation's thread
        {"among root", "exit 3", {"host"}},        // on the root logger, past the default appender
        {"caller", "exit 3", {"host"}},            // on the caller's thread, for a lookup's line
        {"collector", "exit 4", {"a", "b", "c"}},  // a tracing collector, under its own lock
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.mode);
        const test::TemporaryDirectory directory;
        // Killed after a minute: "exit 137" is a hang.
        const test::CommandResult run =
            runHelper(TLS1_EXIT_HELPER, each.mode, directory.path(), "", 60);
        EXPECT_EQ(lastLine(run.output), each.status) << run.output;
        for (const std::string& name : each.pairs) expectWholePair(directory.path(), name);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory.path())) {
            names.push_back(entry.path().stem().string());
        }
        for (const std::string& name : names) {
            EXPECT_NE(std::find(each.pairs.begin(), each.pairs.end(), name), each.pairs.end())
                << name;
        }
    }
}

// A collector's call that ends within the second the exit gives calls out: the exit waits for
// the generation that goes back to work, and its pair is written whole. One that ends after it
// finds the generation abandoned: nothing is written, and no OpenSSL call is made, while the
// process lingers two seconds past OpenSSL's cleanup (a thread stop or a free of the kept key
// on the generation's thread then fails the process with status 9).
TEST(Exit, WaitsForACallOutWithinItsGraceAndAbandonsOneBeyond) {
    {
        const test::TemporaryDirectory directory;
        const test::CommandResult run =
            runHelper(TLS1_EXIT_HELPER, "callout-within-grace", directory.path(), "", 60);
        EXPECT_EQ(run.output, "exit 0\n");
        expectWholePair(directory.path(), "host");
        EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
    }
    {
        const test::TemporaryDirectory directory;
        const test::CommandResult run =
            runHelper(TLS1_KEPT_KEY_EXIT_HELPER, "callout-past-grace", directory.path(),
                      "LD_PRELOAD=" TLS1_SLOW_THREAD_STOP, 60);
        EXPECT_EQ(run.output, "exit 0\n");
        EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
        EXPECT_FALSE(fs::exists(directory.path() / "host.crt"));
    }
}

// A generation's thread releases its OpenSSL state before the exit stops waiting for it:
// OPENSSL_thread_stop is slowed by 300 ms, and fails the process with status 9 when OpenSSL was
// cleaned up meanwhile; main exits while the generation runs.
TEST(Exit, WaitsUntilTheThreadsOpenSslStateIsReleased) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run =
        runHelper(TLS1_EXIT_HELPER, "exit", directory.path(), "LD_PRELOAD=" TLS1_SLOW_THREAD_STOP);
    EXPECT_EQ(run.output, "exit 0\n");
    expectWholePair(directory.path(), "host");
}

// A generation over a kept key frees that key while it still counts, on its own thread: not
// when the future's state goes, which for a future in static storage is after OpenSSL's cleanup.
TEST(Exit, FreesAKeptKeyBeforeOpenSslIsCleanedUp) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run =
        runHelper(TLS1_KEPT_KEY_EXIT_HELPER, "static-kept-key", directory.path(),
                  "LD_PRELOAD=" TLS1_SLOW_THREAD_STOP);
    EXPECT_EQ(withoutLogLines(run.output), "exit 0\n");
}

// A generation asked for by an exit handler registered before the library was loaded runs
// after the library's own objects are gone: an empty result, no crash.
TEST(Exit, GenerationAfterTheLibrarysObjectsWentIsEmpty) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = test::runCommand(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" timeout -s KILL 240 " +
        std::string(TLS1_LATE_LOAD_HELPER) + " " + test::quoted(directory.path()) +
        " 2>&1; echo \"exit $?\"");
    EXPECT_EQ(run.output, "host: pair\nlate: empty\nexit 0\n");
    expectWholePair(directory.path(), "host");
    EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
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
    if (kUnderThreadSanitizer) GTEST_SKIP() << kChildThreadsNotFollowed;
    const test::TemporaryDirectory directory;
    const test::CommandResult run =
        runHelper(TLS1_FORK_HELPER, "generating-child", directory.path());
    EXPECT_EQ(run.output, "child: pair\nchild: exit 0\nparent: pair\nexit 0\n");
    expectWholePair(directory.path(), "host");
    expectWholePair(directory.path(), "child");
}

// A collector forks when a generation begins, on the generation's thread; the child goes on
// with its copy of that generation (into a missing directory) and ends when its thread does:
// its count starts at that generation, neither at zero nor at the parent's, which in
// "collector-beside" holds a generation at work that the child does not have.
TEST(Fork, ChildForkedOnAGenerationsThreadFinishesItAndExits) {
    if (kUnderThreadSanitizer) GTEST_SKIP() << kChildThreadsNotFollowed;
    struct Case {
        const char* mode;
        const char* output;
    };
    const Case cases[] = {
        {"collector", "child: exit 0\nparent: empty\nexit 0\n"},
        {"collector-beside", "child: exit 0\nparent: empty\nparent: pair\nexit 0\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.mode);
        // The parent's key search allocates while the second case forks.
        if (kUnderAddressSanitizer && std::string(each.mode) == "collector-beside") continue;
        const test::TemporaryDirectory directory;
        const test::CommandResult run = runHelper(TLS1_FORK_HELPER, each.mode, directory.path());
        EXPECT_EQ(withoutLogLines(run.output), each.output) << run.output;
    }
}

// Forked while the parent's further key searches hold their slots, on two CPUs: the child's own
// generation races as many searches as the parent's did, none of the parent's being counted.
TEST(Fork, ChildForkedWhileSearchesRunRacesItsOwn) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << kAllocatorNotForkSafe;
    if (kUnderThreadSanitizer) GTEST_SKIP() << kChildThreadsNotFollowed;
    const test::TemporaryDirectory directory;
    const test::CommandResult run =
        runHelper(TLS1_FORK_HELPER, "searching", directory.path(), "taskset -c 0,1");
    const std::string parent = "parent: pair, 1 further searches\n";
    if (run.output.find("parent: pair, 0 further searches") != std::string::npos) {
        GTEST_SKIP() << "this process gets one CPU: no further search to count";
    }
    EXPECT_EQ(run.output, "child: pair, 1 further searches\nchild: exit 0\n" + parent + "exit 0\n");
    expectWholePair(directory.path(), "host");
    expectWholePair(directory.path(), "child");
}

// An application's asynchronous appender keeps log4cplus' pool through a fork: its lines from
// before and after the fork are written. Such a child leaves through _exit. ThreadSanitizer is
// told of the pool's hand-off of each line, which it cannot see inside log4cplus (see the file).
TEST(Fork, AsynchronousAppenderKeepsWorking) {
    const test::TemporaryDirectory directory;
    const test::CommandResult run = runHelper(
        TLS1_FORK_HELPER, "async", directory.path(),
        "TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" TLS1_LOG4CPLUS_POOL_SUPPRESSIONS "\"");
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
