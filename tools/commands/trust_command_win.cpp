// trust on Windows: install and remove put a trusted certificate in the system's Root store, where
// Schannel and every program that verifies through crypt32 take their anchors. fetch and refresh
// need a TLS client, and the Windows build has no TLS library: they say so.
#include <windows.h>

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <wincrypt.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "certificate_facts.h"
#include "certificate_store_win.h"
#include "command.h"
#include "input_files.h"
#include "name_authority.h"
#include "printable_text.h"
#include "store_entry.h"
#include "system_reason.h"
#include "wide_text_win.h"

namespace tls1 {
namespace tool {
namespace {

// Installs a trusted certificate in the Windows Root store of the machine or the user, or removes
// it. changeStore reads and checks the file before it opens the store, has ownEntries vet the
// entries under the same friendly name, deletes those, adds the new one for an install and
// commits. fetch and refresh are declared only to end in a message that says where to run them.
// Errors are thrown as ToolError with the exit status, and the first one ends the command.
struct TrustOptions {
    std::string file;
    bool windows = false;
    bool user = false;
    std::string name;
    bool anyName = false;
};

// The reason comes from GetLastError, which the next Windows call may overwrite, so call this
// directly after the call that failed.
[[noreturn]] void failStore(const std::string& what, const std::string& step) {
    throw ToolError(what + ": " + step + ": " + systemReason(GetLastError()), kFailed);
}

// d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a local copy and
// the context stays unchanged. The result is a certificate of its own that does not depend on the
// context; bytes that cannot be parsed give an empty handle.
X509Handle certificateOf(const CERT_CONTEXT* context) {
    const unsigned char* der = context->pbCertEncoded;
    return X509Handle(d2i_X509(nullptr, &der, static_cast<long>(context->cbCertEncoded)));
}

// The store's entries under the entry's friendly name. Unless its name was given, each must be
// an earlier copy of the trusted certificate: another file's entry, or one put there by anyone
// else, stays, and the command does nothing.
std::vector<ContextHandle> ownEntries(HCERTSTORE store, const std::wstring& friendlyName,
                                      const X509* trusted, const TrustOptions& options,
                                      const std::string& entry, const std::string& what,
                                      const char* verb) {
    std::vector<ContextHandle> found;
    const CERT_CONTEXT* context = nullptr;
    // Each call frees the context passed in from the round before. The loop must not free it
    // itself, and a continue leaks nothing.
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
        if (friendlyNameOf(context) != friendlyName) continue;
        const X509Handle held = certificateOf(context);
        // A name the user gave skips this test, so whatever stands under it is taken. A derived
        // name must find a copy of the same subject or key.
        if (options.name.empty() && !isEarlierCopy(held.get(), trusted)) {
            std::string holds = "no certificate";
            if (held) {
                const CertificateFacts facts = readFacts(held.get());
                holds =
                    "another certificate (" + printable(facts.subject) + ", " + facts.spkiPin + ")";
            }
            // The throw leaves the loop before the next enumeration call could free this context,
            // so it is freed by hand. The handles already in found free their own.
            CertFreeCertificateContext(context);
            // The advice needs the name without its prefix, as --name adds that again:
            // "tls1-web-3f2a9c1b" loses 5 characters and becomes "web-3f2a9c1b".
            throw ToolError(what + ": its entry " + quoted(entry) + " holds " + holds +
                                ", of neither the subject nor the key of " + quoted(options.file) +
                                "; give --name " + entry.substr(std::string("tls1-").size()) +
                                " to " + verb + " it",
                            kUsageError);
        }
        // The duplicate holds its own reference, so the entry outlives the enumeration's next
        // step. Deleting waits until the caller has the full list, as deleting the current context
        // here would take it away from under the enumeration.
        found.emplace_back(CertDuplicateCertificateContext(context));
    }
    return found;
}

ExitStatus changeStore(const TrustOptions& options, bool install) {
    // --windows is required even though there is no other store, and --user does not replace it:
    // it only picks the user's Root store over the machine's.
    if (!options.windows) throw ToolError("no store given: --windows", kUsageError);
    const std::string storeName = options.user ? "CurrentUser\\Root" : "LocalMachine\\Root";
    const std::string what =
        std::string(install ? "not installed in " : "not removed from ") + storeName;
    const std::string text = readBytes(options.file, "trusted certificate file");
    const X509Handle trusted = certificateFromPem(text);
    if (!trusted) {
        throw ToolError(
            "trusted certificate file " + quoted(options.file) + " holds no PEM certificate",
            kUsageError);
    }
    const std::string entry = storeEntryName(options.file, options.name);
    // Done before the store is opened, so a refused certificate costs no earlier entry. remove
    // skips it, since taking an entry out vouches for nothing.
    if (install) {
        const std::string beyond = authorityBeyondOwnNames(trusted.get());
        requireOwnNamesOnly(options.file, options.anyName, storeName,
                            "every program that verifies through the system (Schannel, crypt32)",
                            beyond.empty() ? "" : "certificate whose key may vouch for " + beyond,
                            ", or have its host renew it with tls1-cert ensure or generate, "
                            "whose certificates vouch only for their own names");
    }
    const std::wstring friendlyName = wideText(entry);
    const StoreHandle store(CertOpenStore(
        CERT_STORE_PROV_SYSTEM_W, 0, 0,
        options.user ? CERT_SYSTEM_STORE_CURRENT_USER : CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT"));
    if (!store) {
        failStore(what,
                  "opening it" + std::string(options.user ? "" : " (run it as an administrator)"));
    }
    // The entries are vetted together before the first is deleted: if one of three belongs to
    // something else, this throws and the other two stay.
    std::vector<ContextHandle> earlier =
        ownEntries(store.get(), friendlyName, trusted.get(), options, entry, what,
                   install ? "replace" : "remove");
    std::size_t removed = 0;
    for (ContextHandle& doomed : earlier) {
        // Deleting frees the context it is given, whether it works or not.
        if (CertDeleteCertificateFromStore(doomed.release())) ++removed;
    }
    // A failed deletion does not stop the loop, but it does stop the command before the new entry
    // is added. With no earlier entry 0 equals 0, and the work goes on.
    if (removed != earlier.size()) failStore(what, "removing the earlier entry");
    if (install) {
        // Given a null pointer, i2d_X509 allocates the buffer itself, and owned frees it on every
        // way out, the throws included. On failure the size is not positive and no context is made
        // from it.
        unsigned char* der = nullptr;
        const int size = i2d_X509(trusted.get(), &der);
        const std::unique_ptr<unsigned char, void (*)(void*)> owned(
            der, [](void* bytes) { OPENSSL_free(bytes); });
        const ContextHandle added(size > 0 ? CertCreateCertificateContext(X509_ASN_ENCODING, der,
                                                                          static_cast<DWORD>(size))
                                           : nullptr);
        if (!added) failStore(what, "the system cannot read the certificate");
        // The name is set on the context before the store takes it in, so the entry carries it
        // from the start. A later install or remove finds the entry by this name alone.
        if (!setFriendlyName(added.get(), friendlyName)) failStore(what, "naming the entry");
        // ownEntries looked only under this friendly name. The same certificate may still be in
        // the store under another name, and this flag replaces that copy.
        if (!CertAddCertificateContextToStore(store.get(), added.get(),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            failStore(what, "adding it");
        }
    }
    // Written out now, not left to the store's close: a store still referenced may never close.
    if (!CertControlStore(store.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
        failStore(what, "writing it");
    }
    if (install) {
        std::cout << "installed " << quoted(options.file) << " into " << storeName << " as "
                  << quoted(entry) << (removed > 0 ? " (its earlier entry replaced)" : "") << "\n";
    } else if (removed > 0) {
        std::cout << "removed " << quoted(entry) << " from " << storeName << "\n";
    } else {
        // Finding nothing to remove counts as success, so remove can be run again with the same
        // result.
        std::cout << storeName << " holds no entry " << quoted(entry) << "\n";
    }
    return kSuccess;
}

void declareStore(CLI::App& command, TrustOptions& options, bool install) {
    command.add_option("FILE", options.file, "The trusted certificate file")->required();
    command.add_flag("--windows", options.windows,
                     std::string(install ? "Into" : "Out of") +
                         " the machine's Root store (LocalMachine\\Root, as an administrator): "
                         "Schannel and every program that verifies through the system");
    command.add_flag("--user", options.user,
                     "The current user's Root store (CurrentUser\\Root) instead; Windows asks "
                     "the user to confirm an addition");
    command
        .add_option("--name", options.name,
                    "The entry's friendly name, after \"tls1-\"; its entry is replaced or "
                    "removed whatever it holds (default: FILE's base name without its extension "
                    "and a tag of its absolute path, e.g. web-3f2a9c1b, replaced or removed only "
                    "when it holds a certificate of FILE's subject or key)")
        ->type_name("NAME");
    // remove has no such flag, because changeStore consults anyName only for an install.
    if (install) {
        command.add_flag("--any-name", options.anyName,
                         "Install a CA certificate even when it has no name constraints that "
                         "keep its key to its own names");
    }
}

CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<TrustOptions>();
    command.require_subcommand(1);
    // allow_extras lets the usual HOST, FILE and options through the parser. Without it the user
    // would get a complaint about unknown arguments and not the closure's explanation.
    for (const char* needsTls : {"fetch", "refresh"}) {
        command
            .add_subcommand(needsTls, std::string("Not in the Windows build (it has no TLS "
                                                  "library): run trust ") +
                                          needsTls + " on a Linux peer")
            ->allow_extras();
    }
    CLI::App* const installCommand =
        command.add_subcommand("install", "Put FILE's certificate in the Root store given");
    declareStore(*installCommand, *options, true);
    CLI::App* const removeCommand =
        command.add_subcommand("remove", "Take FILE's entry out of the Root store given");
    declareStore(*removeCommand, *options, false);
    return [options, installCommand, removeCommand](LibraryLog&) -> ExitStatus {
        // One subcommand is required, so when it is neither of these two it must be fetch or
        // refresh.
        if (!*installCommand && !*removeCommand) {
            throw ToolError(
                "trust fetch and refresh are not in the Windows build of tls1-cert, which has no "
                "TLS library: run them on a Linux peer, then install the file here",
                kUsageError);
        }
        return changeStore(*options, static_cast<bool>(*installCommand));
    };
}

}  // namespace

// Has the same name, namespace and signature as the function in trust_command.cpp, so a program
// can link only one of the two, and its callers need not know which.
Command trustCommand() {
    return {"trust",
            "A peer's side: install a trusted certificate into the system's Root store "
            "(LocalMachine\\Root, or the user's), remove it; fetch and refresh are not in the "
            "Windows build (no TLS library): run them on a Linux peer.",
            "tls1-cert trust install C:\\ProgramData\\tls1\\peers\\web.crt --windows",
            {{kSuccess, "installed or removed"},
             {kFailed, "the store refused (not run as an administrator, or another cause)"},
             {kUsageError,
              "bad arguments, a file that cannot be used; fetch and refresh: always; install: "
              "a CA certificate whose key would vouch for names beyond its own (without "
              "--any-name); install, remove: the entry of FILE's name holds a certificate of "
              "another subject and key (without --name)"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
