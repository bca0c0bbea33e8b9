// export: a pair as one PKCS #12 (PFX) file, for Windows' certificate store, IIS and Java.
#include <openssl/crypto.h>

#include <iostream>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "command.h"
#include "export_password.h"
#include "input_files.h"
#include "loaded_certificate.h"
#include "pfx_file.h"
#include "private_output.h"

namespace tls1 {
namespace tool {
namespace {

// Loads a certificate and its key, proves they belong together and writes both into one
// password-protected file. declare binds these fields to the parser, which fills them before the
// function declare returned hands them to exportPair. There the pair and the output name are
// checked before a password is asked for, and the file is written last, so a failure in an earlier
// step leaves the output path untouched.
struct ExportOptions {
    std::string certificate;
    std::string privateKey;
    std::string pfx;
    std::string passwordFile;  // empty: asked on the terminal
    bool force = false;
};

// The label importers show for the pair ("tls1-web" for web.crt), as trust names its entries.
std::string friendlyName(const std::string& certificateFile) {
    // Standard input has no file name to take a stem from, so it gets a fixed label.
    if (certificateFile == kStandardInput) return "tls1";
    // The directory and the last extension go: "/etc/web.prod.crt" gives "tls1-web.prod". Two
    // certificates of one file name in different directories therefore share a label.
    return "tls1-" + boost::filesystem::path(certificateFile).stem().string();
}

ExitStatus exportPair(const ExportOptions& options, LibraryLog& log) {
    const LoadedCertificate loaded = loadCertificate(options.certificate, options.privateKey, log);
    // A mismatch is a usage error here because both files are the caller's choice; ensure reports
    // the same check on a pair it has just made as kFailed. The handle owns the key and must
    // outlive the pfxBytes call, which borrows it through get().
    const EvpPkeyHandle key =
        requireMatchingKey(loaded, options.certificate, options.privateKey, kUsageError);
    // Told before a password is asked for; the write refuses a name taken meanwhile all the same.
    if (!options.force && nameTaken(options.pfx)) {
        throw ToolError(quoted(options.pfx) + " exists: give --force to replace it", kUsageError);
    }
    // Not const, as the buffer is overwritten in place once pfxBytes has used it.
    std::string password = exportPassword(options.passwordFile);
    const std::string bytes =
        pfxBytes(loaded.parsed.get(), key.get(), password, friendlyName(options.certificate));
    OPENSSL_cleanse(password.data(), password.size());
    writePrivateFile(options.pfx, bytes, options.force);
    std::cout << "wrote " << quoted(options.pfx) << ": " << describeInput(options.certificate)
              << " and its key, protected by the password (" << kPfxProtection << ")\n";
    return kSuccess;
}

CommandRun declare(CLI::App& command) {
    // Shared because the parser keeps references to these fields and writes them after declare has
    // returned. The copy captured by the returned function keeps them alive, so that function must
    // exist until parsing is over.
    auto options = std::make_shared<ExportOptions>();
    command.add_option("CERT", options->certificate, "PEM certificate file")->required();
    command.add_option("--key", options->privateKey, "Its private key file")
        ->required()
        ->type_name("KEY");
    command.add_option("--pfx", options->pfx, "The PKCS #12 file to write, owner-only")
        ->required()
        ->type_name("FILE");
    command
        .add_option("--password-file", options->passwordFile,
                    "The password that protects the key, the file's first line (default: typed "
                    "twice on the terminal); never taken on the command line")
        ->type_name("FILE");
    command.add_flag("--force", options->force,
                     "Replace FILE when it exists (a link there is replaced, not followed)");
    return [options](LibraryLog& log) { return exportPair(*options, log); };
}

}  // namespace

// The statuses are help text, separate from the codes exportPair throws; a changed code has to be
// changed here as well.
Command exportCommand() {
    return {"export",
            "Write CERT and its KEY as one PKCS #12 (PFX) file, the key protected by a "
            "password, for Windows' certificate store, IIS and Java (AES-256-CBC with PBKDF2 and "
            "a SHA-256 MAC: Windows 10 1709 and Server 2019 or later import it).",
            "tls1-cert export web.crt --key web.key --pfx web.pfx --password-file pw",
            {{kSuccess, "written"},
             {kFailed, "the PFX could not be made"},
             {kUsageError,
              "bad arguments, a file that cannot be used or written, a key that does not belong "
              "to the certificate, no or an empty password, or FILE exists without --force"}},
            declare};
}

}  // namespace tool
}  // namespace tls1
