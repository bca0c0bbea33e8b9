// generate: a new pair for this host in a directory.
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "certificate_summary.h"
#include "command.h"
#include "command_examples.h"
#include "extra_names.h"
#include "ignored_interfaces.h"
#include "pair_generation.h"
#include "pair_ownership.h"

namespace tls1 {
namespace tool {
namespace {

// Makes a new key and certificate for this host and prints a summary of the certificate. The
// parser fills these fields through declare, and generate turns them into a request for
// generatePair. Arguments are parsed first, then the directory and any certificate already there
// are checked, so a refusal comes before a key is made or a file replaced.
struct GenerateOptions {
    std::string name;
    std::string directory = ".";
    std::vector<std::string> also;
    std::vector<std::string> ignoredInterfaces;
    bool force = false;
};

ExitStatus generate(const GenerateOptions& options, LibraryLog& log) {
    // Comes first, as the name goes into the directory check and the paths below.
    checkName(options.name);
    internal::GenerationRequest request;
    // Parsed before the directory is looked at, so a mistake in these arguments is the one
    // reported when both are wrong.
    request.altNames = extraNames(options.also);
    request.leftOutAddresses = ignoredAddresses(options.ignoredInterfaces);
    request.ownNamesOnly = true;  // a peer that trusts it trusts it for its names alone
    checkWritableDirectory(options.directory, options.name);
    // Only the certificate's path is asked about, since whether a pair may be replaced depends on
    // who signed the certificate. With --force the question is skipped, but the directory check
    // above still applies.
    if (!options.force) requireReplaceable(pairPath(options.directory, options.name, ".crt"));
    const std::unique_ptr<ICertificate> certificate =
        generatePair(options.name, options.directory, log, std::move(request));
    // No key path is given to inspect, unlike in ensure's JSON report, which passes the key file.
    std::cout << summaryText(inspect(*certificate, {}));
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    // Held by both declare and the returned function: the options bound below refer to its fields,
    // which get their values only when the command line is parsed.
    auto options = std::make_shared<GenerateOptions>();
    command.add_option("NAME", options->name, "Name of the two files")->required();
    command.add_option("DIR", options->directory, "Existing directory")->capture_default_str();
    command.add_flag("--force", options->force,
                     "Replace a certificate that is not self-signed by its own key too, such as "
                     "one a CA issued");
    declareExtraNames(command, options->also);
    declareIgnoredInterfaces(command, options->ignoredInterfaces);
    return [options](LibraryLog& log) { return generate(*options, log); };
}

}  // namespace

Command generateCommand() {
    return {
        "generate",
        "Generate an RSA-4096 key and a self-signed certificate for this host as "
        "DIR/NAME.crt and DIR/NAME.key (replacing them, unless the certificate there was issued "
        "by someone else), and print a summary.",
        kGenerateExample,
        {{kSuccess, "the pair was written"},
         {kFailed, "generation failed"},
         {kUsageError,
          "bad arguments, a directory that cannot be written, or a certificate there that "
          "tls1-cert did not make (without --force)"}},
        declare};
}

}  // namespace tool
}  // namespace tls1
