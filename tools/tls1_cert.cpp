// tls1-cert: generates a certificate for this host, shows certificates, signs and verifies files.
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "tool_error.h"

namespace {

using namespace tls1::tool;

constexpr const char* kExitStatusHelp =
    "Exit status: 0 success; 1 generation failed or the signature does not match;\n"
    "2 bad arguments, or a file that does not exist or cannot be used.";

int run(int argc, char** argv) {
    CLI::App app(
        "Generates a TLS certificate for this host, shows certificates, signs and "
        "verifies files.",
        "tls1-cert");
    app.set_version_flag("--version", "tls1-cert " TLS1_VERSION);
    app.require_subcommand(1);
    app.footer(kExitStatusHelp);

    GenerateOptions generateOptions;
    CLI::App* generateCommand = app.add_subcommand(
        "generate",
        "Generate an RSA-4096 key and a self-signed certificate for this host as DIR/NAME.crt "
        "and DIR/NAME.key (replacing them), and print a summary.");
    generateCommand->add_option("NAME", generateOptions.name, "Name of the two files")->required();
    generateCommand->add_option("DIR", generateOptions.directory, "Existing directory")
        ->capture_default_str();

    ShowOptions showOptions;
    CLI::App* showCommand =
        app.add_subcommand("show", "Print the summary, the PEM text or JSON of a certificate.");
    showCommand->add_option("CERT", showOptions.certificate, "PEM certificate file")->required();
    showCommand->add_option("--key", showOptions.privateKey, "Its private key file");
    CLI::Option* pemFlag =
        showCommand->add_flag("--pem", showOptions.pem, "Print the certificate's PEM text");
    showCommand->add_flag("--json", showOptions.json, "Print the summary as one JSON object")
        ->excludes(pemFlag);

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

    const std::vector<CLI::App*> commands{generateCommand, showCommand, signCommand, verifyCommand};
    for (CLI::App* command : commands) command->footer(kExitStatusHelp);

    // Without this, a mistyped command would only be told that a command is required.
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const CLI::App* command) { return command->get_name() == argv[1]; })) {
        throw ToolError(std::string("unknown command '") + argv[1] +
                            "'; the commands are generate, show, sign and verify",
                        kUsageError);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version are printed on stdout and succeed; every other mistake is a usage error.
        return app.exit(error) == 0 ? kSuccess : kUsageError;
    }

    if (*generateCommand) return generate(generateOptions);
    if (*showCommand) return show(showOptions);
    if (*signCommand) return sign(signOptions);
    return verify(verifyOptions);
}

}  // namespace

int main(int argc, char** argv) {
    int status = kSuccess;
    try {
        status = run(argc, argv);
    } catch (const ToolError& error) {
        std::cerr << "tls1-cert: " << error.what() << "\n";
        status = error.status();
    } catch (const std::exception& error) {
        std::cerr << "tls1-cert: " << error.what() << "\n";
        status = kFailed;
    }
    // A result that could not be written is no success.
    std::cout.flush();
    if (!std::cout && status == kSuccess) {
        std::cerr << "tls1-cert: cannot write to standard output\n";
        status = kUsageError;
    }
    return status;
}
