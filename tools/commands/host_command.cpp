// host: the identity generate would put in a certificate now.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "certificate_summary.h"
#include "command.h"
#include "extra_names.h"
#include "host_identity.h"
#include "ignored_interfaces.h"

namespace tls1 {
namespace tool {
namespace {

// Works out the names and addresses a certificate for this host would carry and prints them as
// text or JSON, without making a key or a file. The parser fills these fields through declare;
// host passes the extra names and ignored interfaces to identityForThisHost and prints the
// identity it returns.
struct HostOptions {
    std::vector<std::string> also;
    std::vector<std::string> ignoredInterfaces;
    bool json = false;
};

ExitStatus host(const HostOptions& options, LibraryLog& log) {
    const DryRun dryRun =
        identityForThisHost(extraNames(options.also), ignoredAddresses(options.ignoredInterfaces));
    // A failed discovery comes back as a flag, not an exception, and its cause is taken from the
    // log. The identity is not read in that case.
    if (!dryRun.discovered) {
        throw ToolError(
            "cannot find this host's name and addresses: " + log.takeCause("no cause was logged"),
            kFailed);
    }
    // Refers into dryRun, which lives until the function returns.
    const HostIdentity& identity = dryRun.identity;
    if (options.json) {
        // ordered_json prints keys in the order they are added, so commonName stays first.
        nlohmann::ordered_json object;
        object["commonName"] = identity.commonName;
        object["subjectAltNames"] = identity.altNames;
        std::cout << jsonLine(object) << "\n";
    } else {
        // The name passes through printable only in this form; the JSON branch hands it over
        // unchanged and leaves escaping to the JSON output.
        std::cout << "common name:  " << printable(identity.commonName) << "\n"
                  << "alt names:    " << listedText(identity.altNames) << "\n";
    }
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<HostOptions>();
    // The same two helpers declare these options for generate and ensure, so the arguments given
    // there can be tried here first.
    declareExtraNames(command, options->also);
    declareIgnoredInterfaces(command, options->ignoredInterfaces);
    command.add_flag("--json", options->json, "Print it as one JSON object");
    return [options](LibraryLog& log) { return host(*options, log); };
}

}  // namespace

Command hostCommand() {
    return {"host",
            "Print the identity generate would put in a certificate now (common name and "
            "subjectAltName entries, with the --also names after the host's own and the "
            "addresses of --ignore-interface left out), without "
            "generating anything.",
            "tls1-cert host --json",
            {{kSuccess, "shown"},
             {kFailed, "this host's name and addresses could not be found"},
             {kUsageError, "bad arguments"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
