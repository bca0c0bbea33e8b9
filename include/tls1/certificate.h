// The public interface of the tls1 certificates library: the only header callers include.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "tls1/certificates_export.h"

namespace tls1 {

// One X.509 certificate together with the certificate and private key files that belong to it.
// Objects are handed out by the three static functions below and never change after that.
// Every operation is const: one object may be used from several threads at once, as long as none
// destroys it meanwhile. sign() opens, reads and parses the key file on each call and keeps no
// key between calls, so a generation that replaces that file at the same time gives a signature
// of either key.
class TLS1_CERTIFICATES_API ICertificate {
  public:
    // True when the certificate is valid at this second: notBefore has been reached and
    // notAfter lies ahead. False also when the certificate's times cannot be compared.
    virtual bool isValid() const = 0;

    // Seconds from now until notAfter: positive while valid, zero at the last second, negative
    // once expired. Zero when the certificate's notAfter cannot be compared with the clock.
    virtual std::chrono::seconds remainingValidity() const = 0;

    // The certificate as PEM text (label CERTIFICATE, LF line ends).
    // Throws std::runtime_error "Failed to create BIO." or "Failed to write certificate to BIO.".
    virtual std::string toPem() const = 0;

    // SHA-1 fingerprint of the DER certificate, as 20 lower-case hex pairs joined by ':'.
    // Throws std::runtime_error "Failed to get public key hash" when the digest fails.
    virtual std::string fingerprint() const = 0;

    // SHA-256 signature of the message's bytes with the key in the private key file, as one
    // line of Base64. The file is opened, read and parsed on every call; its bytes are wiped
    // once parsed. Throws std::runtime_error, e.g. "Failed to create private key file." when the
    // key file cannot be opened, "Failed to initialize signature." when it holds no key that
    // signs with SHA-256 (an encrypted key counts as none: no passphrase is asked). Only the
    // file's first 4 MiB are read: a key whose block ends within them signs whatever follows,
    // and one whose block does not, a FIFO or a device count as none.
    virtual std::string sign(const std::string& message) const = 0;

    // True only when the Base64 signature matches the message under the certificate's public
    // key; false for any mismatch or unusable signature text. Throws std::runtime_error
    // "Failed to init signature verification." when the public key cannot be used.
    virtual bool verify(const std::string& message, const std::string& signature) const = 0;

    // The certificate file's path in preferred form; empty for an object made from PEM text.
    virtual boost::filesystem::path certificatePath() const = 0;

    // The private key file's path in preferred form; empty for an object made from PEM text.
    virtual boost::filesystem::path privateKeyPath() const = 0;

    virtual ~ICertificate();

    // Starts generating a new RSA-4096 key pair and self-signed certificate for this host in the
    // background, written to directory/name.crt and directory/name.key. The future yields the
    // new object, or an empty pointer after a failure (logged to the "tls" component log).
    // - The generation runs on a thread of its own; when no thread can be started, generate
    //   throws std::system_error and nothing is written. The future is std::async's: destroying
    //   it without get() waits until the generation has ended. On POSIX systems a process that
    //   exits while generations run waits for them, except for the one whose thread calls
    //   exit() (an appender on "tls" or a tracing collector that ends the process). On Windows
    //   exit() does not wait: Windows ends the other threads first, so a generation still
    //   running is cut off as by a kill (below); get() or drop the future before exiting.
    // - A child forked without exec starts with no generation running: it may generate and
    //   exit(). A future the parent held is void in the child (its thread was not copied), and
    //   waiting on it or destroying it there never ends. While an application's log4cplus
    //   appender appends asynchronously (AsyncAppend), log4cplus 2.0's thread pool cannot
    //   follow a fork: such a child must exec or leave through _exit (see the README).
    // - Called after OpenSSL's cleanup has run (from an exit handler registered before the
    //   first generate, or a static destructor), the generation fails: the empty pointer and
    //   the line "Failed to generate certificate: OpenSSL has already been cleaned up.".
    // - The key search races up to four searches, within the CPUs this process may use (its
    //   affinity mask and cgroup CPU quota) and shared with its other generations (one CPU: one
    //   search, no further thread); a process granted one CPU (taskset, systemd's CPUAffinity=
    //   or CPUQuota=) runs one search per generation (README.md).
    // - Files already at both paths are replaced; a link there is replaced itself, its target is
    //   never written. The pair is written aside and renamed into place, so the paths hold the
    //   old pair or the new one, whole, except after a kill (SIGKILL, power loss) between the
    //   two renames, which leaves the new certificate beside the old key: generate again
    //   (`tls1-cert check CERT --key KEY` tells whether a pair belongs together). On a failure
    //   the old pair stays. Only where the directory refuses new files but both files can be
    //   written are they rewritten in place, which a crash can leave torn.
    // - The key file is unencrypted. A new key file is its owner's alone from its creation,
    //   whatever the umask: 0600 on POSIX systems, and on Windows a security descriptor that
    //   grants only its owner, SYSTEM and Administrators. A new certificate gets 0666 less the
    //   umask. A replaced file keeps its owner and group where that is allowed, and its POSIX
    //   access list and extended attributes (system.posix_acl_access, security.selinux, user.*)
    //   where the file system and the caller's rights allow; a replaced certificate keeps its
    //   mode exactly, a replaced key its mode less group write and every bit for others (0644
    //   gives 0640), and no group bits when its group cannot be kept.
    // - The name is joined to the directory as given, its suffix appended to its text: a
    //   separator in it names a file in a subdirectory, which must exist already ("a/b" gives
    //   directory/a/b.crt), and "a.crt" gives "a.crt.crt".
    // - A failure reported as std::runtime_error gives the empty pointer. get() passes on any
    //   other exception: std::bad_alloc when memory runs out, and whatever writing the log line
    //   throws.
    static std::future<std::unique_ptr<ICertificate>> generate(
        const std::string& name, const boost::filesystem::path& directory);

    // Loads the first certificate of a PEM file and remembers the private key file's path (which
    // is not opened here). Only the file's first 4 MiB are read: a certificate whose block ends
    // within them is loaded whatever follows. Empty pointer and one "tls" log line when the file
    // cannot be read (a FIFO or a device is not read at all) or what was read holds no
    // certificate.
    static std::unique_ptr<ICertificate> lookup(const boost::filesystem::path& certificateFile,
                                                const boost::filesystem::path& privateKeyFile);

    // Makes an object from PEM certificate text alone, e.g. a peer's, to verify its signatures.
    // Empty pointer when the text holds no readable CERTIFICATE block.
    static std::unique_ptr<ICertificate> fromPublicKey(const std::string& pemText);
};

}  // namespace tls1
