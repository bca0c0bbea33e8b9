#!/usr/bin/python3
"""Real peers read what the library writes.

The pair is generated on a machine of its own (a network and UTS namespace) named tls1-peer.test,
whose LAN address is 192.0.2.20; the peers run under nss_wrapper, whose hosts file resolves that
name to 127.0.0.1, where they reach the server.

    peer_checks.py generate HELPER DIR   generate DIR/peer.crt and DIR/peer.key, keep the fingerprint
    peer_checks.py openssl DIR           openssl s_server and s_client handshakes
    peer_checks.py python-ssl DIR        Python's ssl module as client and as server
    peer_checks.py parsers DIR           python3-cryptography and GnuTLS certtool agree on the fields
"""

import datetime
import os
import re
import select
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

HOST = "tls1-peer.test"
ADDRESSES = ["127.0.0.1", "192.0.2.20"]
WAIT = 20  # seconds: the bound of every wait on a peer


def files(directory):
    return (os.path.join(directory, "peer.crt"), os.path.join(directory, "peer.key"),
            os.path.join(directory, "peer.fingerprint"))


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def run(command, stdin_text=None):
    result = subprocess.run(command, input=stdin_text, capture_output=True, text=True,
                            timeout=WAIT)
    return result.returncode, result.stdout + result.stderr


def generate(helper, directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    code, output = run([helper, directory, "peer"])
    check(code == 0, "generation failed:\n" + output)
    with open(files(directory)[2], "w") as out:
        out.write(output.strip().splitlines()[-1])


class OpenSslServer:
    """openssl s_server on a loopback port the kernel chooses, stopped on leaving the block."""

    def __init__(self, certificate, key):
        self.process = subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key],
            # stdin stays open: s_server ends each connection when it reads the end of its input.
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
        self.port = self._accepting_port()

    def _accepting_port(self):
        # Raw reads: a buffered readline() could keep the ACCEPT line in Python's buffer while
        # select() waits on the empty pipe.
        seen = b""
        deadline = time.monotonic() + WAIT
        descriptor = self.process.stdout.fileno()
        while time.monotonic() < deadline:
            ready, _, _ = select.select([descriptor], [], [], 0.5)
            if not ready:
                continue
            chunk = os.read(descriptor, 4096)
            if not chunk:
                break
            seen += chunk
            match = re.search(rb"^ACCEPT .*:(\d+)\r?\n", seen, re.MULTILINE)
            if match:
                return int(match.group(1))
        self.stop()
        fail("s_server did not start listening:\n" + seen.decode(errors="replace"))

    def stop(self):
        self.process.stdin.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def s_client(port, certificate, *checks):
    return run(["openssl", "s_client", "-connect", "%s:%d" % (HOST, port), "-servername", HOST,
                "-CAfile", certificate, "-verify_return_error", *checks], stdin_text="")


def openssl_peers(directory):
    certificate, key, _ = files(directory)
    with OpenSslServer(certificate, key) as server:
        for checks in (["-verify_hostname", HOST], ["-verify_ip", "127.0.0.1"]):
            code, output = s_client(server.port, certificate, *checks)
            check(code == 0, "s_client %s refused the certificate:\n%s" % (checks, output))
            check(" 0 s:CN = %s\n" % HOST in output and "Verify return code: 0 (ok)" in output,
                  "s_client did not verify the library's certificate:\n" + output)
        # The same client must refuse a name the certificate does not carry: verification is on.
        code, output = s_client(server.port, certificate, "-verify_hostname", "other.test")
        check(code != 0, "s_client accepted a certificate for other.test:\n" + output)


def python_client(port, certificate, server_hostname, connect_to=HOST):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)  # CERT_REQUIRED and check_hostname on
    check(context.check_hostname and context.verify_mode == ssl.CERT_REQUIRED,
          "client context does not check")
    context.load_verify_locations(cafile=certificate)
    with socket.create_connection((connect_to, port), timeout=WAIT) as raw:
        with context.wrap_socket(raw, server_hostname=server_hostname) as tls:
            return tls.getpeercert()


