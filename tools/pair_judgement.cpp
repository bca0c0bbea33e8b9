#include "pair_judgement.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "certificate_summary.h"
#include "durations.h"
#include "host_identity.h"
#include "input_files.h"
#include "loaded_certificate.h"
#include "private_key.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

constexpr int kWeakestRsaBits = 2048;
// EC keys as strong as RSA-2048 (112 bits of security) start at 224 bits.
constexpr int kWeakestEcBits = 224;

std::vector<std::string> without(const AltNameSet& these, const AltNameSet& those) {
    std::vector<std::string> left;
    std::set_difference(these.begin(), these.end(), those.begin(), those.end(),
                        std::back_inserter(left), AltNameOrder{});
    return left;
}

// The common name is this host's name: a DNS name, compared as one.
bool sameCommonName(const HostIdentity& held, const HostIdentity& wanted) {
    const AltNameOrder order;
    const std::string first = "DNS:" + held.commonName;
    const std::string second = "DNS:" + wanted.commonName;
    return !order(first, second) && !order(second, first);
}

bool isAddress(const std::string& entry) { return entry.rfind("IP:", 0) == 0; }

bool isLoopback(const std::string& entry) {
    return entry.rfind("IP:127.", 0) == 0 || entry == "IP:::1" || entry == "IP:0:0:0:0:0:0:0:1";
}

// An address of this host that peers reach it by: any but loopback.
bool namesNetworkAddress(const AltNameSet& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
        return isAddress(entry) && !isLoopback(entry);
    });
}

// Why the certificate does not name this host as generate would now; empty when it does.
std::string identityMismatch(const HostIdentity& held, const HostIdentity& wanted) {
    if (!sameCommonName(held, wanted)) {
        return "it names " + quoted(held.commonName) + ", but this host is now " +
               quoted(wanted.commonName);
    }
    const AltNameSet heldNames = altNameSet(held);
    const AltNameSet wantedNames = altNameSet(wanted);
    if (without(heldNames, wantedNames).empty() && without(wantedNames, heldNames).empty())
        return {};
    std::string text = "its subjectAltName entries differ from this host's";
    const std::vector<std::string> missing = without(wantedNames, heldNames);
    const std::vector<std::string> extra = without(heldNames, wantedNames);
    if (!missing.empty()) text += "; missing " + listedText(missing);
    if (!extra.empty()) text += "; no longer this host's " + listedText(extra);
    return text;
}

// Before the network is up (a boot, a container without one) this host has loopback alone; a
// pair that names its name and the addresses it has once the network is there stays, or every
// peer's pinned copy would break twice. True when that is the case. The names asked for beyond
// the host's own (ADDED) are no address of its own: the pair holds them all, and the rest is
// judged as before.
bool waitsForNetwork(const HostIdentity& held, const HostIdentity& wanted,
                     const AltNameSet& added) {
    const AltNameSet allHeld = altNameSet(held);
    if (!std::includes(allHeld.begin(), allHeld.end(), added.begin(), added.end(), AltNameOrder{}))
        return false;
    const std::vector<std::string> heldList = without(allHeld, added);
    const std::vector<std::string> wantedList = without(altNameSet(wanted), added);
    const AltNameSet heldNames(heldList.begin(), heldList.end());
    const AltNameSet wantedNames(wantedList.begin(), wantedList.end());
    if (!sameCommonName(held, wanted) || namesNetworkAddress(wantedNames) ||
        !namesNetworkAddress(heldNames)) {
        return false;
    }
    return std::all_of(wantedNames.begin(), wantedNames.end(), [&](const std::string& entry) {
        return isAddress(entry) || heldNames.count(entry) > 0;
    });
}

