// tls1-cert: generates a certificate for this host, shows and checks certificates, keeps a pair
// in place, signs and verifies files.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "library_log.h"
#include "tool_error.h"

namespace {

using namespace tls1::tool;

struct Command {
    CLI::App* app;
    const char* example;
    const char* exitStatus;
};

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
    return "tls1-cert: " + what + "; see '" + command + " --help'";
}

int run(int argc, char** argv, LibraryLog& log) {
    CLI::App app(
        "Generates a TLS certificate for this host, shows and checks certificates, keeps a pair "
        "in place, signs and verifies files.",
        "tls1-cert");
    app.set_version_flag("--version", "tls1-cert " TLS1_VERSION);
    app.require_subcommand(1);
    app.footer(
        "Run 'tls1-cert COMMAND --help' for a command's options, an example and its exit "
        "statuses.");

    GenerateOptions generateOptions;
    CLI::App* generateCommand = app.add_subcommand(
        "generate",
        "Generate an RSA-4096 key and a self-signed certificate for this host as DIR/NAME.crt "
        "and DIR/NAME.key (replacing them), and print a summary.");
    generateCommand->add_option("NAME", generateOptions.name, "Name of the two files")->required();
    generateCommand->add_option("DIR", generateOptions.directory, "Existing directory")
        ->capture_default_str();

    ShowOptions showOptions;
    CLI::App* showCommand = app.add_subcommand(
        "show",
        "Print what a certificate holds (subject, issuer, serial, validity, alternative names, "
        "key, fingerprints), its PEM text or the same as JSON.");
    showCommand->add_option("CERT", showOptions.certificate, "PEM certificate file, - for stdin")
        ->required();
    showCommand->add_option("--key", showOptions.privateKey,
                            "Its private key file, checked to belong to it");
    CLI::Option* pemFlag =
        showCommand->add_flag("--pem", showOptions.pem, "Print the certificate's PEM text");
    showCommand->add_flag("--json", showOptions.json, "Print the summary as one JSON object")
        ->excludes(pemFlag);

    CheckOptions checkOptions;
    CLI::App* checkCommand = app.add_subcommand(
        "check",
        "Check that a certificate is valid now and still after DURATION, and that KEY belongs "
        "to it; one line says why not. For cron, systemd and scripts.");
    checkCommand->add_option("CERT", checkOptions.certificate, "PEM certificate file, - for stdin")
        ->required();
    checkCommand->add_option("--key", checkOptions.privateKey, "Its private key file");
    checkCommand
        ->add_option("--expires-in", checkOptions.expiresIn,
                     "DURATION it must still be valid after: 30d, 12h, 90m or seconds")
        ->capture_default_str();

    EnsureOptions ensureOptions;
    CLI::App* ensureCommand = app.add_subcommand(
        "ensure",
        "Keep DIR/NAME.crt and DIR/NAME.key when they read back, match, last past the renewal "
        "window and name this host as generate would; otherwise generate them anew. Says "
        "which and why.");
    ensureCommand->add_option("NAME", ensureOptions.name, "Name of the two files")->required();
    ensureCommand->add_option("DIR", ensureOptions.directory, "Existing directory")
        ->capture_default_str();
    ensureCommand
        ->add_option("--renew-before", ensureOptions.renewBefore,
                     "Renew when the pair expires within DURATION: 30d, 12h, 90m or seconds")
        ->capture_default_str();
    ensureCommand->add_flag("--json", ensureOptions.json,
                            "Print what was done, why, and the summary as one JSON object");

    HostOptions hostOptions;
    CLI::App* hostCommand = app.add_subcommand(
        "host",
        "Print the identity generate would put in a certificate now (common name and "
        "subjectAltName entries), without generating anything.");
    hostCommand->add_flag("--json", hostOptions.json, "Print it as one JSON object");

    SignOptions signOptions;
    CLI::App* signCommand = app.add_subcommand(
        "sign", "Print the one-line Base64 SHA-256 signature of FILE's bytes (or stdin).");
    signCommand->add_option("--cert", signOptions.certificate, "PEM certificate file")->required();
    signCommand->add_option("--key", signOptions.privateKey, "Its private key file")->required();
    signCommand->add_option("FILE", signOptions.message, "Message file, - for stdin")
        ->capture_default_str();

    VerifyOptions verifyOptions;
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check a signature made by `tls1-cert sign` against FILE's bytes (or stdin).");
    verifyCommand->add_option("--cert", verifyOptions.certificate, "Signer's certificate file")
        ->required();
    verifyCommand
        ->add_option("--signature", verifyOptions.signature, "File holding the signature text")
        ->required();
    verifyCommand->add_option("FILE", verifyOptions.message, "Message file, - for stdin")
        ->capture_default_str();

    const std::vector<Command> commands{
        {generateCommand, "tls1-cert generate web /etc/web/tls",
         "0 the pair was written; 1 generation failed; 2 bad arguments, or a directory that "
         "cannot be written."},
        {showCommand, "tls1-cert show web.crt --key web.key --json",
         "0 shown; 2 bad arguments, a file that cannot be used, or a key that does not belong "
         "to the certificate."},
        {checkCommand, "tls1-cert check web.crt --key web.key --expires-in 30d || renew-web",
         "0 valid now and after DURATION; 1 expired, not yet valid, expiring within DURATION, "
         "or KEY does not belong to it; 2 bad arguments, or a file that cannot be used."},
        {ensureCommand, "tls1-cert ensure web /etc/web/tls --renew-before 30d",
         "0 the pair is in place, kept or renewed; 1 generation failed; 2 bad arguments, or a "
         "directory that cannot be used."},
        {hostCommand, "tls1-cert host --json",
         "0 shown; 1 this host's name and addresses could not be found; 2 bad arguments."},
        {signCommand, "tls1-cert sign --cert web.crt --key web.key report.pdf > report.sig",
         "0 signed; 2 bad arguments, a file that cannot be used, or a key that does not belong "
         "to the certificate."},
        {verifyCommand, "tls1-cert verify --cert web.crt --signature report.sig report.pdf",
         "0 the signature matches; 1 it does not match; 2 bad arguments, a file that cannot be "
         "used, or a signature that is not one line of Base64."},
    };
    for (const Command& command : commands) {
        command.app->footer(std::string("Example:\n  ") + command.example +
                            "\n\nExit status: " + command.exitStatus + "\n");
    }

    // Without these, a mistyped command or option would only be told that a command is required.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
        first != "--version") {
        throw ToolError("unknown option '" + first + "'; see 'tls1-cert --help'", kUsageError);
    }
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const Command& command) { return command.app->get_name() == argv[1]; })) {
        throw ToolError(std::string("unknown command '") + argv[1] +
                            "'; the commands are generate, show, check, ensure, host, sign and "
                            "verify; see 'tls1-cert --help'",
                        kUsageError);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        std::cerr << usageLine(error, app) << "\n";
        return kUsageError;
    }

    if (*generateCommand) return generate(generateOptions, log);
    if (*showCommand) return show(showOptions, log);
    if (*checkCommand) return check(checkOptions, log);
    if (*ensureCommand) return ensure(ensureOptions, log);
    if (*hostCommand) return host(hostOptions, log);
    if (*signCommand) return sign(signOptions, log);
    return verify(verifyOptions, log);
}

}  // namespace

int main(int argc, char** argv) {
    int status = kSuccess;
    // Before any command: the library's lines are told by the tool's own, once.
    LibraryLog log;
    try {
        status = run(argc, argv, log);
    } catch (const ToolError& error) {
        std::cerr << "tls1-cert: " << error.what() << "\n";
        status = error.status();
    } catch (const std::exception& error) {
        std::cerr << "tls1-cert: " << error.what() << "\n";
        status = kFailed;
    }
    // Whatever the library logged that no message above told.
    for (const std::string& cause : log.takeCauses()) {
        std::cerr << "tls1-cert: the library reported: " << cause << "\n";
    }
    // A result that could not be written is no success.
    std::cout.flush();
    if (!std::cout && status == kSuccess) {
        std::cerr << "tls1-cert: cannot write to standard output\n";
        status = kUsageError;
    }
    return status;
}
