#include "command_line.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "printable_text.h"

namespace tls1 {
namespace tool {
namespace {

// One line: "tls1-cert: <what>; see 'tls1-cert [command] --help'". CLI11's own texts are kept
// but for its list of unexpected arguments, which names them as options or arguments.
std::string usageLine(const CLI::ParseError& error, const CLI::App& app) {
    std::string what = error.what();
    for (const std::string extras : {"The following argument was not expected: ",
                                     "The following arguments were not expected: "}) {
        if (what.rfind(extras, 0) != 0) continue;
        const std::string given = what.substr(extras.size());
        what =
            (given.rfind('-', 0) == 0 ? "unknown option '" : "unexpected argument '") + given + "'";
    }
    std::string command = "tls1-cert";
    for (const CLI::App* subcommand : app.get_subcommands()) {
        command += " " + subcommand->get_name();
    }
    return "tls1-cert: " + printable(what) + "; see '" + command + " --help'";
}

// "generate, show and verify".
std::string namesListed(const std::vector<Command>& commands) {
    std::string text;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) text += i + 1 == commands.size() ? " and " : ", ";
        text += commands[i].name;
    }
    return text;
}

}  // namespace

std::string statusText(const Command& command) {
    std::string text;
    for (const StatusMeaning& status : command.statuses) {
        text += (text.empty() ? "" : "; ") + std::to_string(status.status) + " " + status.meaning;
    }
    return text;
}

CommandLine::CommandLine(std::vector<Command> commands)
    : m_commands(std::move(commands)),
      m_app(std::make_unique<CLI::App>(
          "Generates a TLS certificate for this host, shows and checks certificates, keeps a "
          "pair in place, signs and verifies files; on a peer, trusts a server's certificate.",
          "tls1-cert")) {
    m_app->set_version_flag("--version", "tls1-cert " TLS1_VERSION);
    // On Windows CLI11 would read "/srv/tls/host.crt" as the option "/srv"; an argument that
    // begins with '/' is a path on every system. Set before the commands, which copy it.
    m_app->allow_windows_style_options(false);
    m_app->require_subcommand(1);
    m_app->footer(
        "Run 'tls1-cert COMMAND --help' for a command's options, an example and its exit "
        "statuses.");
    for (const Command& command : m_commands) {
        CLI::App* const parser = m_app->add_subcommand(command.name, command.summary);
        m_runs.push_back(command.declare(*parser));
        parser->footer(std::string("Example:\n  ") + command.example +
                       "\n\nExit status: " + statusText(command) + ".\n");
        m_parsers.push_back(parser);
    }
}

ExitStatus CommandLine::run(int argc, char** argv, LibraryLog& log) {
    // Without these, a mistyped command or option would only be told that a command is required.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
        first != "--version") {
        throw ToolError("unknown option '" + first + "'; see 'tls1-cert --help'", kUsageError);
    }
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(m_commands.begin(), m_commands.end(),
                     [&](const Command& command) { return first == command.name; })) {
        throw ToolError("unknown command '" + first + "'; the commands are " +
                            namesListed(m_commands) + "; see 'tls1-cert --help'",
                        kUsageError);
    }

    try {
        m_app->parse(argc, argv);
    } catch (const CLI::CallForHelp& request) {
        return static_cast<ExitStatus>(m_app->exit(request));
    } catch (const CLI::CallForAllHelp& request) {
        return static_cast<ExitStatus>(m_app->exit(request));
    } catch (const CLI::CallForVersion& request) {
        return static_cast<ExitStatus>(m_app->exit(request));
    } catch (const CLI::ParseError& error) {
        std::cerr << usageLine(error, *m_app) << "\n";
        return kUsageError;
    }
    for (std::size_t i = 0; i < m_parsers.size(); ++i) {
        if (*m_parsers[i]) return m_runs[i](log);
    }
    throw ToolError("no command was given; see 'tls1-cert --help'", kUsageError);
}

}  // namespace tool
}  // namespace tls1
