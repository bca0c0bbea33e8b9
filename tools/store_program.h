// The programs of the trust stores (update-ca-certificates, certutil, keytool), run as they are
// installed: the stores' formats are theirs to write.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tls1 {
namespace tool {

struct ProgramRun {
    int status = 0;      // its exit status; 128 + the signal when a signal ended it
    std::string output;  // what it wrote to stdout and stderr, in order
};

// The program's path: looked for in PATH, then in /usr/sbin and /sbin (update-ca-certificates
// is there, outside a user's PATH); empty when it is nowhere.
std::string findProgram(const std::string& name);

// Runs the program at `path` with the arguments (argv[1] on), standard input empty, the tool's
// environment with `variables` added, and waits for it. Throws a ToolError (status 1) when it
// cannot be started or waited for.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& variables = {});

}  // namespace tool
}  // namespace tls1