// Why the key will not do, though it matches; empty when it will.
std::string weakKey(const CertificateFacts& facts) {
    const std::string bits = std::to_string(facts.keyBits);
    if (facts.keyType == "RSA") {
        if (facts.keyBits >= kWeakestRsaBits) return {};
        return "its key is RSA-" + bits + ", weaker than RSA-2048";
    }
    if (facts.keyType == "EC") {
        if (facts.keyBits >= kWeakestEcBits) return {};
        return "its key is EC-" + bits + ", weaker than RSA-2048";
    }
    return "its key is " + facts.keyType + ", neither RSA nor EC";
}

Verdict renew(bool existed, std::string reason) {
    Verdict verdict;
    verdict.existed = existed;
    verdict.reason = std::move(reason);
    return verdict;
}

}  // namespace

Verdict judgePair(const std::string& certificateFile, const std::string& privateKeyFile,
                  std::chrono::seconds window, LibraryLog& log,
                  const std::vector<internal::AltName>& also,
                  const std::vector<std::string>& leftOut) {
    const bool certificateExists = pathExists(certificateFile, "certificate file");
    const bool keyExists = pathExists(privateKeyFile, "private key file");
    if (!certificateExists && !keyExists) return renew(false, "there was no pair");
    // Opened without waiting, as the library opens them: a FIFO or a device is no file of a
    // pair, and is replaced. The key is parsed from the very bytes read here.
    const auto readKept = [](const std::string& path, const std::string& role) {
        requireFile(path, role);
        return readKeptFileStart(path, role);
    };
    const auto notRegular = [](const std::string& path) {
        return renew(true, quoted(path) + " is not a regular file");
    };
    if (certificateExists && !readKept(certificateFile, "certificate file")) {
        return notRegular(certificateFile);
    }
    if (!keyExists) return renew(true, quoted(privateKeyFile) + " does not exist");
    const std::optional<std::string> keyText = readKept(privateKeyFile, "private key file");
    if (!keyText) return notRegular(privateKeyFile);
    LoadedCertificate loaded;
    try {
        loaded = loadCertificate(certificateFile, privateKeyFile, log);
        requireMatchingKey(loaded, certificateFile, privateKeyFile,
                           parsePrivateKey(*keyText, privateKeyFile), kFailed);
    } catch (const UnusableFile&) {
        throw;
    } catch (const ToolError& error) {
        return renew(true, error.what());
    }
    const Inspection inspection = inspect(*loaded.certificate, privateKeyFile);
    const CertificateFacts& facts = inspection.facts;
    const std::string weak = weakKey(facts);
    if (!weak.empty()) return renew(true, weak);
    if (!inspection.valid) {
        return renew(true, facts.notYetValid
                               ? "the certificate is not valid before " + facts.notBefore
                               : "the certificate expired on " + facts.notAfter);
    }
    if (inspection.remaining < window) {
        return renew(true, "the certificate expires on " + facts.notAfter +
                               ", within the renewal window of " + durationText(window));
    }
    Verdict kept = renew(true,
                         "it reads back, its key matches, it lasts past the renewal window "
                         "of " +
                             durationText(window) + " and it names this host");
    const DryRun dryRun = identityForThisHost(also, leftOut);
    if (!dryRun.discovered) {
        kept.note = "warning: the names in " + quoted(certificateFile) +
                    " were not compared, as this host's identity could not be found: " +
                    log.takeCause("no cause was logged");
    } else {
        const HostIdentity held = identityOf(loaded.parsed.get());
        const std::string mismatch = identityMismatch(held, dryRun.identity);
        if (!mismatch.empty() && !waitsForNetwork(held, dryRun.identity, dryRun.added)) {
            return renew(true, mismatch);
        }
        if (!mismatch.empty()) {
            kept.reason = "it reads back, its key matches, it lasts past the renewal window of " +
                          durationText(window) +
                          " and it names this host's name; its addresses were not compared, as "
                          "this host has no network address yet";
            kept.note = "kept: this host has no network address yet; the addresses in " +
                        quoted(certificateFile) + " were not compared";
        }
    }
    kept.keep = true;
    kept.kept = std::move(loaded.certificate);
    return kept;
}

}  // namespace tool
}  // namespace tls1
