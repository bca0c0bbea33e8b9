// ensure: the pair kept when it will do, generated anew when not; for boot, cron and systemd.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certificate_summary.h"
#include "change_record.h"
#include "command.h"
#include "command_examples.h"
#include "directory_lock.h"
#include "durations.h"
#include "extra_names.h"
#include "ignored_interfaces.h"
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
    std::string onChangeTimeout = "5m";
    std::vector<std::string> also;
    std::vector<std::string> ignoredInterfaces;
    std::string wait = "10m";
    bool force = false;
    bool dryRun = false;
    bool keepKey = false;
    bool quiet = false;
    bool json = false;
};

// The new pair, read back as the caller will use it: a pair written with modes the caller
// cannot read (a umask, the modes of the files it replaced) is no pair in place.
void readBack(const std::string& certificateFile, const std::string& privateKeyFile,
              LibraryLog& log) {
    // Any ToolError in here becomes kFailed, whatever status it came with: the arguments were
    // accepted long before, so a file that cannot be loaded now is a failed generation and not a
    // usage error.
    try {
        const LoadedCertificate loaded = loadCertificate(certificateFile, privateKeyFile, log);
        requireMatchingKey(loaded, certificateFile, privateKeyFile, kFailed);
    } catch (const ToolError& error) {
        throw ToolError("the new pair cannot be read back: " + std::string(error.what()), kFailed);
    }
}

// The one line, or the JSON object, that says what was done (or would be) and why.
void report(const EnsureOptions& options, const std::string& action, bool changed,
            const std::string& reason, const Renewal& renewal, const ICertificate* certificate,
            const std::string& certificateFile, const std::string& privateKeyFile) {
    if (options.json) {
        nlohmann::ordered_json object;
        // The object keeps the order of insertion, so action, changed and reason come first and
        // the summary follows. The update further down overwrites keys of the same name, so a
        // field added here must not share its name with one of the summary's.
        object["action"] = action;
        object["changed"] = changed;
        object["reason"] = reason;
        // What --keep-key did: whether the key stayed, and why not.
        if (options.keepKey) object["keyKept"] = renewal.keyKept;
        if (!renewal.newKeyReason.empty()) object["newKeyReason"] = renewal.newKeyReason;
        // Written when true and left out otherwise, so a reader has to take a missing dryRun as
        // false.
        if (options.dryRun) object["dryRun"] = true;
        // No summary of a pair that a dry run would replace: it is not the one there would be.
        if (certificate != nullptr)
            object.update(summaryJson(inspect(*certificate, privateKeyFile)));
        std::cout << jsonLine(object) << "\n";
    } else {
        // keyKept is also true for a pair that was left alone, so the note is tied to changed;
        // otherwise each kept pair would be marked "(key kept)" too.
        std::cout << action << " " << quoted(certificateFile) << " and " << quoted(privateKeyFile)
                  << ": " << reason << (changed && renewal.keyKept ? " (key kept)" : "") << "\n";
    }
}

// The fingerprint identifies the certificate in the change record, so a later run can tell whether
// the command ran for the pair now in place.
std::string fingerprintOf(const ICertificate& certificate) {
    return inspect(certificate, {}).facts.sha256Fingerprint;
}

