// The openssl command as the peer that checks what the library writes and makes what it reads.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {
namespace test {

struct CommandResult {
    int exitStatus;      // -1 when the command could not be run or did not exit normally
    std::string output;  // standard output; standard error goes to the test's own
};

// Runs `openssl <arguments>` through the shell.
CommandResult runOpenssl(const std::string& arguments);

// The path in single quotes for the shell.
std::string quoted(const boost::filesystem::path& path);

}  // namespace test
}  // namespace tls1
