// install-windows: a pair into the machine's certificate store (LocalMachine\My), where IIS,
// HTTP.sys, RDP and WinRM take their certificates from, its key not exportable.
#include <windows.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "certificate_store_win.h"
#include "command.h"
#include "loaded_certificate.h"
#include "pfx_file.h"
#include "system_reason.h"
#include "wide_text_win.h"

namespace tls1 {
namespace tool {
namespace {

struct InstallOptions {
    std::string certificate;
    std::string privateKey;
};

[[noreturn]] void failStore(const std::string& step) {
    throw ToolError("not installed: " + step + ": " + systemReason(GetLastError()), kFailed);
}

// A password for the PFX that only carries the pair to the import: never shown or kept.
std::string oneTimePassword() {
    unsigned char random[24];
    if (RAND_bytes(random, sizeof random) != 1) {
        throw ToolError("not installed: no random password for the import", kFailed);
    }
    std::ostringstream text;
    for (const unsigned char byte : random) {
        text << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
    }
    OPENSSL_cleanse(random, sizeof random);
    return text.str();
}

// Removes the store's entries under the friendly name, the tool's own earlier installs of this
// pair; anything else in the store stays. Returns how many went.
int removeEarlier(HCERTSTORE store, const std::wstring& friendlyName) {
    // Found first and deleted after the walk: a store changed under a walk need not go on.
    std::vector<const CERT_CONTEXT*> earlier;
    const CERT_CONTEXT* context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
        if (friendlyNameOf(context) == friendlyName) {
            earlier.push_back(CertDuplicateCertificateContext(context));
        }
    }
    int removed = 0;
    for (const CERT_CONTEXT* doomed : earlier) {
        // Deleting frees the context it is given, whether it works or not.
        if (CertDeleteCertificateFromStore(doomed)) ++removed;
    }
    if (removed != static_cast<int>(earlier.size())) failStore("removing the earlier entry");
    return removed;
}

ExitStatus install(const InstallOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    const EvpPkeyHandle key =
        requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    const std::string name = "tls1-" + boost::filesystem::path(options.certificate).stem().string();
    const std::wstring friendlyName = wideText(name);

    std::string password = oneTimePassword();
    std::string pfx = pfxBytes(loaded.parsed.get(), key.get(), password, name);
    std::wstring widePassword = wideText(password);
    OPENSSL_cleanse(password.data(), password.size());
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), reinterpret_cast<BYTE*>(pfx.data())};
    // The key goes into the machine's key store, persisted, and without CRYPT_EXPORTABLE: no
    // one can take it out of the store again, an administrator included.
    const StoreHandle imported(
        PFXImportCertStore(&blob, widePassword.c_str(), CRYPT_MACHINE_KEYSET));
    const DWORD importError = GetLastError();
    SecureZeroMemory(widePassword.data(), widePassword.size() * sizeof(wchar_t));
    OPENSSL_cleanse(pfx.data(), pfx.size());
    if (!imported) {
        SetLastError(importError);
        failStore("the system could not import the pair");
    }
    const ContextHandle certificate(CertEnumCertificatesInStore(imported.get(), nullptr));
    if (!certificate) failStore("the imported pair holds no certificate");
    if (!setFriendlyName(certificate.get(), friendlyName)) failStore("naming the entry");

    const StoreHandle machine(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"MY"));
    if (!machine) failStore("opening LocalMachine\\My (run it as an administrator)");
    const int removed = removeEarlier(machine.get(), friendlyName);
    if (!CertAddCertificateContextToStore(machine.get(), certificate.get(),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        failStore("adding it to LocalMachine\\My");
    }
    // Written out now, not left to the store's close: a store still referenced may never close.
    if (!CertControlStore(machine.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
        failStore("writing LocalMachine\\My");
    }
    std::cout << "installed " << quoted(options.certificate) << " into LocalMachine\\My as "
              << quoted(name) << ", its key not exportable"
              << (removed > 0 ? " (the earlier entry replaced)" : "") << "\n";
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<InstallOptions>();
    command.add_option("CERT", options->certificate, "PEM certificate file")->required();
    command.add_option("--key", options->privateKey, "Its private key file")
        ->required()
        ->type_name("KEY");
    return [options](LibraryLog& log) { return install(*options, log); };
}

}  // namespace

Command installWindowsCommand() {
    return {"install-windows",
            "Import CERT and its KEY into the machine's certificate store (LocalMachine\\My), "
            "for IIS, HTTP.sys, RDP and WinRM, the key not exportable, under the friendly name "
            "tls1-NAME; an earlier entry of that name is replaced, no other.",
            "tls1-cert install-windows C:\\ProgramData\\tls1\\web.crt --key "
            "C:\\ProgramData\\tls1\\web.key",
            {{kSuccess, "installed"},
             {kFailed, "the store refused it (not run as an administrator, or another cause)"},
             {kUsageError,
              "bad arguments, a file that cannot be used, or a key that does not belong to the "
              "certificate"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