def python_ssl_peers(directory):
    certificate, key, _ = files(directory)
    with OpenSslServer(certificate, key) as server:
        peer = python_client(server.port, certificate, HOST)
        check(dict(x[0] for x in peer["subject"]).get("commonName") == HOST,
              "unexpected subject %r" % (peer["subject"],))
        # An address as the expected name is matched against the IP entries.
        python_client(server.port, certificate, ADDRESSES[1], connect_to="127.0.0.1")
        try:
            python_client(server.port, certificate, "other.test")
            fail("Python accepted the certificate for other.test")
        except ssl.SSLCertVerificationError:
            pass

    # Python serving the library's pair, s_client verifying it: the key file loads as it is.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    with socket.create_server(("127.0.0.1", 0)) as listener:
        listener.settimeout(WAIT)
        port = listener.getsockname()[1]
        served = []

        def serve():
            try:
                connection, _ = listener.accept()
                connection.settimeout(WAIT)
                with context.wrap_socket(connection, server_side=True) as tls:
                    tls.sendall(b"served by python\n")
                    served.append(True)
                    tls.unwrap()  # close_notify: the client sees an orderly end
            except (OSError, ssl.SSLError) as error:
                served.append(error)

        thread = threading.Thread(target=serve)
        thread.start()
        code, output = s_client(port, certificate, "-verify_hostname", HOST, "-ign_eof")
        thread.join(WAIT)
        check(not thread.is_alive(), "the Python server did not finish")
        check(code == 0 and "served by python" in output,
                "s_client against the Python server (exit %d):\n%s" % (code, output))
        check(served == [True], "the Python server failed: %r" % served)


def certtool(kind, path):
    code, output = run(["certtool", kind, "--infile", path])
    check(code == 0, "certtool %s %s failed:\n%s" % (kind, path, output))
    return output


def hex_block(text, label):
    """The colon-separated hex lines that follow `label` in certtool's output, as one integer."""
    match = re.search(re.escape(label) + r"[^\n]*\n((?:\s+[0-9a-f:]+\n)+)", text)
    check(match is not None, "certtool printed no " + label)
    return int(re.sub(r"[\s:]", "", match.group(1)), 16)


def certtool_fields(certificate_text, key_text):
    def one(pattern):
        match = re.search(pattern, certificate_text)
        check(match is not None, "certtool printed nothing for %r" % pattern)
        return match.group(1)

    def when(label):
        return datetime.datetime.strptime(one(label + r": (.+)\n"), "%a %b %d %H:%M:%S UTC %Y")

    alternative = re.search(r"Subject Alternative Name[^\n]*\n((?:\t\t\t[^\n]*\n)+)",
                            certificate_text)
    check(alternative is not None, "certtool printed no subject alternative names")
    names = [tuple(line.strip().split(": ", 1)) for line in alternative.group(1).splitlines()]
    return {
        "version": int(one(r"Version: (\d+)")),
        "serial": int(one(r"Serial Number \(hex\): ([0-9a-f]+)"), 16),
        "subject": one(r"\tSubject: (.+)\n"),
        "issuer": one(r"\tIssuer: (.+)\n"),
        "not_before": when("Not Before"),
        "not_after": when("Not After"),
        "bits": int(one(r"Modulus \(bits (\d+)\)")),
        "modulus": hex_block(certificate_text, "Modulus"),
        "exponent": hex_block(certificate_text, "Exponent"),
        "names": [("DNS" if kind == "DNSname" else "IP", value) for kind, value in names],
        "ca": one(r"Certificate Authority \(CA\): (\w+)") == "TRUE",
        "signature": one(r"Signature Algorithm: (\S+)"),
        "sha1": one(r"Fingerprint:\n\t\tsha1:([0-9a-f]+)"),
        "key_id": one(r"Public Key ID:\n\t\tsha1:([0-9a-f]+)"),
        "private_key_id": re.search(r"sha1:([0-9a-f]+)", key_text.split("Public Key ID:")[-1])
        .group(1),
    }


