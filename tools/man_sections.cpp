// Writes the sections of tls1-cert's man page that are made from the commands' records, in
// help2man's include form: COMMANDS (each command's synopsis, what it does, its arguments, an
// example and its exit statuses) and EXIT STATUS. Run at build time by make_man_page.sh.
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_list.h"

namespace {

using namespace tls1::tool;

// Text as roff shows it: backslashes and hyphens escaped, and no line taken for a request or a
// section.
std::string roff(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            escaped += "\\-";
        } else {
            escaped += c;
        }
    }
    // A line starting with '[' would begin a section of help2man's include file.
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'' || escaped[0] == '[')) {
        escaped.insert(0, "\\&");
    }
    return escaped;
}

// What a user types for the argument: "NAME", "[DIR]", "[\-\-key TEXT]".
std::string synopsisWord(const CLI::Option& option, bool withBrackets = true) {
    const std::string word =
        option.get_positional()
            ? option.get_name(true)
            : option.get_name() +
                  (option.get_items_expected_max() == 0 ? "" : " " + option.get_type_name());
    return option.get_required() || !withBrackets ? word : "[" + word + "]";
}

std::string synopsisOf(const CLI::App& parser) {
    std::string synopsis;
    for (const CLI::Option* option : parser.get_options()) {
        if (option == parser.get_help_ptr()) continue;
        synopsis += " " + synopsisWord(*option);
    }
    return synopsis.empty() ? "" : synopsis.substr(1);
}

// Each argument as a tagged paragraph: its name, what it is, its default.
void writeOptions(const CLI::App& parser) {
    for (const CLI::Option* option : parser.get_options()) {
        if (option == parser.get_help_ptr()) continue;
        const std::string value = option->get_default_str();
        const std::string name =
            option->get_positional() ? option->get_name(true) : synopsisWord(*option, false);
        std::cout << ".TP\n.B " << roff(name) << "\n" << roff(option->get_description()) << "\n";
        if (!value.empty()) std::cout << "(default: " << roff(value) << ")\n";
    }
}

void writeCommand(const Command& command, const CLI::App& parser) {
    const std::vector<const CLI::App*> subcommands =
        parser.get_subcommands([](const CLI::App*) { return true; });
    std::string synopsis = synopsisOf(parser);
    if (!subcommands.empty()) {
        std::string names;
        for (const CLI::App* subcommand : subcommands) {
            names += (names.empty() ? "" : "|") + subcommand->get_name();
        }
        synopsis = names + " ...";
    }
    // A synopsis is filled neither justified nor hyphenated: an option's name stays whole.
    std::cout << ".SS " << command.name << "\n"
              << ".nh\n.ad l\n"
              << ".B tls1\\-cert " << command.name << "\n"
              << roff(synopsis) << "\n"
              << ".ad\n.hy\n"
              << ".PP\n"
              << roff(command.summary) << "\n";
    writeOptions(parser);
    // A command of commands: each with its synopsis, what it does and its arguments.
    for (const CLI::App* subcommand : subcommands) {
        std::cout << ".PP\n.B tls1\\-cert " << command.name << " " << subcommand->get_name() << "\n"
                  << roff(synopsisOf(*subcommand)) << "\n.RS\n.PP\n"
                  << roff(subcommand->get_description()) << "\n";
        writeOptions(*subcommand);
        std::cout << ".RE\n";
    }
    std::cout << ".PP\nExample:\n.PP\n.nf\n"
              << roff(command.example) << "\n"
              << ".fi\n.PP\nExit status:\n";
    for (const StatusMeaning& status : command.statuses) {
        std::cout << ".TP\n.B " << status.status << "\n" << roff(status.meaning) << ".\n";
    }
}

}  // namespace

int main() {
    const CommandLine commandLine(allCommands());
    const std::vector<Command>& commands = commandLine.commands();
    std::cout << "[COMMANDS]\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        writeCommand(commands[i], commandLine.parserOf(i));
    }

    std::map<int, std::string> meanings;
    for (const Command& command : commands) {
        for (const StatusMeaning& status : command.statuses) {
            std::string& text = meanings[status.status];
            text += (text.empty() ? "" : "\n.br\n") + std::string(command.name) + ": " +
                    roff(status.meaning) + ".";
        }
    }
    std::cout << "[EXIT STATUS]\nEach command gives only the statuses its help lists.\n";
    for (const auto& meaning : meanings) {
        std::cout << ".TP\n.B " << meaning.first << "\n" << meaning.second << "\n";
    }
    return std::cout.flush() ? 0 : 1;
}
