// trust: a peer's side of a pair, as ssh's known_hosts is for host keys. fetch takes the
// certificate a server presents and keeps it once the user says so; refresh follows a renewal
// over the same key and refuses another key loudly; install and remove put the kept certificate
// in the stores a peer's programs read.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "change_command.h"
#include "command.h"
#include "command_line.h"
#include "durations.h"
#include "input_files.h"
#include "name_authority.h"
#include "peer_arguments.h"
#include "peer_trust.h"
#include "served_certificate.h"
#include "store_entry.h"
#include "trust_stores.h"

namespace tls1 {
namespace tool {
namespace {

// Backs the trust subcommands fetch, refresh, install and remove, which keep one file holding a
// server's certificate and carry it into other programs' stores. declare binds their arguments to
// one shared TrustOptions and returns a closure; once the command line is parsed, that closure
// sorts out HOST and FILE and calls fetch, refresh or changeStores. fetch and refresh do their
// checks on the served certificate before writeTrustedFile, so a refusal leaves FILE as it was.
// Failures travel as ToolError with the exit status inside, except in changeStores, which prints a
// store's error and goes on to the next.
struct TrustOptions {
    std::string firstArgument;  // fetch's and refresh's HOST and FILE, in either order
    std::string secondArgument;
    std::string server;
    std::string file;
    // Kept as text until the subcommand runs: the help can then show the default as a user would
    // type it, and parseDuration gets the option's name along with the text.
    std::string timeout = durationText(kServerTimeout);
    bool yes = false;
    // Empty means that no pin was given: fetch then skips the pin checks and needs --yes or a
    // typed answer.
    std::string pin;
    bool replace = false;
    std::string onChange;
    std::string onChangeTimeout = "5m";
    bool quiet = false;
    bool system = false;
    std::string nssDirectory;
    std::string javaKeystore;
    std::string javaPasswordFile;
    // When empty, storeEntryName has only the file's path to make the entry's name from, and the
    // request tells the stores that the name was not chosen by the user.
    std::string name;
    bool anyName = false;
};

// True when the user typed "yes" to the question on a terminal; without one, the error.
bool typedYes(const std::string& question, const char* verb, const ToolError& withoutTerminal) {
    // The caller prepares this error, because what to advise and which status to return differ
    // between trusting a new certificate and replacing a key. A pipe or a cron job ends here, so
    // its input is never taken for an answer.
    if (isatty(STDIN_FILENO) != 1) throw withoutTerminal;
    // Asked on standard error, which leaves standard output to the summary and the result lines.
    std::cerr << question << " Type \"yes\" to " << verb << " it: " << std::flush;
    std::string answer;
    // At end of input the answer stays empty and counts as a no. So does "Yes" or "yes " with a
    // trailing space, as the comparison is exact.
    std::getline(std::cin, answer);
    return answer == "yes";
}

// "sha256//" and the Base64 of a SHA-256 digest: the spki pin show prints.
void requireWellFormedPin(const std::string& pin) {
    // The digest starts after the prefix, or at the pin's end when the pin is shorter: substr
    // throws std::out_of_range for a start past the end. The pin "sha" gives substr(3), an empty
    // digest, and is refused below with the proper message.
    const std::string prefix = "sha256//";
    const std::string digest = pin.substr(std::min(pin.size(), prefix.size()));
    // A SHA-256 digest has 32 bytes, which Base64 writes as 43 characters and one "=", 44 in all.
    // The search must find its first character outside the alphabet at index 43, the "=" itself,
    // so a stray character earlier in the digest fails. The size is tested before digest[43] is
    // read.
    const bool wellFormed =
        pin.compare(0, prefix.size(), prefix) == 0 && digest.size() == 44 && digest[43] == '=' &&
        digest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                                 0) == 43;
    if (!wellFormed) {
        throw ToolError("bad --pin " + quoted(pin) +
                            ": give the spki pin tls1-cert show prints on the server, "
                            "sha256// and 44 Base64 characters",
                        kUsageError);
    }
}

// The pin of the key FILE trusts when it is another than the served one; empty when FILE holds
// no certificate (or is no regular file), or holds the served key.
std::string otherTrustedKey(const std::string& file, const X509* served) {
    if (!pathExists(file, "trusted certificate file")) return {};
    const std::optional<std::string> text = readKeptFileStart(file, "trusted certificate file");
    const X509Handle trusted = text ? parseCertificatePem(*text) : X509Handle();
    // No certificate and the same key give the same empty answer, since neither takes trust away
    // from another key. fetch may therefore write a renewed certificate over the old one without
    // --replace.
    if (!trusted || sameKey(trusted.get(), served)) return {};
    return readFacts(trusted.get()).spkiPin;
}

// Where a trusted file changes key, every store it was installed in still holds the old one.
constexpr const char* kInstallAgain = "install it again in the stores it was installed in";

// Zero is refused here, while --on-change-timeout takes 0 as no limit: waiting for a server must
// end at some point.
std::chrono::seconds serverTimeout(const TrustOptions& options) {
    const std::chrono::seconds limit = parseDuration(options.timeout, "--timeout");
    if (limit.count() == 0) throw ToolError("--timeout must be at least 1s", kUsageError);
    return limit;
}

// What was written stays written: the line that tells of it failing is said with it.
void requireToldOf(const std::string& done) {
    // Buffered output can fail as late as the flush, so the stream is tested after it. The
    // stream's error state also sticks, so a failure in an earlier line is caught here too.
    std::cout.flush();
    if (!std::cout) throw ToolError(done + ", but standard output cannot be written", kUsageError);
}

// Prints the summary before anything about the certificate is checked. The user thus sees what the
// server presented even when fetch goes on to refuse it.
X509Handle servedAndShown(const PeerAddress& server, std::chrono::seconds limit) {
    X509Handle served = fetchServedCertificate(server, limit);
    std::cout << quoted(server.text()) << " presents:\n" << trustSummary(readFacts(served.get()));
    return served;
}

// The pin's form, the address and the timeout are checked before the server is contacted. After
// that come the certificate's own fitness, the pin, the key FILE already trusts and the user's
// consent, and only then the write.
ExitStatus fetch(const TrustOptions& options) {
    if (!options.pin.empty()) requireWellFormedPin(options.pin);
    const PeerAddress server = parsePeerAddress(options.server);
    const X509Handle served = servedAndShown(server, serverTimeout(options));
    const std::string why = whyNotTrusted(served.get(), server);
    const std::string notWritten = quoted(options.file) + " not written";
    // This comes before the pin is compared, so a certificate that does not fit the server is
    // refused with kFailed even when its key is the pinned one.
    if (!why.empty()) throw ToolError("not trusted: " + why + "; " + notWritten, kFailed);
    const std::string servedPin = readFacts(served.get()).spkiPin;
    // Both sides are compared as text, prefix included, which works because requireWellFormedPin
    // has held the given pin to the one form.
    if (!options.pin.empty() && servedPin != options.pin) {
        throw ToolError("not trusted: " + quoted(server.text()) +
                            " presents another key than the pin given: pinned " + options.pin +
                            ", served " + servedPin + "; " + notWritten,
                        kKeyChanged);
    }
    // The trust is in what the summary showed: nothing is written unless it was shown.
    std::cout.flush();
    if (!std::cout) {
        throw ToolError(
            notWritten + ": the certificate's summary cannot be written to standard output",
            kUsageError);
    }
    // Read before the question is put, so that the question can name both the old pin and the new
    // one. Once FILE is overwritten the old pin is gone, and the closing message needs it as well.
    const std::string replaced = otherTrustedKey(options.file, served.get());
    const std::string notAnswered = "the answer was not \"yes\"; " + notWritten;
    // --replace only skips this branch; the one below still wants consent. With another key in
    // FILE, --yes alone leads to the replacement question, --replace alone to the trust question,
    // and --replace with --pin or --yes writes without asking. A "yes" to the replacement question
    // also stands for the trust question, as only one of the two branches runs.
    if (!replaced.empty() && !options.replace) {
        // Replacing a trusted key is never done on --yes or a pin alone.
        const std::string trustsAnother = quoted(options.file) + " trusts another key: trusted " +
                                          replaced + ", served " + servedPin;
        if (!typedYes(trustsAnother + ". Replace it with the served one?", "replace",
                      ToolError("not replaced: " + trustsAnother + "; " + notWritten +
                                    "; give --replace to trust the served key in its place "
                                    "(then " +
                                    kInstallAgain + ")",
                                kKeyChanged))) {
            // Someone was asked and declined, so the status is kFailed. Without a terminal
            // typedYes throws kKeyChanged instead, which lets a script tell a changed key from a
            // refusal.
            throw ToolError("not replaced: " + notAnswered, kFailed);
        }
    } else if (options.pin.empty() && !options.yes &&
               !typedYes(
                   "Compare the spki pin with the server's own (tls1-cert show on it). "
                   "Trust this certificate and write " +
                       quoted(options.file) + "?",
                   "trust",
                   ToolError(notWritten + ": compare the spki pin with the server's own (tls1-cert "
                                          "show on it), then give it as --pin, or --yes, or run "
                                          "this on a terminal",
                             kUsageError))) {
        // A declined question is kFailed, while having no terminal to ask on is kUsageError: there
        // the call itself lacked --pin or --yes.
        throw ToolError("not trusted: " + notAnswered, kFailed);
    }
    // The only write in fetch. It stores the certificate already fetched and shown; a second
    // connection could bring a different one.
    writeTrustedFile(options.file, pemOf(served.get()));
    if (replaced.empty()) {
        std::cout << "wrote " << quoted(options.file) << "\n";
    } else {
        std::cout << "replaced " << quoted(options.file) << ", which trusted " << replaced << ": "
                  << kInstallAgain << "\n";
    }
    // Tested after the write, so this error reports a FILE that has changed. Its text starts with
    // "wrote" or "replaced" to make that plain, although the status is kUsageError.
    requireToldOf((replaced.empty() ? "wrote " : "replaced ") + quoted(options.file));
    return kSuccess;
}

// Never asks: the key already in FILE decides. The same key in a new certificate is taken over,
// and another key ends in kKeyChanged with the fetch command that would accept it.
ExitStatus refresh(const TrustOptions& options) {
    const PeerAddress server = parsePeerAddress(options.server);
    // Parsed even when no --on-change was given, and before any contact, so a malformed limit
    // cannot come to light after FILE has been replaced.
    const std::chrono::seconds limit =
        parseDuration(options.onChangeTimeout, "--on-change-timeout");
    const std::chrono::seconds timeout = serverTimeout(options);
    // A link is followed: the file it leads to is read and replaced, and the link stays.
    const std::string file = trustedFileTarget(options.file);
    // Read before the server is contacted: without a trusted key there is nothing to compare the
    // served one with.
    const X509Handle trusted = readTrustedFile(file);
    const X509Handle served = fetchServedCertificate(server, timeout);
    // The key is compared first. A certificate that is both expired and over another key is thus
    // reported as a changed key, the graver of the two.
    if (!sameKey(trusted.get(), served.get())) {
        throw ToolError("the key of " + server.text() + " has changed: trusted " +
                            readFacts(trusted.get()).spkiPin + ", served " +
                            readFacts(served.get()).spkiPin +
                            "; if this is expected, run tls1-cert trust fetch " + server.text() +
                            " " + quoted(options.file) +
                            " --replace --pin PIN, with PIN the spki pin tls1-cert show prints "
                            "on the host, then " +
                            kInstallAgain,
                        kKeyChanged);
    }
    // The right key is not enough: a certificate that does not fit this server would replace one
    // in FILE that may still work.
    const std::string why = whyNotTrusted(served.get(), server);
    if (!why.empty()) {
        throw ToolError("not refreshed: the certificate " + quoted(server.text()) +
                            " presents has the trusted key, but " + why,
                        kFailed);
    }
    // Comes after whyNotTrusted, so an unchanged certificate that has since expired ends in
    // kFailed and is not reported as kept.
    if (sameCertificate(trusted.get(), served.get())) {
        if (!options.quiet) {
            std::cout << "kept " << quoted(options.file) << ": " << quoted(server.text())
                      << " presents the same certificate\n";
        }
        return kSuccess;
    }
    // Writes to the resolved target. The messages and TLS1_CERT_FILE use options.file, the path
    // the user gave and knows.
    writeTrustedFile(file, pemOf(served.get()));
    std::cout << "refreshed " << quoted(options.file) << ": " << quoted(server.text())
              << " presents a new certificate over the trusted key, valid until "
              << readFacts(served.get()).notAfter << "\n";
    // Flushed before the command starts, so that this line comes ahead of the command's output
    // when both go to the same place. Whether the flush worked is asked only at the end: FILE has
    // changed by now, and the command must run even if standard output is broken.
    std::cout.flush();
    if (!options.onChange.empty()) {
        const std::string failure = runChangeCommand(
            options.onChange, {{"TLS1_CERT_FILE", options.file}, {"TLS1_CHANGE", "refreshed"}},
            limit);
        // An empty text means success. After a failure FILE stays refreshed, so the next refresh
        // finds the same certificate and returns before this point; the command is not run again
        // until the server presents a different one.
        if (!failure.empty()) {
            throw ToolError(quoted(options.file) + " is refreshed; the change command " + failure,
                            kChangeCommandFailed);
        }
    }
    requireToldOf(quoted(options.file) + " is refreshed");
    return kSuccess;
}

std::string javaPassword(const TrustOptions& options) {
    if (options.javaPasswordFile.empty()) return kJavaDefaultPassword;
    std::string text = readBytes(options.javaPasswordFile, "keystore password file");
    // Without a line break find returns npos and the whole text is kept. The next line drops the
    // carriage return of a file written with Windows line ends: "abc\r\n" becomes "abc\r", then
    // "abc".
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// Problems with the arguments or FILE throw before a store is touched. From the first store on,
// errors are printed and folded into the returned status.
ExitStatus changeStores(const TrustOptions& options, bool install) {
    if (!options.system && options.nssDirectory.empty() && options.javaKeystore.empty()) {
        throw ToolError("no store given: --system, --nss DIR or --java KEYSTORE", kUsageError);
    }
    // Needed for remove as well, because an entry is recognised by comparing it with this
    // certificate. The request below holds a bare pointer to it, so the handle must live until the
    // last store is done.
    const X509Handle trusted = readTrustedFile(options.file);
    const StoreRequest request{options.file, trusted.get(),
                               storeEntryName(options.file, options.name), !options.name.empty()};
    // Read before the first store is changed, so an unreadable password file does not leave the
    // work half done.
    const std::string password = options.javaKeystore.empty() ? "" : javaPassword(options);
    // Each store in turn; one that refuses leaves the others done, and the status says so.
    ExitStatus status = kSuccess;
    // The first failure sets the status, and a later kUsageError overrides it. kFailed followed by
    // kUsageError gives kUsageError, and so does the reverse order. A later success never clears a
    // failure, and an exception other than ToolError ends the whole command.
    const auto each = [&status](const auto& change) {
        try {
            std::cout << change() << "\n";
        } catch (const ToolError& error) {
            // Puts the lines of the stores already done ahead of this error when both streams go
            // to the same place.
            std::cout.flush();
            std::cerr << "tls1-cert: " << error.what() << "\n";
            if (status == kSuccess || error.status() == kUsageError) status = error.status();
        }
    };
    if (options.system) {
        each([&] {
            // Taking an entry out gives the certificate no new reach, so the check of its names is
            // left to install.
            if (!install) return removeFromSystemStore(request);
            const std::string beyond = authorityBeyondOwnNames(trusted.get());
            // A refusal here is thrown inside the lambda, so each catches it: Debian's store is
            // left alone, and the NSS and Java stores are still tried.
            requireOwnNamesOnly(
                options.file, options.anyName, "Debian's store",
                "every program that reads /etc/ssl/certs",
                beyond.empty() ? "" : "certificate whose key may vouch for " + beyond,
                ", or have its host renew it with tls1-cert ensure or generate, "
                "whose certificates vouch only for their own names");
            return installInSystemStore(request);
        });
    }
    if (!options.nssDirectory.empty()) {
        each([&] {
            return install ? installInNss(request, options.nssDirectory)
                           : removeFromNss(request, options.nssDirectory);
        });
    }
    if (!options.javaKeystore.empty()) {
        each([&] {
            // The install check below asks isAuthority, where the system store asks
            // authorityBeyondOwnNames. A CA certificate constrained to its own names therefore
            // gives no reason against it there, but does give one here.
            if (!install) return removeFromJava(request, options.javaKeystore, password);
            // Java applies no name constraints of the certificates in a keystore.
            requireOwnNamesOnly(options.file, options.anyName,
                                "the Java keystore " + quoted(options.javaKeystore),
                                "every Java program that trusts the keystore",
                                isAuthority(trusted.get())
                                    ? "certificate, and Java takes no name constraints from a "
                                      "keystore's certificates: its key may vouch for any name"
                                    : "",
                                "");
            return installInJava(request, options.javaKeystore, password);
        });
    }
    // Returned and not thrown, because each has already printed the errors.
    return status;
}

// install and remove bind the same fields of TrustOptions. They do not collide, since declare
// requires exactly one subcommand per run.
void declareStores(CLI::App& command, TrustOptions& options, bool install) {
    const std::string verb = install ? "Into" : "Out of";
    command.add_option("FILE", options.file, "The trusted certificate file")->required();
    command.add_flag("--system", options.system,
                     verb +
                         " Debian's system store (/usr/local/share/ca-certificates, then "
                         "update-ca-certificates): every program that reads /etc/ssl/certs");
    command
        .add_option("--nss", options.nssDirectory,
                    verb + " the NSS database in DIR (certutil), e.g. ~/.pki/nssdb for Chromium" +
                        (install ? "; made when DIR holds none" : ""))
        ->type_name("DIR");
    command
        .add_option(
            "--java", options.javaKeystore,
            verb + " the Java keystore KEYSTORE (keytool)" + (install ? "; made when missing" : ""))
        ->type_name("KEYSTORE");
    command
        .add_option("--java-password-file", options.javaPasswordFile,
                    "The keystore's password, its first line (default: Java's \"changeit\")")
        ->type_name("FILE");
    command
        .add_option("--name", options.name,
                    "The entry's name in each store, after \"tls1-\"; its entry is replaced or "
                    "removed whatever it holds (default: FILE's base name without its extension "
                    "and a tag of its absolute path, e.g. web-3f2a9c1b, replaced or removed only "
                    "when it holds a certificate of FILE's subject or key)")
        ->type_name("NAME");
    // Declared for install alone: remove rejects the flag as unknown, and anyName keeps its
    // default there.
    if (install) {
        command.add_flag("--any-name", options.anyName,
                         "Install a CA certificate even where its key would vouch for names "
                         "beyond its own: into Debian's store when it has no name constraints "
                         "that keep it to its own names, into a Java keystore always");
    }
}

// A subcommand's help ends as each command's does: an example and the exit statuses.
std::string helpFooter(const char* example, std::vector<StatusMeaning> statuses) {
    // statusText takes a Command, so one is made up with only the example and the statuses filled
    // in. It is never run, which is why its declare function may be null.
    return std::string("Example:\n  ") + example + "\n\nExit status: " +
           statusText(Command{"", "", example, std::move(statuses), nullptr}) + ".\n";
}

// capture_default_str records the value the field holds at this moment, so the default must
// already be in options when this is called.
void declareTimeout(CLI::App& command, TrustOptions& options) {
    command
        .add_option("--timeout", options.timeout,
                    "How long connecting to HOST, and then its TLS handshake, may each take: "
                    "20s, 1m or seconds")
        ->capture_default_str()
        ->type_name("DURATION");
}

// The parser writes through references into the options, and the closure reads them later. The
// shared pointer it captures keeps them alive after this function returns. The subcommand pointers
// belong to command, which must therefore outlive the closure.
CommandRun declare(CLI::App& command) {
    auto options = std::make_shared<TrustOptions>();
    command.require_subcommand(1);
    CLI::App* const fetchCommand = command.add_subcommand(
        "fetch", "Show the certificate HOST presents and write it to FILE once trusted");
    fetchCommand
        ->add_option("HOST", options->firstArgument, "HOST[:PORT]: name or address; port 443")
        ->required();
    fetchCommand
        ->add_option("FILE", options->secondArgument, "The trusted certificate file to write")
        ->required();
    fetchCommand
        ->add_option("--pin", options->pin,
                     "Trust it without asking when its key has this spki pin, the one tls1-cert "
                     "show prints on the server (handed over out of band); another key is "
                     "status 4")
        ->type_name("sha256//BASE64");
    fetchCommand->add_flag("--yes", options->yes,
                           "Trust it without asking (compare the pin out of band first)");
    fetchCommand->add_flag("--replace", options->replace,
                           "Write over a FILE that trusts another key (else asked on a terminal, "
                           "status 4 elsewhere)");
    // These meanings restate the statuses that fetch throws. A new status or cause there needs its
    // words both here and in trustCommand, whose list covers the four subcommands together.
    fetchCommand->footer(
        helpFooter("tls1-cert trust fetch web.example.com:8443 "
                   "/etc/tls1/peers/web.crt --pin sha256//5T2zRnXTFWPc1tJHC5+"
                   "mDLsjHtm0yjvAiIZUE0SyA2o=",
                   {{kSuccess, "written"},
                    {kFailed,
                     "the certificate does not name HOST or is not valid now, "
                     "or the answer was not \"yes\""},
                    {kUsageError,
                     "bad arguments, a file that cannot be written, no "
                     "terminal to ask on and neither --pin nor --yes, or the "
                     "server cannot be reached or gives no TLS handshake"},
                    {kKeyChanged,
                     "the server presents another key than --pin's, or FILE "
                     "trusts another key and --replace was not given (FILE "
                     "untouched)"}}));
    declareTimeout(*fetchCommand, *options);

    CLI::App* const refreshCommand = command.add_subcommand(
        "refresh", "Take the certificate HOST presents into FILE when it has FILE's key");
    refreshCommand
        ->add_option("HOST", options->firstArgument,
                     "HOST[:PORT]: name or address; port 443 (FILE HOST is understood too)")
        ->required();
    refreshCommand
        ->add_option("FILE", options->secondArgument,
                     "The trusted certificate file; a symbolic link is followed and left")
        ->required();
    refreshCommand
        ->add_option("--on-change", options->onChange,
                     "COMMAND run by /bin/sh -c once FILE was refreshed, with TLS1_CERT_FILE "
                     "and TLS1_CHANGE (refreshed) set")
        ->type_name("COMMAND");
    refreshCommand
        ->add_option("--on-change-timeout", options->onChangeTimeout,
                     "How long the --on-change command may run before it is ended (status 3): "
                     "5m, 90s or seconds; 0 for no limit")
        ->capture_default_str()
        ->type_name("DURATION");
    refreshCommand->add_flag("--quiet", options->quiet, "Print nothing when FILE is kept");
    refreshCommand->footer(helpFooter(
        "tls1-cert trust refresh web.example.com /etc/tls1/peers/web.crt --quiet --on-change "
        "'tls1-cert trust install \"$TLS1_CERT_FILE\" --system'",
        {{kSuccess, "refreshed, or kept: the same certificate"},
         {kFailed,
          "the certificate has FILE's key but does not name HOST or is not valid now (FILE "
          "untouched)"},
         {kUsageError,
          "bad arguments, a FILE that holds no certificate or cannot be written, or the server "
          "cannot be reached or gives no TLS handshake (FILE untouched)"},
         {kChangeCommandFailed, "FILE is refreshed, but the --on-change command failed"},
         {kKeyChanged, "the server presents another key (FILE untouched)"}}));
    declareTimeout(*refreshCommand, *options);

    CLI::App* const installCommand =
        command.add_subcommand("install", "Put FILE's certificate in the stores given");
    declareStores(*installCommand, *options, true);
    CLI::App* const removeCommand =
        command.add_subcommand("remove", "Take FILE's entry out of the stores given");
    declareStores(*removeCommand, *options, false);

    return [options, fetchCommand, refreshCommand, installCommand](LibraryLog&) {
        if (*fetchCommand || *refreshCommand) {
            // Only fetch and refresh take two positional arguments. install and remove bind FILE
            // straight to options->file, which this assignment would overwrite with a result made
            // from two empty arguments.
            const ServerAndFile given =
                serverAndFile(options->firstArgument, options->secondArgument);
            options->server = given.server;
            options->file = given.file;
        }
        if (*fetchCommand) return fetch(*options);
        if (*refreshCommand) return refresh(*options);
        // With fetch and refresh ruled out and one subcommand required, a false installCommand can
        // only mean remove.
        return changeStores(*options, static_cast<bool>(*installCommand));
    };
}

}  // namespace

Command trustCommand() {
    return {
        "trust",
        "A peer's side: fetch the certificate a server presents (trust on first use), "
        "refresh it after a renewal over the same key, install it into the system's, "
        "NSS's and Java's stores, remove it.",
        "tls1-cert trust refresh web.example.com /etc/tls1/peers/web.crt",
        {{kSuccess, "done: written, refreshed, kept, installed or removed"},
         {kFailed,
          "the certificate does not name HOST or is not valid now, it was not trusted, or a "
          "store or its tool refused"},
         {kUsageError,
          "bad arguments, a file that cannot be used, the server cannot be reached or gives no "
          "TLS handshake, or standard output cannot be written; FILE is untouched unless the "
          "message says it was written; install: a store would take FILE for an authority over "
          "names beyond its own (without --any-name); install, remove: the entry of FILE's "
          "name holds a certificate of another subject and key (without --name)"},
         {kChangeCommandFailed, "refresh: FILE is refreshed, but the --on-change command failed"},
         {kKeyChanged,
          "fetch: another key than --pin's, or FILE trusts another key (without --replace); "
          "refresh: the server presents another key; FILE is untouched"}},
        declare};
}

}  // namespace tool
}  // namespace tls1
