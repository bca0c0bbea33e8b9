// Running a command line through the shell, as the tests run their peers (the openssl command).
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {
namespace test {

struct CommandResult {
    int exitCode;        // -1 when the command could not be run or did not exit normally
    std::string output;  // standard output; standard error goes to the test's own
};

// Runs the command line through the shell and collects what it writes to standard output (a
// line ending in " 2>&1" collects standard error too). On Windows, which has no such peers, it
// runs nothing and gives -1.
CommandResult runCommand(const std::string& commandLine);

// Runs `openssl <arguments>` through the shell.
CommandResult runOpenssl(const std::string& arguments);

// The path in single quotes for the shell.
std::string quoted(const boost::filesystem::path& path);

}  // namespace test
}  // namespace tls1
