// A process that exits while a generation runs.
#include <string>

#include <gtest/gtest.h>

#include "pair_files.h"
#include "shell_command.h"
#include "temporary_directory.h"

namespace tls1 {
namespace {

namespace fs = boost::filesystem;

TEST(Exit, WhileAGenerationRunsLeavesACompletePair) {
    for (const char* mode : {"static", "exit"}) {
        SCOPED_TRACE(mode);
        const test::TemporaryDirectory directory;
        // std::exit leaves the held future, and so its thread, unjoined on purpose: under
        // ThreadSanitizer that is no report of a fault.
        const test::CommandResult run = test::runCommand(
            "TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_thread_leaks=0\" " +
            std::string(TLS1_EXIT_HELPER) + " " + mode + " " + test::quoted(directory.path()) +
            " 2>&1; echo \"exit $?\"");
        EXPECT_EQ(run.output, "exit 0\n");
        const test::PairOnDisk pair =
            test::readPair(directory / "host.crt", directory / "host.key");
        EXPECT_TRUE(pair.certificateReadable);
        EXPECT_TRUE(pair.keyReadable);
        EXPECT_TRUE(pair.matching);
        EXPECT_TRUE(test::otherFiles(directory.path(), "host").empty());
    }
}

}  // namespace
}  // namespace tls1
