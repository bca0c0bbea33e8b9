// tls1-cert: generates a certificate for this host, shows and checks certificates, keeps a pair
// in place, signs and verifies files.
#include <exception>
#include <iostream>
#include <string>

#include <boost/filesystem/exception.hpp>

#include "broken_pipe.h"
#include "command_line.h"
#include "command_list.h"
#include "library_log.h"
#include "printable_text.h"
#include "tool_error.h"

using namespace tls1::tool;

int main(int argc, char** argv) {
    int status = kSuccess;
    reportBrokenPipes();
    // Before any command: the library's lines are told by the tool's own, once.
    LibraryLog log;
    try {
        CommandLine commandLine(allCommands());
        status = commandLine.run(argc, argv, log);
    } catch (const ToolError& error) {
        // Each message is one line whatever the arguments it echoes hold.
        std::cerr << "tls1-cert: " << printable(error.what()) << "\n";
        status = error.status();
    } catch (const boost::filesystem::filesystem_error& error) {
        // Not expected, as the commands ask with error codes; if one slips through, the user
        // still reads the path and the system's reason in the tool's own form.
        std::cerr << "tls1-cert: cannot use " << quoted(error.path1().string()) << ": "
                  << printable(error.code().message()) << "\n";
        status = kUsageError;
    } catch (const std::exception& error) {
        std::cerr << "tls1-cert: " << printable(error.what()) << "\n";
        status = kFailed;
    }
    // Whatever the library logged that no message above told.
    for (const std::string& cause : log.takeCauses()) {
        std::cerr << "tls1-cert: the library reported: " << printable(cause) << "\n";
    }
    // A result that could not be written is no success.
    std::cout.flush();
    if (!std::cout && status == kSuccess) {
        std::cerr << "tls1-cert: cannot write to standard output\n";
        status = kUsageError;
    }
    return status;
}
