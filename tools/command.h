// One command of tls1-cert as a record. The parser, the help texts, the man page's sections on
// the commands and the dispatch are all made from the list of these records (command_list.cpp),
// so a command is added as one file and one line in that list.
#pragma once

#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

#include "library_log.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {

// An exit status a command gives and when it gives it.
struct StatusMeaning {
    ExitStatus status;
    const char* meaning;
};

// Runs a command with the options its declare() bound, once the command line is parsed.
using CommandRun = std::function<ExitStatus(LibraryLog&)>;

struct Command {
    const char* name;
    const char* summary;  // one or two sentences: the overview's list and the man page
    const char* example;  // a command line as a user would type it
    std::vector<StatusMeaning> statuses;
    // Declares the command's arguments on its subcommand, bound to options that the returned
    // run owns.
    CommandRun (*declare)(CLI::App& command);
};

}  // namespace tool
}  // namespace tls1
