#include "trust_stores.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "certificate_facts.h"
#include "input_files.h"
#include "peer_trust.h"
#include "printable_text.h"
#include "store_entry.h"
#include "store_program.h"
#include "tool_error.h"

namespace tls1 {
namespace tool {
namespace {

// The variable that hands keytool the keystore's password: never on a command line, where
// every local user could read it.
constexpr const char* kPasswordVariable = "TLS1_KEYSTORE_PASSWORD";

// NSS's trust for a server's own certificate: a trusted peer for TLS servers ("P"), never an
// authority ("C"), so NSS and Chromium accept the certificate itself and nothing its key signs,
// whatever names it constrains; nothing for mail or code signing.
constexpr const char* kNssTrust = "P,,";

std::string requireProgram(const std::string& name, const std::string& package) {
    std::string path = findProgram(name);
    if (path.empty()) {
        throw ToolError(name + " is not installed: install " + package, kFailed);
    }
    return path;
}

// The program's output on one line, for a message.
std::string outputText(const ProgramRun& run) {
    std::string text;
    for (const char c : run.output) text += c == '\n' ? ' ' : c;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return printable(text.empty() ? "no output" : text);
}

// Runs it and throws with its words unless it succeeded.
ProgramRun runOrFail(const std::string& path, const std::vector<std::string>& arguments,
                     const std::string& what,
                     const std::vector<std::pair<std::string, std::string>>& variables = {}) {
    ProgramRun run = runProgram(path, arguments, variables);
    if (run.status != 0) {
        throw ToolError(what + ": " + path.substr(path.rfind('/') + 1) + " failed (status " +
                            std::to_string(run.status) + "): " + outputText(run),
                        kFailed);
    }
    return run;
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// What a store holds under the entry's name.
struct HeldEntry {
    bool present = false;
    X509Handle certificate;  // null when the entry holds none the tool can read
};

// Unless its name was given, an entry goes only when it is an earlier copy of the trusted file's
// certificate: another file's, or one put there by anyone else, is left as it is. VERB is what
// --name would let the tool do to it.
void requireOwnEntry(const StoreRequest& request, const HeldEntry& held, const std::string& what,
                     const std::string& verb) {
    if (request.named || isEarlierCopy(held.certificate.get(), request.certificate)) return;
    std::string holds = "no certificate";
    if (held.certificate) {
        const CertificateFacts facts = readFacts(held.certificate.get());
        holds = "another certificate (" + printable(facts.subject) + ", " + facts.spkiPin + ")";
    }
    throw ToolError(what + ": its entry " + quoted(request.entry) + " holds " + holds +
                        ", of neither the subject nor the key of " +
                        quoted(request.certificateFile) + "; give --name " +
                        request.entry.substr(std::string("tls1-").size()) + " to " + verb + " it",
                    kUsageError);
}

std::string systemEntryFile(const StoreRequest& request) {
    return std::string(kSystemCertificates) + "/" + request.entry + ".crt";
}

HeldEntry heldInSystemStore(const std::string& file) {
    HeldEntry held;
    held.present = exists(file);
    if (held.present)
        held.certificate = certificateFromPem(readBytes(file, "Debian's store entry"));
    return held;
}

// update-ca-certificates' count ("1 added, 0 removed; done."), else its last line.
std::string storeSummary(const ProgramRun& run) {
    std::string text = run.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t count = text.find(" added, ");
    const std::size_t start = text.rfind('\n', count == std::string::npos ? text.size() : count);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    return printable(text.substr(begin, text.find('\n', begin) - begin));
}

std::string updateSystemStore(const std::string& what) {
    const std::string program =
        requireProgram("update-ca-certificates", "Debian's package ca-certificates");
    return storeSummary(runOrFail(program, {}, what));
}

std::string nssDatabase(const std::string& directory) { return "sql:" + directory; }

std::string requireCertutil() {
    return requireProgram("certutil", "Debian's package libnss3-tools");
}

// What the database holds under the entry's name; what else certutil says (a broken database)
// is thrown.
HeldEntry inNss(const std::string& certutil, const std::string& directory, const std::string& entry,
                const std::string& what) {
    const ProgramRun run =
        runProgram(certutil, {"-L", "-d", nssDatabase(directory), "-n", entry, "-a"});
    HeldEntry held;
    if (run.status == 0) {
        held.present = true;
        held.certificate = certificateFromPem(run.output);
        return held;
    }
    if (run.output.find("PR_FILE_NOT_FOUND_ERROR") != std::string::npos) return held;
    throw ToolError(
        what + ": certutil failed (status " + std::to_string(run.status) + "): " + outputText(run),
        kFailed);
}

void requireDirectory(const std::string& directory, const std::string& role) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
        throw ToolError(role + " " + quoted(directory) + ": " + std::strerror(errno), kUsageError);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw ToolError(role + " " + quoted(directory) + " is not a directory", kUsageError);
    }
}

std::string requireKeytool() {
    return requireProgram("keytool", "a Java runtime (Debian's package openjdk-17-jre-headless)");
}

std::vector<std::string> keystoreArguments(const std::string& keystore, const std::string& entry) {
    return {"-keystore", keystore, "-storepass:env", kPasswordVariable, "-alias", entry};
}

std::vector<std::string> keytoolArguments(const std::string& command, const std::string& keystore,
                                          const std::string& entry) {
    std::vector<std::string> arguments{command};
    const std::vector<std::string> named = keystoreArguments(keystore, entry);
    arguments.insert(arguments.end(), named.begin(), named.end());
    return arguments;
}

// What the keystore holds under the entry's name: nothing when the keystore or the entry is not
// there. Anything else keytool says (a wrong password, a broken keystore) is thrown.
HeldEntry inKeystore(const std::string& keytool, const std::string& keystore,
                     const std::string& entry, const std::string& password,
                     const std::string& what) {
    HeldEntry held;
    if (!exists(keystore)) return held;
    std::vector<std::string> arguments = keytoolArguments("-exportcert", keystore, entry);
    arguments.push_back("-rfc");
    const ProgramRun run = runProgram(keytool, arguments, {{kPasswordVariable, password}});
    if (run.status == 0) {
        held.present = true;
        held.certificate = certificateFromPem(run.output);
        return held;
    }
    if (run.output.find("does not exist") != std::string::npos) return held;
    throw ToolError(
        what + ": keytool failed (status " + std::to_string(run.status) + "): " + outputText(run),
        kFailed);
}

void deleteFromKeystore(const std::string& keytool, const std::string& keystore,
                        const std::string& entry, const std::string& password,
                        const std::string& what) {
    runOrFail(keytool, keytoolArguments("-delete", keystore, entry), what,
              {{kPasswordVariable, password}});
}

}  // namespace

std::string installInSystemStore(const StoreRequest& request) {
    const std::string what = "not installed in Debian's store";
    const std::string program =
        requireProgram("update-ca-certificates", "Debian's package ca-certificates");
    const std::string file = systemEntryFile(request);
    const HeldEntry held = heldInSystemStore(file);
    if (held.present) requireOwnEntry(request, held, what, "replace");
    writeTrustedFile(file, pemOf(request.certificate));
    const std::string summary = storeSummary(runOrFail(program, {}, what));
    // update-ca-certificates skips what it cannot read as a certificate, with a warning only.
    const std::string link = std::string(kSystemLinks) + "/" + request.entry + ".pem";
    struct stat linked {};
    // Followed: a link left behind from an earlier copy leads nowhere once that copy is gone.
    if (stat(link.c_str(), &linked) != 0) {
        throw ToolError(
            what + ": update-ca-certificates made no " + quoted(link) + " (" + summary + ")",
            kFailed);
    }
    return "installed in Debian's store as " + quoted(file) +
           " (update-ca-certificates: " + summary + ")";
}

std::string removeFromSystemStore(const StoreRequest& request) {
    const std::string file = systemEntryFile(request);
    const HeldEntry held = heldInSystemStore(file);
    if (!held.present) return "not in Debian's store (no " + quoted(file) + "): nothing removed";
    requireOwnEntry(request, held, "not removed from Debian's store", "remove");
    if (unlink(file.c_str()) != 0) {
        throw ToolError(
            "not removed from Debian's store: " + quoted(file) + ": " + std::strerror(errno),
            kFailed);
    }
    return "removed " + quoted(file) + " from Debian's store (update-ca-certificates: " +
           updateSystemStore("removed " + quoted(file) + ", but Debian's store is not updated") +
           ")";
}

std::string installInNss(const StoreRequest& request, const std::string& directory) {
    const std::string certutil = requireCertutil();
    requireDirectory(directory, "NSS database directory");
    const std::string what = "not installed in the NSS database " + quoted(directory);
    const std::string database = nssDatabase(directory);
    std::string made;
    if (!exists(directory + "/cert9.db")) {
        runOrFail(certutil, {"-N", "-d", database, "--empty-password"}, what);
        made = " (a new database, with no password)";
    }
    const HeldEntry held = inNss(certutil, directory, request.entry, what);
    if (held.present) {
        requireOwnEntry(request, held, what, "replace");
        runOrFail(certutil, {"-D", "-d", database, "-n", request.entry}, what);
    }
    runOrFail(
        certutil,
        {"-A", "-d", database, "-n", request.entry, "-t", kNssTrust, "-i", request.certificateFile},
        what);
    const std::string trust =
        std::string(", trusted as a TLS server's own certificate, not as an issuer (") + kNssTrust +
        ")";
    // NSS keeps a certificate under one name: one it holds already keeps its entry's, and
    // removing that entry takes it out for both files.
    if (!inNss(certutil, directory, request.entry, what).present) {
        return "in the NSS database " + quoted(directory) + " already, under another entry's " +
               "name than " + quoted(request.entry) + " (NSS keeps one name for a certificate)" +
               trust;
    }
    return "installed in the NSS database " + quoted(directory) + made + " as " +
           quoted(request.entry) + trust;
}

std::string removeFromNss(const StoreRequest& request, const std::string& directory) {
    const std::string certutil = requireCertutil();
    requireDirectory(directory, "NSS database directory");
    const std::string what = "not removed from the NSS database " + quoted(directory);
    const HeldEntry held = inNss(certutil, directory, request.entry, what);
    if (!held.present) {
        return "not in the NSS database " + quoted(directory) + " (no " + quoted(request.entry) +
               "): nothing removed";
    }
    requireOwnEntry(request, held, what, "remove");
    runOrFail(certutil, {"-D", "-d", nssDatabase(directory), "-n", request.entry}, what);
    return "removed " + quoted(request.entry) + " from the NSS database " + quoted(directory);
}

std::string installInJava(const StoreRequest& request, const std::string& keystore,
                          const std::string& password) {
    const std::string keytool = requireKeytool();
    const std::string what = "not installed in the Java keystore " + quoted(keystore);
    const bool existed = exists(keystore);
    const HeldEntry held = inKeystore(keytool, keystore, request.entry, password, what);
    if (held.present) {
        requireOwnEntry(request, held, what, "replace");
        deleteFromKeystore(keytool, keystore, request.entry, password, what);
    }
    std::vector<std::string> import{"-importcert", "-noprompt", "-file", request.certificateFile};
    const std::vector<std::string> entry = keystoreArguments(keystore, request.entry);
    import.insert(import.end(), entry.begin(), entry.end());
    runOrFail(keytool, import, what, {{kPasswordVariable, password}});
    return "installed in the Java keystore " + quoted(keystore) +
           (existed ? "" : " (a new keystore)") + " as " + quoted(request.entry);
}

std::string removeFromJava(const StoreRequest& request, const std::string& keystore,
                           const std::string& password) {
    const std::string keytool = requireKeytool();
    const std::string what = "not removed from the Java keystore " + quoted(keystore);
    const HeldEntry held = inKeystore(keytool, keystore, request.entry, password, what);
    if (!held.present) {
        return "not in the Java keystore " + quoted(keystore) + " (no " + quoted(request.entry) +
               "): nothing removed";
    }
    requireOwnEntry(request, held, what, "remove");
    deleteFromKeystore(keytool, keystore, request.entry, password, what);
    return "removed " + quoted(request.entry) + " from the Java keystore " + quoted(keystore);
}

}  // namespace tool
}  // namespace tls1
