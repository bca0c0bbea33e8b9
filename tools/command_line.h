// The command line of tls1-cert, made from the commands' records: the parser with each command's
// arguments and help footer, and the dispatch to the command named.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command.h"
#include "library_log.h"

namespace tls1 {
namespace tool {

// "0 shown; 2 bad arguments": the statuses of a command as its help gives them.
std::string statusText(const Command& command);

class CommandLine {
  public:
    explicit CommandLine(std::vector<Command> commands);

    const std::vector<Command>& commands() const noexcept { return m_commands; }
    const CLI::App& parser() const noexcept { return *m_app; }
    // The subcommand made for commands()[index].
    const CLI::App& parserOf(std::size_t index) const noexcept { return *m_parsers[index]; }

    // Parses the arguments and runs the command they name. Help and the version are printed
    // here; a mistake in the arguments is one line on stderr and kUsageError, or a ToolError.
    ExitStatus run(int argc, char** argv, LibraryLog& log);

  private:
    std::vector<Command> m_commands;
    std::unique_ptr<CLI::App> m_app;
    std::vector<CLI::App*> m_parsers;
    std::vector<CommandRun> m_runs;
};

}  // namespace tool
}  // namespace tls1
