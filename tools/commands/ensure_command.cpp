// ensure: the pair kept when it will do, generated anew when not; for boot, cron and systemd.
#include <iostream>
#include <memory>
#include <string>

#include "certificate_summary.h"
#include "change_command.h"
#include "command.h"
#include "directory_lock.h"
#include "durations.h"
#include "kept_key.h"
#include "loaded_certificate.h"
#include "pair_generation.h"
#include "pair_judgement.h"
#include "pair_ownership.h"

namespace tls1 {
namespace tool {
namespace {

struct EnsureOptions {
    std::string name;
    std::string directory = ".";
    std::string renewBefore = "30d";
    std::string onChange;  // empty: none
    std::string wait = "10m";
    bool force = false;
    bool keepKey = false;
    bool quiet = false;
    bool json = false;
};

// The new pair, read back as the caller will use it: a pair written with modes the caller
// cannot read (a umask, the modes of the files it replaced) is no pair in place.
void readBack(const std::string& certificateFile, const std::string& privateKeyFile,
              LibraryLog& log) {
    try {
        const LoadedCertificate loaded = loadCertificate(certificateFile, privateKeyFile, log);
        requireMatchingKey(loaded, certificateFile, privateKeyFile, kFailed);
    } catch (const ToolError& error) {
        throw ToolError("the new pair cannot be read back: " + std::string(error.what()), kFailed);
    }
}

ExitStatus ensure(const EnsureOptions& options, LibraryLog& log) {
    checkName(options.name);
    const std::chrono::seconds window = parseDuration(options.renewBefore, "--renew-before");
    const std::chrono::seconds wait = parseDuration(options.wait, "--wait");
    checkDirectory(options.directory);
    const std::string certificateFile = pairPath(options.directory, options.name, ".crt");
    const std::string privateKeyFile = pairPath(options.directory, options.name, ".key");

    // Held to the end, the change command included: a second run then sees this one's pair.
    const DirectoryLock lock(options.directory, wait);
    Verdict verdict = judgePair(certificateFile, privateKeyFile, window, log);
    if (!verdict.note.empty()) std::cerr << "tls1-cert: " << verdict.note << "\n";
    if (!verdict.keep && !options.force) requireReplaceable(certificateFile);
    std::unique_ptr<ICertificate> certificate = std::move(verdict.kept);
    Renewal renewal;
    renewal.keyKept = verdict.keep;
    if (!verdict.keep) {
        // Only now: a pair that is kept leaves the directory as it was, even a read-only one.
        checkWritableDirectory(options.directory, options.name);
        renewal =
            renewPair(options.name, options.directory, options.keepKey && verdict.existed, log);
        certificate = std::move(renewal.certificate);
        readBack(certificateFile, privateKeyFile, log);
        if (!renewal.newKeyReason.empty()) {
            std::cerr << "tls1-cert: renewed with a new key: " << renewal.newKeyReason << "\n";
        }
    }
    const char* const action = verdict.keep ? "kept" : verdict.existed ? "renewed" : "created";
    if (verdict.keep && options.quiet) {
        // Nothing to tell a cron job or a timer.
    } else if (options.json) {
        nlohmann::ordered_json object;
        object["action"] = action;
        object["changed"] = !verdict.keep;
        object["reason"] = verdict.reason;
        object["keyKept"] = renewal.keyKept;
        if (!renewal.newKeyReason.empty()) object["newKeyReason"] = renewal.newKeyReason;
        object.update(summaryJson(inspect(*certificate, privateKeyFile)));
        std::cout << jsonLine(object) << "\n";
    } else {
        std::cout << action << " " << quoted(certificateFile) << " and " << quoted(privateKeyFile)
                  << ": " << verdict.reason
                  << (renewal.keyKept && !verdict.keep ? " (key kept)" : "") << "\n";
    }
    if (verdict.keep || options.onChange.empty()) return kSuccess;

    // Its output follows the tool's own.
    std::cout.flush();
    const std::string failure =
        runChangeCommand(options.onChange, {{"TLS1_CERT_FILE", certificateFile},
                                            {"TLS1_KEY_FILE", privateKeyFile},
                                            {"TLS1_CHANGE", action}});
    if (!failure.empty()) {
        throw ToolError("the pair is in place; the change command " + failure,
                        kChangeCommandFailed);
    }
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<EnsureOptions>();
    command.add_option("NAME", options->name, "Name of the two files")->required();
    command.add_option("DIR", options->directory, "Existing directory")->capture_default_str();
    command
        .add_option("--renew-before", options->renewBefore,
                    "Renew when the pair expires within DURATION: 30d, 12h, 90m or seconds")
        ->capture_default_str()
        ->type_name("DURATION");
    command
        .add_option("--on-change", options->onChange,
                    "COMMAND run by /bin/sh -c once a pair was created or renewed, with "
                    "TLS1_CERT_FILE, TLS1_KEY_FILE and TLS1_CHANGE (created or renewed) set")
        ->type_name("COMMAND");
    command
        .add_option("--wait", options->wait,
                    "How long to wait for another ensure in DIR to finish: 10m, 90s or seconds")
        ->capture_default_str()
        ->type_name("DURATION");
    command.add_flag("--force", options->force,
                     "Renew a pair whose certificate is not self-signed by its own key too, such "
                     "as one a CA issued");
    command.add_flag("--keep-key", options->keepKey,
                     "Renew over the pair's key when it is readable, matches and is RSA-4096 or "
                     "more, so its SPKI pin stays; else make a new key and say why");
    command.add_flag("--quiet", options->quiet,
                     "Print nothing when the pair is kept, even with --json");
    command.add_flag("--json", options->json,
                     "Print what was done, why, and the summary as one JSON object");
    return [options](LibraryLog& log) { return ensure(*options, log); };
}

}  // namespace

Command ensureCommand() {
    return {"ensure",
            "Keep DIR/NAME.crt and DIR/NAME.key when they read back, match, last past the "
            "renewal window and name this host as generate would; otherwise generate them "
            "anew. Says which and why. Never replaces a certificate it did not make (one not "
            "self-signed by its own key) unless --force; one ensure at a time in DIR.",
            "tls1-cert ensure web /etc/tls1 --on-change 'systemctl reload nginx'",
            {{kSuccess, "the pair is in place, kept, created or renewed"},
             {kFailed,
              "generation failed, the new pair cannot be read back, or another ensure in DIR "
              "held its lock past --wait"},
             {kUsageError,
              "bad arguments, a directory that cannot be used, a file of the pair that is there "
              "but cannot be read, or a certificate tls1-cert did not make (without --force)"},
             {kChangeCommandFailed, "the pair is in place, but the --on-change command failed"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