def cryptography_fields(certificate_pem, key_pem):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization

    certificate = x509.load_pem_x509_certificate(certificate_pem)
    key = serialization.load_pem_private_key(key_pem, password=None)  # written in the clear
    numbers = certificate.public_key().public_numbers()
    check(key.public_key().public_numbers() == numbers, "the key file does not match")
    names = certificate.extensions.get_extension_for_class(x509.SubjectAlternativeName).value
    constraints = certificate.extensions.get_extension_for_class(x509.BasicConstraints)
    return {
        "version": certificate.version.value + 1,
        "serial": certificate.serial_number,
        "subject": certificate.subject.rfc4514_string(),
        "issuer": certificate.issuer.rfc4514_string(),
        "not_before": certificate.not_valid_before,
        "not_after": certificate.not_valid_after,
        "bits": certificate.public_key().key_size,
        "modulus": numbers.n,
        "exponent": numbers.e,
        "names": [("DNS" if isinstance(name, x509.DNSName) else "IP", str(name.value))
                  for name in names],
        "ca": constraints.value.ca,
        "critical": constraints.critical,
        "signature": certificate.signature_hash_algorithm.name,
        "sha1": certificate.fingerprint(hashes.SHA1()).hex(),
    }


def parsers(directory):
    certificate, key, fingerprint_file = files(directory)
    with open(certificate, "rb") as f:
        certificate_pem = f.read()
    with open(key, "rb") as f:
        key_pem = f.read()
    with open(fingerprint_file) as f:
        library_fingerprint = f.read().strip()

    gnutls = certtool_fields(certtool("-i", certificate), certtool("-k", key))
    python = cryptography_fields(certificate_pem, key_pem)

    # Field by field, the two parsers read the same certificate.
    for field in ("version", "serial", "not_before", "not_after", "bits", "modulus", "exponent",
                  "names", "ca", "sha1"):
        check(gnutls[field] == python[field],
              "%s: certtool %r, cryptography %r" % (field, gnutls[field], python[field]))
    check(gnutls["subject"] == python["subject"] == "CN=" + HOST,
          "subject: certtool %r, cryptography %r" % (gnutls["subject"], python["subject"]))
    check(gnutls["issuer"] == python["issuer"] == python["subject"], "issuer is not the subject")
    check(gnutls["signature"] == "RSA-SHA256" and python["signature"] == "sha256",
          "signature: certtool %r, cryptography %r" % (gnutls["signature"], python["signature"]))
    check(gnutls["private_key_id"] == gnutls["key_id"], "certtool: the key file does not match")

    # And what they read is what this library promises.
    check(python["version"] == 3 and python["serial"] > 0, "version or serial")
    check(python["bits"] == 4096 and python["exponent"] == 65537, "key size or exponent")
    validity = (python["not_after"] - python["not_before"]).total_seconds()
    # notBefore and notAfter are two readings of the clock: a second may tick between them.
    check(validity in (31536000, 31536001), "validity of %d seconds" % validity)
    check(python["names"][0] == ("DNS", HOST), "the first alternative name is %r"
          % (python["names"][0],))
    check(set(ADDRESSES) <= {value for kind, value in python["names"] if kind == "IP"},
          "addresses missing from %r" % (python["names"],))
    check(python["ca"] and not python["critical"], "basic constraints")
    check(library_fingerprint.replace(":", "") == python["sha1"],
          "fingerprint(): library %s, parsers %s" % (library_fingerprint, python["sha1"]))


def main(argv):
    if len(argv) == 4 and argv[1] == "generate":
        generate(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "openssl":
        openssl_peers(argv[2])
    elif len(argv) == 3 and argv[1] == "python-ssl":
        python_ssl_peers(argv[2])
    elif len(argv) == 3 and argv[1] == "parsers":
        parsers(argv[2])
    else:
        fail(__doc__)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
