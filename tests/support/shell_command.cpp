/*
 * Runs a command line through popen, reads its output to the end and turns the status from pclose
 * into an exit code. The openssl variant only adds a prefix, and the quoting makes a path one
 * shell word.
 */
#include "shell_command.h"

#include <cstdio>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace tls1 {
namespace test {

CommandResult runCommand(const std::string& commandLine) {
#if defined(_WIN32)
    // The Windows build has no openssl command; its tests are skipped before they get here.
    return {-1, commandLine};
#else
    FILE* const pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr) return {-1, {}};
    std::string output;
    char chunk[4096];
    for (std::size_t read; (read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.append(chunk, read);
    }
    const int status = pclose(pipe);
    // A command the shell cannot find gives the shell's own 127, not -1.
    return {status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
#endif
}

CommandResult runOpenssl(const std::string& arguments) {
    return runCommand("openssl " + arguments);
}

std::string quoted(const boost::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: a'b becomes 'a'\''b'.
            text += "'\\''";
        } else {
            text += c;
        }
    }
    return text + "'";
}

}  // namespace test
}  // namespace tls1
