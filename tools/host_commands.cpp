// host and ensure: the identity generate would use, and a pair kept or renewed to match it.
#include <algorithm>
#include <iostream>
#include <iterator>
#include <utility>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "certificate_summary.h"
#include "commands.h"
#include "durations.h"
#include "host_identity.h"
#include "loaded_certificate.h"
#include "pair_generation.h"

namespace tls1 {
namespace tool {
namespace {

// Entries are joined by ", " in the order given, each through printable first. "(none)" is what
// host shows when the identity has no alt names; identityMismatch tests for empty lists before it
// calls this.
std::string listed(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        text += (text.empty() ? "" : ", ") + printable(entry);
    }
    return text.empty() ? "(none)" : text;
}

// The entries of the first set that the second lacks, so swapping the arguments changes the
// answer. std::set_difference needs both ranges sorted by the same order, which std::set gives.
std::vector<std::string> without(const std::set<std::string>& these,
                                 const std::set<std::string>& those) {
    std::vector<std::string> left;
    std::set_difference(these.begin(), these.end(), those.begin(), those.end(),
                        std::back_inserter(left));
    return left;
}

std::string pairPath(const std::string& directory, const std::string& name, const char* suffix) {
    // Joined as the library joins the paths of the pair it generates.
    boost::filesystem::path path = boost::filesystem::path(directory) / (name + suffix);
    return path.make_preferred().string();
}

// Why the certificate does not name this host as generate would now; empty when it does.
std::string identityMismatch(const HostIdentity& held, const HostIdentity& wanted) {
    // A different common name settles the matter, so differences in the alt names are not listed
    // as well.
    if (held.commonName != wanted.commonName) {
        return "it names " + quoted(printable(held.commonName)) + ", but this host is now " +
               quoted(printable(wanted.commonName));
    }
    const std::set<std::string> heldNames = altNameSet(held);
    const std::set<std::string> wantedNames = altNameSet(wanted);
    if (heldNames == wantedNames) return {};
    std::string text = "its subjectAltName entries differ from this host's";
    // If the certificate holds DNS:a and DNS:b while this host wants DNS:b and DNS:c, missing is
    // DNS:c and extra is DNS:a. As the sets differ here, at least one of the two lists has an
    // entry.
    const std::vector<std::string> missing = without(wantedNames, heldNames);
    const std::vector<std::string> extra = without(heldNames, wantedNames);
    if (!missing.empty()) text += "; missing " + listed(missing);
    if (!extra.empty()) text += "; no longer this host's " + listed(extra);
    return text;
}

// What judgePair hands to ensure. When keep is true, kept must hold the loaded certificate,
// because ensure dereferences it without generating another; otherwise kept stays null. existed is
// false only when neither file was there.
struct Verdict {
    bool keep = false;
    bool existed = true;
    std::string reason;
    std::unique_ptr<ICertificate> kept;
};

// Leaves keep false and kept null, which is the answer for a pair to be replaced. judgePair also
// starts its favourable verdict here and then sets those two fields.
Verdict renew(bool existed, std::string reason) {
    Verdict verdict;
    verdict.existed = existed;
    verdict.reason = std::move(reason);
    return verdict;
}

// Whether the pair in place will do, and why not. A check that cannot be made (host discovery
// failed) keeps a pair that is otherwise good rather than replacing it with one naming nobody.
Verdict judgePair(const std::string& certificateFile, const std::string& privateKeyFile,
                  std::chrono::seconds window, LibraryLog& log) {
    const bool certificateExists = boost::filesystem::exists(certificateFile);
    const bool keyExists = boost::filesystem::exists(privateKeyFile);
    if (!certificateExists && !keyExists) return renew(false, "there was no pair");
    // With the key there but no certificate, control goes on to loadCertificate, whose error about
    // the missing file becomes the reason.
    if (!keyExists) return renew(true, quoted(privateKeyFile) + " does not exist");
    LoadedCertificate loaded;
    try {
        loaded = loadCertificate(certificateFile, privateKeyFile, log);
        requireMatchingKey(loaded, certificateFile, privateKeyFile, kFailed);
    } catch (const ToolError& error) {
        return renew(true, error.what());
    }
    const Inspection inspection = inspect(*loaded.certificate, privateKeyFile);
    const CertificateFacts& facts = inspection.facts;
    if (!inspection.valid) {
        // An invalid certificate is either too early or too late, so without notYetValid it has
        // expired. This comes before the window test, which then deals only with certificates
        // valid now.
        return renew(true, facts.notYetValid
                               ? "the certificate is not valid before " + facts.notBefore
                               : "the certificate expired on " + facts.notAfter);
    }
    // Strictly less: with a window of 86400 seconds, a certificate with 86400 seconds left is kept
    // and one with 86399 is renewed.
    if (inspection.remaining < window) {
        return renew(true, "the certificate expires on " + facts.notAfter +
                               ", within the renewal window of " + durationText(window));
    }
    // Left until last because it generates a key and builds a certificate, which is wasted work
    // when an earlier test has already condemned the pair.
    const DryRun dryRun = identityForThisHost();
    if (!dryRun.discovered) {
        // The warning goes to standard error, so the JSON line that ensure may print stays alone
        // on standard output.
        std::cerr << "tls1-cert: warning: the names in " << quoted(certificateFile)
                  << " were not compared, as this host's identity could not be found: "
                  << log.takeCause("no cause was logged") << "\n";
    } else {
        // Both identities come from identityOf, one from the stored certificate and one from the
        // throwaway one, so their entries are spelled alike and can be compared as strings.
        const std::string mismatch =
            identityMismatch(identityOf(loaded.parsed.get()), dryRun.identity);
        if (!mismatch.empty()) return renew(true, mismatch);
    }
    Verdict kept = renew(true,
                         "it reads back, its key matches, it lasts past the renewal window "
                         "of " +
                             durationText(window) + " and it names this host");
    kept.keep = true;
    // Moved out last, since inspect needed it above. ensure summarises this same object and does
    // not load the file again.
    kept.kept = std::move(loaded.certificate);
    return kept;
}

}  // namespace

// Shows what identityForThisHost finds and writes no files. Failed discovery is an error here,
// while judgePair only warns of it, because the identity is all this command has to give.
ExitStatus host(const HostOptions& options, LibraryLog& log) {
    const DryRun dryRun = identityForThisHost();
    if (!dryRun.discovered) {
        throw ToolError(
            "cannot find this host's name and addresses: " + log.takeCause("no cause was logged"),
            kFailed);
    }
    const HostIdentity& identity = dryRun.identity;
    if (options.json) {
        // ordered_json keeps the order of insertion, so commonName is printed before
        // subjectAltNames.
        nlohmann::ordered_json object;
        object["commonName"] = identity.commonName;
        object["subjectAltNames"] = identity.altNames;
        std::cout << jsonLine(object) << "\n";
    } else {
        std::cout << "common name:  " << printable(identity.commonName) << "\n"
                  << "alt names:    " << listed(identity.altNames) << "\n";
    }
    return kSuccess;
}

ExitStatus ensure(const EnsureOptions& options, LibraryLog& log) {
    // The name, the window and the directory are checked before the paths are built and the pair
    // is judged, so a bad option ends the command before anything is generated.
    checkName(options.name);
    const std::chrono::seconds window = parseDuration(options.renewBefore, "--renew-before");
    checkDirectory(options.directory);
    const std::string certificateFile = pairPath(options.directory, options.name, ".crt");
    const std::string privateKeyFile = pairPath(options.directory, options.name, ".key");

    Verdict verdict = judgePair(certificateFile, privateKeyFile, window, log);
    // Null unless the pair is kept; generatePair fills it below, so that inspect has a certificate
    // in both cases.
    std::unique_ptr<ICertificate> certificate = std::move(verdict.kept);
    if (!verdict.keep) {
        // Only now: a pair that is kept leaves the directory as it was, even a read-only one.
        checkWritableDirectory(options.directory);
        certificate = generatePair(options.name, options.directory, log);
    }
    // A lone key or a lone certificate counts as an existing pair, so replacing it is reported as
    // "renewed"; "created" means that neither file was there.
    const char* const action = verdict.keep ? "kept" : verdict.existed ? "renewed" : "created";
    const Inspection inspection = inspect(*certificate, privateKeyFile);
    if (options.json) {
        nlohmann::ordered_json object;
        object["action"] = action;
        object["reason"] = verdict.reason;
        // Added after action and reason so that those lead the line. update overwrites keys
        // already present, so a summary field named action or reason would replace the value set
        // above.
        object.update(summaryJson(inspection));
        std::cout << jsonLine(object) << "\n";
    } else {
        std::cout << action << " " << quoted(certificateFile) << " and " << quoted(privateKeyFile)
                  << ": " << verdict.reason << "\n";
    }
    return kSuccess;
}

}  // namespace tool
}  // namespace tls1