ExitStatus ensure(const EnsureOptions& options, LibraryLog& log) {
    checkName(options.name);
    const std::chrono::seconds window = parseDuration(options.renewBefore, "--renew-before");
    const std::chrono::seconds commandLimit =
        parseDuration(options.onChangeTimeout, "--on-change-timeout");
    const std::chrono::seconds wait = parseDuration(options.wait, "--wait");
    const std::vector<internal::AltName> also = extraNames(options.also);
    const std::vector<std::string> leftOut = ignoredAddresses(options.ignoredInterfaces);
    checkDirectory(options.directory);
    const std::string certificateFile = pairPath(options.directory, options.name, ".crt");
    const std::string privateKeyFile = pairPath(options.directory, options.name, ".key");

    // A kept pair's command is still due when it failed for it, or the pair was replaced since;
    // a run without one says so rather than a plain "kept".
    const std::string recordFile = changeRecordPath(options.directory, options.name);
    Verdict verdict;
    ChangeRecord record;
    std::string due;
    const auto decide = [&] {
        verdict = judgePair(certificateFile, privateKeyFile, window, log, also, leftOut);
        record = readChangeRecord(recordFile);
        due = verdict.keep ? changeStillDue(record, fingerprintOf(*verdict.kept)) : std::string();
    };
    // Whether the pair may be replaced and the directory written, asked before anything is.
    const auto mayWrite = [&] {
        if (!verdict.keep && !options.force) requireReplaceable(certificateFile);
        // Only now: a pair that is kept leaves the directory as it was, even a read-only one.
        if (!verdict.keep && options.dryRun)
            checkDirectoryWritableWithoutWriting(options.directory, options.name);
        if (!verdict.keep && !options.dryRun)
            checkWritableDirectory(options.directory, options.name);
    };
    // Held to the end, the change command included: a second run then sees this one's pair.
    std::optional<DirectoryLock> lock;
    lock.emplace(options.directory, wait, LockFile::kUseExisting);
    decide();
    // A directory without a lock file gets one only when something is to be written there: a
    // kept pair, or one that may not be replaced, leaves the directory as it was. Judged again
    // under the lock, as a run that held it may just have put a pair in place.
    const auto runsCommand = [&] { return !due.empty() && !options.onChange.empty(); };
    if (!lock->held() && !options.dryRun && (!verdict.keep || runsCommand())) {
        try {
            mayWrite();
        } catch (const ToolError&) {
            if (!verdict.note.empty()) std::cerr << "tls1-cert: " << verdict.note << "\n";
            throw;
        }
        lock.reset();
        lock.emplace(options.directory, wait, LockFile::kMake);
        decide();
    }
    if (!verdict.note.empty()) std::cerr << "tls1-cert: " << verdict.note << "\n";
    mayWrite();

    const std::string reason =
        verdict.reason + (due.empty() ? "" : "; " + due) +
        (due.empty() || !options.onChange.empty()
             ? ""
             : "; the change command is still due, and no --on-change was given to run it");
    const std::string action = verdict.keep ? "kept" : verdict.existed ? "renewed" : "created";
    // Nothing to tell a cron job or a timer when nothing is done.
    const bool silent = verdict.keep && due.empty() && options.quiet;

    const bool keepKey = options.keepKey && verdict.existed;
    Renewal renewal;
    renewal.keyKept = verdict.keep;
    if (options.dryRun) {
        if (!verdict.keep && keepKey) {
            const KeyToKeep kept = keyToKeep(certificateFile, privateKeyFile);
            renewal.keyKept = kept.key != nullptr;
            renewal.newKeyReason = kept.reason;
        }
        if (!silent) {
            report(options, "would be " + action, !verdict.keep, reason, renewal,
                   verdict.kept.get(), certificateFile, privateKeyFile);
        }
        return kSuccess;
    }
    std::unique_ptr<ICertificate> certificate = std::move(verdict.kept);
    if (!verdict.keep) {
        internal::GenerationRequest request;
        request.altNames = also;
        request.leftOutAddresses = leftOut;
        request.ownNamesOnly = true;  // a peer that trusts it trusts it for its names alone
        renewal = renewPair(options.name, options.directory, keepKey, std::move(request), log);
        certificate = std::move(renewal.certificate);
        readBack(certificateFile, privateKeyFile, log);
        if (!renewal.newKeyReason.empty()) {
            std::cerr << "tls1-cert: renewed with a new key: " << renewal.newKeyReason << "\n";
        }
    }
    if (!silent) {
        report(options, action, !verdict.keep, reason, renewal, certificate.get(), certificateFile,
               privateKeyFile);
    }
    if (options.onChange.empty() || (verdict.keep && due.empty())) return kSuccess;

    const std::string change = !verdict.keep                                   ? action
                               : record.state == ChangeRecord::State::kPending ? record.change
                                                                               : "renewed";
    runRecordedChange(options.onChange, {certificateFile, privateKeyFile, change,
                                         fingerprintOf(*certificate), recordFile, commandLimit});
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
                    "TLS1_CERT_FILE, TLS1_KEY_FILE and TLS1_CHANGE (created or renewed) set; run "
                    "again by each ensure until it succeeds for the pair in place, and for a pair "
                    "replaced since it last ran (recorded in DIR/.NAME.on-change)")
        ->type_name("COMMAND");
    command
        .add_option("--on-change-timeout", options->onChangeTimeout,
                    "End the --on-change COMMAND, and all it started, when it runs longer than "
                    "DURATION (0: no limit); ensure then exits 3")
        ->capture_default_str()
        ->type_name("DURATION");
    command
        .add_option("--wait", options->wait,
                    "How long to wait for another ensure in DIR to finish: 10m, 90s or seconds")
        ->capture_default_str()
        ->type_name("DURATION");
    command.add_flag("--force", options->force,
                     "Renew a pair whose certificate is not self-signed by its own key too, such "
                     "as one a CA issued");
    declareExtraNames(command, options->also);
    declareIgnoredInterfaces(command, options->ignoredInterfaces);
    command.add_flag("--dry-run", options->dryRun,
                     "Say what would be done and why, with the same status, and do nothing");
    command.add_flag("--keep-key", options->keepKey,
                     "Renew over the pair's key when it is readable, matches and is RSA-4096 or "
                     "more, so its SPKI pin stays; else make a new key and say why");
    command.add_flag("--quiet", options->quiet,
                     "Print nothing when the pair is kept and no change command is due, even "
                     "with --json");
    command.add_flag("--json", options->json,
                     "Print what was done, why, and the summary as one JSON object");
    return [options](LibraryLog& log) { return ensure(*options, log); };
}

}  // namespace

Command ensureCommand() {
    return {
        "ensure",
        "Keep DIR/NAME.crt and DIR/NAME.key when they read back, match, last past the "
        "renewal window and name this host as generate would; otherwise generate them "
        "anew. Says which and why. Never replaces a certificate it did not make (one not "
        "self-signed by its own key) unless --force; one ensure at a time in DIR.",
        kEnsureExample,
        {{kSuccess, "the pair is in place, kept, created or renewed (with --dry-run: would be)"},
         {kFailed,
          "generation failed, the new pair cannot be read back, or another ensure in DIR "
          "held its lock past --wait"},
         {kUsageError,
          "bad arguments, a directory that cannot be used, a file of the pair that is there "
          "but cannot be read, or a certificate tls1-cert did not make (without --force)"},
         {kChangeCommandFailed,
          "the pair is in place, but the --on-change command failed or ran past "
          "--on-change-timeout"}},
        declare};
}

}  // namespace tool
}  // namespace tls1
