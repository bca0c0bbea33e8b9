#!/usr/bin/env python3
"""tls1-cert run as a user runs it: as a process, in a temporary directory of its own.

The environment names the tool (TLS1_CERT), the version it reports (TLS1_VERSION), the
directory of the certificate that GenerateAndShow makes and the other cases only read
(TLS1_SHARED_CERTIFICATE): RSA-4096 generation is too slow to repeat for every case, and
nss_wrapper (TLS1_NSS_WRAPPER), which names the host in the Ensure cases from the hosts files
in TLS1_HOSTS_DIR. Other certificates are made here with python3-cryptography, over EC keys, which are quick to make.
On the Windows build TLS1_TOOL_PLATFORM is "windows" and TLS1_CERT_RUNNER runs the .exe (Wine);
the peers (openssl, python3-cryptography) still run on Linux, on the same files.
"""
import base64
import contextlib
import datetime
import ipaddress
import json
import os
import pty
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import service_sandbox

TOOL = os.environ["TLS1_CERT"]
VERSION = os.environ["TLS1_VERSION"]
SHARED = os.environ["TLS1_SHARED_CERTIFICATE"]
NSS_WRAPPER = os.environ.get("TLS1_NSS_WRAPPER", "")
HOSTS_DIR = os.environ.get("TLS1_HOSTS_DIR", "")
RUNNER = os.environ.get("TLS1_CERT_RUNNER", "")
ON_WINDOWS = os.environ.get("TLS1_TOOL_PLATFORM") == "windows"
SANITIZED = os.environ.get("TLS1_TOOL_SANITIZED") == "1"
# The lock file ensure leaves beside a pair it wrote (on Windows it is deleted when closed).
LOCK_FILE = ".tls1-cert.lock"
LOCK_FILES = [] if ON_WINDOWS else [LOCK_FILE]

FINGERPRINT = re.compile(r"^[0-9a-f]{2}(:[0-9a-f]{2}){19}$")
ONE_YEAR = 365 * 86400


def needs_posix(reason):
    """Skips a case, or a row with self.skipTest, on the Windows build: it needs what only a
    POSIX system has."""
    return unittest.skipIf(ON_WINDOWS, reason)


def native(path):
    """A path as the tool prints it: with backslashes on Windows."""
    return path.replace("/", "\\") if ON_WINDOWS else path


def as_text(data):
    """Bytes of a text stream or file with LF line ends: on Windows the tool writes its output
    and the library its PEM files in text mode, with CRLF."""
    return data.replace(b"\r\n", b"\n") if ON_WINDOWS else data


def run(args, cwd, stdin=b"", prefix=(), **kwargs):
    """Runs the tool (through RUNNER when there is one) with ARGS, after the command PREFIX.
    STDIN is the bytes standard input holds, or what subprocess takes as stdin (a descriptor)."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    if isinstance(stdin, bytes):
        kwargs["input"] = stdin
    else:
        kwargs["stdin"] = stdin
    command = list(prefix) + ([RUNNER] if RUNNER else []) + [TOOL] + args
    result = subprocess.run(command, cwd=cwd, timeout=120, **kwargs)
    for stream in ("stdout", "stderr"):
        if isinstance(getattr(result, stream), bytes):
            setattr(result, stream, as_text(getattr(result, stream)))
    return result


SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def tool_commands():
    """The commands in the order the overview's help lists them: the tool's list of command
    records, so a new command is found here without a change to the tests."""
    overview = run(["--help"], ".").stdout.decode()
    listed = overview.split("\nSubcommands:\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^  ([a-z][a-z-]*) ", listed, re.MULTILINE)


def summary_fields(text):
    """The "label: value" lines of a summary as a dict."""
    fields = {}
    for line in text.splitlines():
        label, _, value = line.partition(":")
        fields[label] = value.strip()
    return fields


def openssl_fingerprint(certificate):
    out = subprocess.run(["openssl", "x509", "-in", certificate, "-noout", "-fingerprint",
                          "-sha1"], capture_output=True, check=True, text=True).stdout
    return out.strip().split("=", 1)[1].lower()


def listing(directory):
    return sorted(os.listdir(directory))


def make_pair(directory, name, valid_from, valid_to, common_name="peer.example",
              alt_names=(), key=None):
    """Writes NAME.crt (self-signed, valid from now+valid_from to now+valid_to, timedeltas) and
    NAME.key (unencrypted PKCS #8) and returns the key."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = key or ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now + valid_from).not_valid_after(now + valid_to))
    entries = []
    for entry in alt_names:
        kind, _, value = entry.partition(":")
        if kind == "DNS":
            # A peer's bytes need not be a valid name: taken as they are.
            entries.append(x509.DNSName._init_without_validation(value))
        else:
            entries.append(x509.IPAddress(ipaddress.ip_address(value)))
    if entries:
        builder = builder.add_extension(x509.SubjectAlternativeName(entries), critical=False)
    from cryptography.hazmat.primitives.asymmetric import ed25519
    # Ed25519 signs without a separate hash.
    certificate = builder.sign(key, None if isinstance(key, ed25519.Ed25519PrivateKey)
                               else hashes.SHA256())
    with open(os.path.join(directory, name + ".crt"), "wb") as file:
        file.write(certificate.public_bytes(serialization.Encoding.PEM))
    write_key(os.path.join(directory, name + ".key"), key)
    return key


def write_key(path, key, passphrase=None):
    from cryptography.hazmat.primitives import serialization
    encryption = (serialization.BestAvailableEncryption(passphrase) if passphrase
                  else serialization.NoEncryption())
    with open(path, "wb") as file:
        file.write(key.private_bytes(serialization.Encoding.PEM,
                                     serialization.PrivateFormat.PKCS8, encryption))


DAY = datetime.timedelta(days=1)


class InTemporaryDirectory(unittest.TestCase):
    """Each case works in a fresh directory holding a copy of the shared host.crt and host.key."""

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name
        for name in ("host.crt", "host.key"):
            shutil.copy(os.path.join(SHARED, name), self.dir)

    def tearDown(self):
        self._directory.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)

    def tool(self, *args, stdin=b"", **kwargs):
        return run(list(args), self.dir, stdin, **kwargs)


class GenerateAndShow(unittest.TestCase):
    """Makes the shared certificate, in the current directory as DIR is left out."""

    def test_generate_then_show(self):
        shutil.rmtree(SHARED, ignore_errors=True)
        os.makedirs(SHARED)
        generated = run(["generate", "host"], SHARED)
        self.assertEqual(generated.returncode, 0, generated.stderr)
        # stderr is no terminal here: no spinner, and a success logs nothing.
        self.assertEqual(generated.stderr, b"")
        fields = summary_fields(generated.stdout.decode())
        self.assertEqual(fields["certificate"], native("./host.crt"))
        self.assertEqual(fields["private key"], native("./host.key"))
        self.assertEqual(listing(SHARED), ["host.crt", "host.key"])
        self.assertEqual(fields["fingerprint"], openssl_fingerprint(os.path.join(SHARED,
                                                                                 "host.crt")))
        self.assertEqual(fields["valid"], "yes")
        seconds, days = re.fullmatch(r"(\d+) s \((\d+\.\d) days\)", fields["remaining"]).groups()
        self.assertGreater(int(seconds), ONE_YEAR - 600)
        self.assertLessEqual(int(seconds), ONE_YEAR)
        # Tenths of a day, never rounded up: a second gone since notBefore shows 364.9.
        self.assertEqual(days, "%d.%d" % divmod(int(seconds) // 8640, 10))

        shown = run(["show", "host.crt", "--key", "host.key"], SHARED)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        shown_fields = summary_fields(shown.stdout.decode())
        self.assertEqual(shown_fields["certificate"], "host.crt")
        self.assertEqual(shown_fields["private key"], "host.key")
        for same in ("fingerprint", "valid"):
            self.assertEqual(shown_fields[same], fields[same])

        pem = run(["show", "host.crt", "--pem"], SHARED)
        self.assertEqual(pem.returncode, 0, pem.stderr)
        with open(os.path.join(SHARED, "host.crt"), "rb") as file:
            self.assertEqual(pem.stdout, as_text(file.read()))

        # It vouches for its own names alone: critical constraints permit exactly its entries.
        from cryptography import x509
        with open(os.path.join(SHARED, "host.crt"), "rb") as file:
            extensions = x509.load_pem_x509_certificate(file.read()).extensions
        names = extensions.get_extension_for_class(x509.SubjectAlternativeName).value
        constraints = extensions.get_extension_for_class(x509.NameConstraints)
        self.assertTrue(constraints.critical)
        self.assertIsNone(constraints.value.excluded_subtrees)
        self.assertEqual(
            {(type(name), str(name.value)) for name in constraints.value.permitted_subtrees},
            {(type(name), str(ipaddress.ip_network(name.value)) if isinstance(
                name, x509.IPAddress) else name.value) for name in names})


def openssl_fields(certificate):
    """What `openssl x509` says of the certificate, in the tool's forms."""
    out = subprocess.run(["openssl", "x509", "-in", certificate, "-noout", "-serial", "-dates",
                          "-fingerprint", "-sha256", "-subject", "-nameopt", "RFC2253", "-ext",
                          "subjectAltName"], capture_output=True, check=True, text=True).stdout
    fields = {}
    for line in out.splitlines():
        label, _, value = line.partition("=")
        fields[label.strip()] = value.strip()
    iso = lambda text: datetime.datetime.strptime(text, "%b %d %H:%M:%S %Y GMT").strftime(
        "%Y-%m-%dT%H:%M:%SZ")
    alt_names = out.split("Subject Alternative Name:", 1)[1].strip()
    return {
        "serial": fields["serial"],
        "notBefore": iso(fields["notBefore"]),
        "notAfter": iso(fields["notAfter"]),
        "sha256Fingerprint": fields["sha256 Fingerprint"].lower(),
        "subject": fields["subject"],
        "subjectAltNames": [entry.replace("IP Address:", "IP:")
                            for entry in alt_names.split(", ")],
    }


class Show(InTemporaryDirectory):
    def test_json_holds_what_openssl_shows_and_the_text_the_same(self):
        shown = self.tool("show", "host.crt", "--key", "host.key", "--json")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.count(b"\n"), 1)
        summary = json.loads(shown.stdout)
        # The keys scripts used before come first and stay.
        self.assertEqual(list(summary), ["certificate", "privateKey", "fingerprint", "valid",
                                         "remainingSeconds", "remainingDays", "subject",
                                         "issuer", "serial", "notBefore", "notAfter",
                                         "subjectAltNames", "keyType", "keyBits", "isCA",
                                         "sha256Fingerprint", "spkiPin"])
        self.assertEqual((summary["certificate"], summary["privateKey"]), ("host.crt", "host.key"))
        self.assertEqual(summary["fingerprint"], openssl_fingerprint(self.path("host.crt")))
        self.assertIs(summary["valid"], True)
        self.assertIsInstance(summary["remainingSeconds"], int)
        peer = openssl_fields(self.path("host.crt"))
        for key, value in peer.items():
            self.assertEqual(summary[key], value, key)
        self.assertEqual(summary["issuer"], summary["subject"])
        self.assertEqual((summary["keyType"], summary["keyBits"], summary["isCA"]),
                         ("RSA", 4096, True))
        self.assertIsNone(json.loads(self.tool("show", "host.crt", "--json").stdout)["privateKey"])

        text = summary_fields(self.tool("show", "host.crt").stdout.decode())
        self.assertEqual(text["serial"], peer["serial"])
        self.assertEqual(text["not after"], peer["notAfter"])
        self.assertEqual(text["alt names"], ", ".join(peer["subjectAltNames"]))
        self.assertEqual(text["public key"], "RSA 4096 bits")
        self.assertEqual(text["CA"], "yes")
        self.assertEqual(text["sha256 fingerprint"], peer["sha256Fingerprint"])
        self.assertEqual(text["spki pin"], summary["spkiPin"])

    def test_spki_pin_is_the_one_openssl_gives_and_curl_takes(self):
        # The pipeline curl's documentation gives for --pinnedpubkey.
        public_key = subprocess.run(["openssl", "x509", "-in", self.path("host.crt"), "-noout",
                                     "-pubkey"], capture_output=True, check=True).stdout
        der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public_key,
                             capture_output=True, check=True).stdout
        digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der,
                                capture_output=True, check=True).stdout
        pin = "sha256//" + base64.b64encode(digest).decode()
        self.assertEqual(json.loads(self.tool("show", "host.crt", "--json").stdout)["spkiPin"], pin)
        # And for an EC key as well.
        make_pair(self.dir, "ec", -DAY, DAY)
        ec_pin = json.loads(self.tool("show", "ec.crt", "--json").stdout)["spkiPin"]
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        with open(self.path("ec.crt"), "rb") as file:
            spki = x509.load_pem_x509_certificate(file.read()).public_key().public_bytes(
                serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
        sha = hashes.Hash(hashes.SHA256())
        sha.update(spki)
        self.assertEqual(ec_pin, "sha256//" + base64.b64encode(sha.finalize()).decode())

    def test_standard_input(self):
        with open(self.path("host.crt"), "rb") as file:
            pem = file.read()
        shown = self.tool("show", "-", "--json", stdin=b"text before the block\n" + pem)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        summary = json.loads(shown.stdout)
        self.assertIsNone(summary["certificate"])
        self.assertEqual(summary["fingerprint"], openssl_fingerprint(self.path("host.crt")))
        text = self.tool("show", "-", "--key", "host.key", stdin=pem)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertEqual(summary_fields(text.stdout.decode())["certificate"], "(standard input)")
        # Written as text: with CRLF on Windows, like the file the library wrote there.
        self.assertEqual(self.tool("show", "-", "--pem", stdin=pem).stdout, as_text(pem))

    @needs_posix("a pipe named by /dev/fd, as the shell's <(...) gives it, is POSIX's")
    def test_a_pipe_named_as_a_file(self):
        with open(self.path("host.crt"), "rb") as file:
            pem = file.read()
        reader, writer = os.pipe()
        try:
            os.write(writer, pem)
            os.close(writer)
            shown = self.tool("show", f"/dev/fd/{reader}", "--pem", pass_fds=(reader,))
        finally:
            os.close(reader)
        self.assertEqual((shown.returncode, shown.stdout), (0, pem), shown.stderr)

    def test_json_escapes_any_file_name(self):
        names = {
            'quote " and backslash \\.crt': 'quote " and backslash \\.crt',
            "tab\tnew line\ncontrol\x01.crt": "tab\tnew line\ncontrol\x01.crt",
            "unicode \u00e9\u4e2d.crt": "unicode \u00e9\u4e2d.crt",
            # Bytes that are not UTF-8 cannot be told in JSON text; they become U+FFFD.
            b"latin1 \xe9.crt": "latin1 \ufffd.crt",
        }
        for name, expected in names.items():
            with self.subTest(name=name):
                if ON_WINDOWS and not expected.startswith("unicode"):
                    self.skipTest("Windows file names cannot hold these characters")
                raw = name if isinstance(name, bytes) else name.encode()
                shutil.copy(self.path("host.crt"), os.path.join(self.dir.encode(), raw))
                shown = self.tool("show", raw, "--json")
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(json.loads(shown.stdout)["certificate"], expected)

    def test_remaining_time_is_never_rounded_up(self):
        cases = [
            # (name, notBefore, notAfter from now, valid text, remainingDays)
            ("almost", -DAY, datetime.timedelta(days=364.999), "yes", 364.9),
            ("expired", -30 * DAY, -2.5 * DAY, "no (expired)", -2.5),
            ("future", 2 * DAY, datetime.timedelta(days=29.95), "no (not yet valid)", 29.9),
        ]
        for name, valid_from, valid_to, valid, days in cases:
            with self.subTest(name=name):
                make_pair(self.dir, name, valid_from, valid_to, alt_names=["DNS:peer.example",
                                                                            "IP:192.0.2.7"])
                summary = json.loads(self.tool("show", name + ".crt", "--json").stdout)
                self.assertEqual(summary["remainingDays"], days)
                self.assertEqual(summary["subjectAltNames"], ["DNS:peer.example", "IP:192.0.2.7"])
                self.assertEqual((summary["keyType"], summary["keyBits"], summary["isCA"]),
                                 ("EC", 256, False))
                fields = summary_fields(self.tool("show", name + ".crt").stdout.decode())
                self.assertEqual(fields["valid"], valid)
                self.assertTrue(fields["remaining"].endswith(f"({days:.1f} days)"),
                                fields["remaining"])


    def test_control_bytes_of_a_certificate_never_reach_the_terminal(self):
        # DEL (0x7f) is a control byte too, the last of ASCII.
        make_pair(self.dir, "hostile", -DAY, DAY, common_name="red\x1b[31mname",
                  alt_names=["DNS:bell\x07na\x7fme"])
        text = self.tool("show", "hostile.crt").stdout.decode()
        self.assertNotRegex(text, "[\x00-\x09\x0b-\x1f\x7f]")
        self.assertIn("DNS:bell\\x07na\\x7fme", text)
        # JSON escapes them itself and keeps the bytes.
        summary = json.loads(self.tool("show", "hostile.crt", "--json").stdout)
        self.assertEqual(summary["subjectAltNames"], ["DNS:bell\x07na\x7fme"])

    def test_invisible_and_reordering_characters_are_shown_escaped(self):
        # "moc.elgoog" shown backwards as "google.com" by a right-to-left override, a zero-width
        # space, C1 controls (the last of them, U+009F, too) and a tag character (past U+FFFF);
        # letters of any script stay.
        common_name = "pay\u202emoc.elgoog\u202c.example"
        alt_name = "DNS:w\u200bw\u0085w\U000e0041.\u00e9t\u00e9\u009f.example"
        make_pair(self.dir, "bidi", -DAY, DAY, common_name=common_name, alt_names=[alt_name])
        text = self.tool("show", "bidi.crt").stdout.decode()
        fields = summary_fields(text)
        self.assertEqual(fields["subject"], "CN=pay\\u{202E}moc.elgoog\\u{202C}.example")
        self.assertEqual(fields["alt names"],
                         "DNS:w\\u{200B}w\\u{0085}w\\u{E0041}.\u00e9t\u00e9\\u{009F}.example")
        raw = self.tool("show", "bidi.crt", "--json").stdout
        # Escaped in the JSON text, the same characters to a parser.
        self.assertNotRegex(raw.decode(), "[\u0080-\u009f\u200b-\u200f\u202a-\u202e\U000e0000-\U000e007f]")
        self.assertIn(b"\\u202e", raw)
        self.assertIn(b"\\u009f", raw)
        self.assertIn(b"\\udb40\\udc41", raw)
        summary = json.loads(raw)
        self.assertEqual(summary["subject"], "CN=" + common_name)
        self.assertEqual(summary["subjectAltNames"], [alt_name])


class SignAndVerify(InTemporaryDirectory):
    KEYS = ["--cert", "host.crt", "--key", "host.key"]

    def sign(self, *args, stdin=b""):
        signed = self.tool("sign", *self.KEYS, *args, stdin=stdin)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        return signed.stdout

    def verify(self, signature_file, *args, stdin=b""):
        return self.tool("verify", "--cert", "host.crt", "--signature", signature_file, *args,
                         stdin=stdin)

    def test_sign_a_file_then_verify_it_and_a_changed_copy(self):
        self.write("message.txt", b"the quarterly report\n")
        signature = self.sign("message.txt")
        self.assertRegex(signature.decode(), r"^[A-Za-z0-9+/]+={0,2}\n$")
        self.write("message.sig", signature)

        verified = self.verify("message.sig", "message.txt")
        self.assertEqual(verified.returncode, 0, verified.stderr)
        self.assertIn(b"matches 'message.txt'", verified.stdout)

        self.write("message.txt", b"the quarterly report.\n")
        changed = self.verify("message.sig", "message.txt")
        self.assertEqual(changed.returncode, 1)
        self.assertEqual(changed.stdout, b"")
        self.assertIn(b"does NOT match 'message.txt'", changed.stderr)

        self.write("other.sig", self.sign("message.txt"))
        self.assertEqual(self.verify("other.sig", "message.txt").returncode, 0)
        # Base64 of the wrong bytes is a signature that does not match.
        self.write("garbage.sig", b"bm90IGEgc2lnbmF0dXJl\n")
        self.assertEqual(self.verify("garbage.sig", "message.txt").returncode, 1)

    def test_standard_input_gives_the_same_bytes_as_a_file(self):
        message = b"line one\r\nNUL \x00 byte and \xff\n"
        self.write("message.bin", message)
        from_file = self.sign("message.bin")
        # PKCS #1 v1.5 signatures are deterministic: the same bytes give the same text.
        self.assertEqual(self.sign("-", stdin=message), from_file)
        self.assertEqual(self.sign(stdin=message), from_file)

        self.write("message.sig", from_file)
        for args in (["-"], []):
            with self.subTest(args=args):
                verified = self.verify("message.sig", *args, stdin=message)
                self.assertEqual(verified.returncode, 0, verified.stderr)
                self.assertIn(b"standard input", verified.stdout)
        self.assertEqual(self.verify("-", "message.bin", stdin=from_file).returncode, 0)
        self.assertEqual(self.verify("message.sig", stdin=message[:-1]).returncode, 1)

    @needs_posix("the peak memory of a child is told by wait4, a POSIX call")
    def test_a_large_message_is_signed_and_verified_in_little_memory(self):
        # 100 MB of a sparse file: no disk taken, and read like any other.
        with open(self.path("large.bin"), "wb") as file:
            file.truncate(100 * 1000 * 1000)
        peer = subprocess.run(["openssl", "dgst", "-sha256", "-sign", "host.key", "large.bin"],
                              cwd=self.dir, capture_output=True, check=True).stdout
        signature = base64.b64encode(peer) + b"\n"
        with open(self.path("large.bin"), "rb") as message:
            for args, stdin in ((["large.bin"], subprocess.DEVNULL), (["-"], message)):
                with self.subTest(args=args):
                    status, peak, out = self.peak_memory(["sign", *self.KEYS, *args], stdin)
                    self.assertEqual((status, out), (0, signature))
                    if not SANITIZED:
                        self.assertLess(peak, 40 << 20)
        self.write("large.sig", signature)
        status, peak, out = self.peak_memory(["verify", "--cert", "host.crt", "--signature",
                                              "large.sig", "large.bin"], subprocess.DEVNULL)
        self.assertEqual((status, out), (0, b"the signature matches 'large.bin'\n"))
        if not SANITIZED:
            self.assertLess(peak, 40 << 20)

    def peak_memory(self, args, stdin):
        """The tool's exit status, its peak resident memory in bytes and its output."""
        process = subprocess.Popen([TOOL] + args, cwd=self.dir, stdin=stdin,
                                   stdout=subprocess.PIPE)
        with process:
            # The output, one line, fits in the pipe: the child is waited for first.
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage.ru_maxrss * 1024, process.stdout.read()

    def test_a_peer_verifies_the_signature_with_openssl(self):
        message = b"\x00\x01binary\r\n"
        self.write("message.bin", message)
        self.write("message.sig", self.sign("message.bin"))
        subprocess.run(["openssl", "base64", "-d", "-A", "-in", "message.sig", "-out", "sig.der"],
                       cwd=self.dir, check=True)
        subprocess.run(["openssl", "x509", "-in", "host.crt", "-noout", "-pubkey", "-out",
                        "public.pem"], cwd=self.dir, check=True)
        peer = subprocess.run(["openssl", "dgst", "-sha256", "-verify", "public.pem",
                               "-signature", "sig.der", "message.bin"], cwd=self.dir,
                              capture_output=True)
        self.assertEqual(peer.returncode, 0, peer.stdout + peer.stderr)


class Mistakes(InTemporaryDirectory):
    """Bad arguments and unusable files: exit 2, a message naming the fault, nothing written."""

    def setUp(self):
        super().setUp()
        self.write("notes.txt", b"not a certificate\n")
        self.write("message.txt", b"hello\n")
        self.write("empty.sig", b" \n")

    def test_exit_two_with_a_clear_message_and_nothing_written(self):
        subprocess.run(["openssl", "genrsa", "-out", self.path("other.key"), "2048"],
                       check=True, capture_output=True)
        sign = ["sign", "--cert", "host.crt", "--key", "host.key"]
        verify = ["verify", "--cert", "host.crt"]
        cases = [
            ([], "A subcommand is required"),
            (["bogus"], "unknown command 'bogus'"),
            (["generate"], "NAME is required"),
            (["generate", ""], "NAME must not be empty"),
            (["generate", "sub/host"], "NAME 'sub/host' must be a file name without a directory"),
            (["generate", "host", "missing"], "directory 'missing' does not exist"),
            (["generate", "host", "message.txt"], "'message.txt' is not a directory"),
            (["generate", "host", ".", "extra"], "extra"),
            (["show"], "CERT is required"),
            (["show", "missing.crt"], "certificate file 'missing.crt' does not exist"),
            (["show", "."], "certificate file '.' is a directory"),
            (["show", "notes.txt"], "'notes.txt' holds no readable PEM or DER certificate"),
            (["show", "host.crt", "--key", "missing.key"],
             "private key file 'missing.key' does not exist"),
            (["show", "host.crt", "--pem", "--json"], "--pem excludes --json"),
            (["show", "host.crt", "--colour"], "--colour"),
            (["sign", "--cert", "host.crt", "message.txt"], "--key is required"),
            (sign + ["missing.txt"], "message file 'missing.txt' does not exist"),
            (["sign", "--cert", "host.crt", "--key", "notes.txt", "message.txt"],
             "private key file 'notes.txt' is not a private key"),
            (["sign", "--cert", "host.crt", "--key", "other.key", "message.txt"],
             "private key file 'other.key' does not belong to certificate 'host.crt'"),
            (["sign", "--cert", "notes.txt", "--key", "host.key", "message.txt"],
             "'notes.txt' holds no readable PEM certificate"),
            (verify + ["message.txt"], "--signature is required"),
            (verify + ["--signature", "missing.sig", "message.txt"],
             "signature file 'missing.sig' does not exist"),
            (verify + ["--signature", "empty.sig", "message.txt"],
             "the signature in 'empty.sig' is empty"),
            (verify + ["--signature", "-", "-"], "cannot both be read from standard input"),
            (verify + ["--signature", "-"], "cannot both be read from standard input"),
            (["verify", "--cert", "missing.crt", "--signature", "empty.sig"],
             "certificate file 'missing.crt' does not exist"),
        ]
        before = listing(self.dir)
        for args, message in cases:
            with self.subTest(args=args):
                result = self.tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message.encode(), result.stderr)
                self.assertEqual(listing(self.dir), before)

    @needs_posix("/dev/full is a Linux device")
    def test_a_result_that_cannot_be_written_is_an_error(self):
        with open("/dev/full", "wb") as full:
            result = self.tool("show", "host.crt", "--pem", stdout=full)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"cannot write to standard output", result.stderr)

    # The commands known to give status 1 (a failed generation, an invalid certificate, a
    # signature that does not match), and those known never to; a command in neither is told by
    # its own cases.
    GIVE_STATUS_1 = {"generate", "check", "ensure", "host", "verify"}
    NEVER_STATUS_1 = {"show", "sign"}

    def test_help_on_every_command_and_the_version(self):
        commands = tool_commands()
        # Each record's file is in the list the overview is made from, with those of the
        # commands only this platform's build has (install_windows_command_win.cpp for
        # install-windows).
        ends = ("_command.cpp", "_command_win.cpp" if ON_WINDOWS else "_command_posix.cpp")
        records = {name[:name.rindex("_command")].replace("_", "-")
                   for name in os.listdir(os.path.join(SOURCE, "tools", "commands"))
                   if name.endswith(ends)}
        self.assertEqual(set(commands), records)
        self.assertTrue(self.GIVE_STATUS_1 | self.NEVER_STATUS_1 <= set(commands))
        for command in commands:
            with self.subTest(command=command):
                result = self.tool(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"Usage: tls1-cert {command}".encode(), result.stdout)
                self.assertEqual(self.tool(command, "-h").stdout, result.stdout)
                self.assertRegex(result.stdout.decode(),
                                 f"Example:\n  tls1-cert {command} .*\n\nExit status: 0 ")
                # The example is in the terms of the system the tool runs on: a Windows user
                # meets no POSIX directory and no single quotes (cmd.exe takes only double ones),
                # and a POSIX user no drive letter.
                example = result.stdout.decode().split("Example:\n  ", 1)[1].split("\n", 1)[0]
                self.assertNotRegex(example, r" /|'" if ON_WINDOWS else r"\b[A-Za-z]:\\")
                # Only statuses the command can give are described.
                if command in self.GIVE_STATUS_1 | self.NEVER_STATUS_1:
                    self.assertEqual(b"; 1 " in result.stdout, command in self.GIVE_STATUS_1)
        # trust's own commands that a peer's scripts run each show theirs too.
        for command in ([] if ON_WINDOWS else ["trust fetch", "trust refresh"]):
            with self.subTest(command=command):
                shown = self.tool(*command.split(), "--help").stdout.decode()
                self.assertRegex(shown, f"Example:\n  tls1-cert {command} .*\n\nExit status: 0 "
                                        ".*; 1 .*; 2 .*; 4 [^;]*\.\n$")
        overview = self.tool("--help")
        self.assertEqual(overview.returncode, 0)
        self.assertEqual(self.tool("-h").stdout, overview.stdout)
        for command in commands:
            self.assertIn(command.encode(), overview.stdout)
        version = self.tool("--version")
        self.assertEqual((version.returncode, version.stdout), (0, f"tls1-cert {VERSION}\n".encode()))


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def read_text(path):
    with open(path) as file:
        return file.read()


@contextlib.contextmanager
def holding_lock(command, cwd=None):
    """Runs COMMAND, a flock(1) line, until the block ends and yields its pid once the lock is
    taken; it and the command it runs end with the block (a process group of their own)."""
    holder = subprocess.Popen(command, cwd=cwd, start_new_session=True)
    try:
        wait_until(lambda: f" {holder.pid} " in read_text("/proc/locks"))
        yield holder.pid
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait()


def wait_until(condition, timeout=30):
    """Polls the condition until it holds; fails the test past the timeout."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("the condition did not come true within %ss" % timeout)
        time.sleep(0.02)


NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def as_nobody(args):
    """The command run by an unprivileged user: for root, permissions do not stop a read."""
    return NOBODY + args


def posix_only(args, stdin):
    """Why a row of Outcomes can only run on a POSIX system, or None."""
    if args[:len(NOBODY)] == NOBODY:
        return "setpriv runs the tool as another POSIX user"
    if "/proc/self/mem" in args:
        return "/proc/self/mem, a file whose reads fail, is Linux's"
    if "/dev/zero" in args:
        return "/dev/zero, a file without end, is POSIX's"
    if stdin is None:
        return ("a standard input closed before the tool starts is a POSIX descriptor; a "
                "Windows program's standard handles are Wine's")
    if isinstance(stdin, str):
        return "standard input opened on a directory is POSIX's; Windows reads no directory"
    if "loop.crt" in args or "notes.txt/host.crt" in args:
        return "a loop of links and a file taken for a directory are told by POSIX's errors"
    if any(re.search("[\x00-\x1f]", arg) for arg in args):
        return "control characters in arguments are passed as they are by POSIX's exec"
    return None


# The most the tool reads of a certificate, key or signature file.
BOUND = 4 << 20


def filled(text, length):
    """TEXT followed by spaces up to LENGTH bytes."""
    return text + b" " * (length - len(text))


class Outcomes(InTemporaryDirectory):
    """Each row: a command, its exit status and the one line it prints (stdout on success,
    stderr starting "tls1-cert: " otherwise)."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)  # for the rows run as nobody
        # 59.5 days and half an hour: no window below falls on the second it ends.
        key = make_pair(self.dir, "good", -DAY, datetime.timedelta(days=59.5, minutes=30))
        make_pair(self.dir, "expired", -30 * DAY, -2 * DAY)
        make_pair(self.dir, "future", 2 * DAY, 60 * DAY)
        make_pair(self.dir, "other", -DAY, 60 * DAY)
        write_key(self.path("encrypted.key"), key, passphrase=b"secret")
        shutil.copy(self.path("good.crt"), self.path("secret.crt"))
        shutil.copy(self.path("good.key"), self.path("secret.key"))
        os.chmod(self.path("secret.crt"), 0)
        os.chmod(self.path("secret.key"), 0)
        os.mkdir(self.path("locked"), 0o555)
        if not ON_WINDOWS:
            os.symlink("loop.crt", self.path("loop.crt"))
        self.write("notes.txt", b"not a certificate\n")
        self.write("message.txt", b"the quarterly report\n")
        signed = self.tool("sign", "--cert", "host.crt", "--key", "host.key", "message.txt")
        self.assertEqual(signed.returncode, 0, signed.stderr)
        signature = signed.stdout.strip()
        self.write("good.sig", signature + b"\n")
        self.write("wrapped.sig", b"\n".join(signature[i:i + 64]
                                             for i in range(0, len(signature), 64)) + b"\n")
        halves = len(signature) // 2
        self.write("halves.sig", signature[:halves] + b"\n" + signature[halves:] + b"\n")
        # Still groups of four, but three of padding: no Base64 ends so.
        self.write("padded.sig", signature[:-3] + b"===\n")
        self.write("binary.sig", base64.b64decode(signature))
        self.write("text.sig", b"not base64 at all\n")
        self.write("changed.txt", b"the quarterly report.\n")

    def test_rows(self):
        sign = ["sign", "--cert", "host.crt", "--key", "host.key"]
        verify = ["verify", "--cert", "host.crt", "--signature"]
        with open(self.path("good.crt"), "rb") as file:
            good_pem = file.read()
        rows = [
            # check: valid now and after the window
            (["check", "good.crt"], 0, "'good.crt' is valid until "),
            (["check", "good.crt", "--key", "good.key", "--expires-in", "30d"], 0, "59.5 days more"),
            (["check", "-", "--expires-in", "90m"], 0, "standard input is valid until", good_pem),
            (["check", "good.crt", "--expires-in", "1428h"], 0, "is valid until"),
            (["check", "good.crt", "--expires-in", "1429h"], 1,
             "'good.crt' expires within 1429h: on "),
            (["check", "good.crt", "--expires-in", "5184000"], 1, "expires within 60d"),
            (["check", "good.crt", "--expires-in", "86400"], 0, "is valid until"),
            (["check", "expired.crt"], 1, "'expired.crt' expired on "),
            (["check", "future.crt"], 1, "'future.crt' is not valid yet: it is valid from "),
            (["check", "good.crt", "--key", "other.key"], 1,
             "private key file 'other.key' does not belong to certificate 'good.crt'"),
            (["check", "good.crt", "--key", "encrypted.key"], 2,
             "private key file 'encrypted.key' holds an encrypted key"),
            (["check", "good.crt", "--key", "good.crt"], 2,
             "private key file 'good.crt' holds a certificate, not a private key"),
            (["check", "good.crt", "--key", "notes.txt"], 2,
             "private key file 'notes.txt' is not a private key"),
            (["check", "notes.txt"], 2,
             "'notes.txt' holds no readable PEM or DER certificate"),
            (["check", "missing.crt"], 2, "certificate file 'missing.crt' does not exist"),
            # read to a bound of 4 MiB: a file without end fails at once, and no more is read
            (["check", "/dev/zero"], 2,
             "certificate file '/dev/zero' is larger than 4 MiB, the most tls1-cert reads of a "
             "certificate file"),
            (["check", "-"], 0, "standard input is valid until", filled(good_pem, BOUND)),
            (["check", "-"], 2, "standard input is larger than 4 MiB",
             filled(good_pem, BOUND + 1)),
            (["check", "good.crt", "--expires-in", "1.5d"], 2,
             "--expires-in '1.5d' is not a span of time"),
            (["check", "good.crt", "--expires-in", "2w"], 2, "--expires-in '2w' has an unknown unit"),
            (["check", "good.crt", "--expires-in", "99999999999d"], 2, "is too long"),
            # few enough days to count, too many once they are seconds
            (["check", "good.crt", "--expires-in", "400000d"], 2, "'400000d' is too long"),
            # unreadable files: the system's reason
            (as_nobody(["check", "secret.crt"]), 2,
             "cannot read certificate file 'secret.crt': Permission denied"),
            (as_nobody(["sign", "--cert", "good.crt", "--key", "secret.key", "message.txt"]), 2,
             "cannot read private key file 'secret.key': Permission denied"),
            (as_nobody(["generate", "host", "locked"]), 2,
             "cannot write in directory 'locked': Permission denied"),
            # no pair there: refused before any key is made (a generation would fail, status 1)
            (as_nobody(["ensure", "host", "locked"]), 2,
             "cannot write in directory 'locked': Permission denied"),
            # the system's reason, not "does not exist", whenever it says more
            (["show", "loop.crt"], 2,
             "cannot read certificate file 'loop.crt': Too many levels of symbolic links"),
            (["check", "notes.txt/host.crt"], 2,
             "cannot read certificate file 'notes.txt/host.crt': Not a directory"),
            # paths that begin with '/', never read as Windows-style options
            (["check", self.path("good.crt"), "--key", self.path("good.key")], 0,
             "is valid until"),
            (["show", "/no/such.crt"], 2, "certificate file '/no/such.crt' does not exist"),
            (["sign", "--cert", self.path("host.crt"), "--key", self.path("host.key"),
              self.path("message.txt")], 0, "="),
            # show
            (["show", "good.crt", "--key", "other.key"], 2,
             "private key file 'other.key' does not belong to certificate 'good.crt'"),
            (["show", "good.crt", "--key", "encrypted.key"], 2, "holds an encrypted key"),
            (["show", "-"], 2, "standard input holds no readable PEM or DER certificate", b""),
            (["show", "/dev/zero"], 2, "certificate file '/dev/zero' is larger than 4 MiB"),
            # sign and verify
            (sign + ["message.txt"], 0, "="),
            (["sign", "--cert", "good.crt", "--key", "encrypted.key", "message.txt"], 2,
             "holds an encrypted key"),
            (["sign", "--cert", "good.crt", "--key", "other.key", "message.txt"], 2,
             "private key file 'other.key' does not belong to certificate 'good.crt'"),
            (["sign", "--cert", "good.crt", "--key", "/dev/zero", "message.txt"], 2,
             "private key file '/dev/zero' is larger than 4 MiB"),
            (verify + ["/dev/zero", "message.txt"], 2,
             "signature file '/dev/zero' is larger than 4 MiB"),
            (sign + ["/proc/self/mem"], 2,
             "cannot read message file '/proc/self/mem': Input/output error"),
            (sign, 2, "cannot read standard input: Bad file descriptor", None),
            (verify + ["good.sig"], 2, "cannot read standard input: Is a directory", "."),
            (verify + ["good.sig", "message.txt"], 0, "the signature matches 'message.txt'"),
            (verify + ["good.sig", "changed.txt"], 1, "the signature does NOT match 'changed.txt'"),
            (verify + ["wrapped.sig", "message.txt"], 2,
             "the signature in 'wrapped.sig' is wrapped over 11 lines; it must be one line of "
             "Base64 text"),
            (verify + ["halves.sig", "message.txt"], 2,
             "the signature in 'halves.sig' is wrapped over 2 lines"),
            (verify + ["padded.sig", "message.txt"], 2,
             "the signature in 'padded.sig' is not one line of Base64 text"),
            (verify + ["binary.sig", "message.txt"], 2,
             "the signature in 'binary.sig' is binary data, not one line of Base64 text"),
            (verify + ["text.sig", "message.txt"], 2,
             "the signature in 'text.sig' is not one line of Base64 text"),
            # argument mistakes: one line that names the mistake and where help is
            (["--bogus"], 2, "tls1-cert: unknown option '--bogus'; see 'tls1-cert --help'"),
            (["check", "good.crt", "--colour"], 2,
             "tls1-cert: unknown option '--colour'; see 'tls1-cert check --help'"),
            (["show"], 2, "tls1-cert: CERT is required; see 'tls1-cert show --help'"),
            (["ensure", "host", ".", "--renew-before", "soon"], 2,
             "--renew-before 'soon' is not a span of time"),
            # control characters of an argument echoed escaped: the error stays one line
            (["show", "evil\nname.crt"], 2, "certificate file 'evil\\x0aname.crt' does not exist"),
            (["bogus\x1b[2J\n"], 2, "unknown command 'bogus\\x1b[2J\\x0a'"),
            (["check", "good.crt", "--expires-in", "1\rd"], 2,
             "--expires-in '1\\x0dd' is not a span of time"),
            (["check", "good.crt", "--col\nour"], 2,
             "unknown option '--col\\x0aour'; see 'tls1-cert check --help'"),
        ]
        for row in rows:
            args, status, line = row[:3]
            stdin = row[3] if len(row) > 3 else b""
            with self.subTest(args=args):
                reason = posix_only(args, stdin)
                if ON_WINDOWS and reason:
                    self.skipTest(reason)
                result = self.run_row(args, stdin)
                out = result.stdout if status == 0 else result.stderr
                lines = out.decode(errors="replace").splitlines()
                self.assertEqual((result.returncode, len(lines)), (status, 1),
                                 result.stdout + result.stderr)
                self.assertIn(line, lines[0])
                if status == 0:
                    self.assertEqual(result.stderr, b"")
                else:
                    self.assertTrue(lines[0].startswith("tls1-cert: "), lines[0])
                    self.assertEqual(result.stdout, b"")

    def run_row(self, args, stdin):
        prefix = ()
        if args[:len(NOBODY)] == NOBODY:
            prefix, args = NOBODY, args[len(NOBODY):]
        if stdin is None:  # standard input closed
            return run(args, self.dir, subprocess.DEVNULL, prefix, preexec_fn=lambda: os.close(0))
        if isinstance(stdin, str):  # standard input opened on a directory
            descriptor = os.open(os.path.join(self.dir, stdin), os.O_RDONLY)
            try:
                return run(args, self.dir, descriptor, prefix)
            finally:
                os.close(descriptor)
        return run(args, self.dir, stdin, prefix)


def readable_pair(directory, name, owner=None, **kwargs):
    """make_pair with a fresh EC key and both files readable by all (0644), owned by OWNER."""
    make_pair(directory, name, kwargs.pop("valid_from", -DAY), kwargs.pop("valid_to", 60 * DAY),
              **kwargs)
    for suffix in (".crt", ".key"):
        path = os.path.join(directory, name + suffix)
        os.chmod(path, 0o644)
        if owner is not None:
            os.chown(path, owner, owner)


def contents(directory):
    """Every file of the directory with its bytes and mode."""
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        with open(path, "rb") as file:
            files[name] = (file.read(), os.stat(path).st_mode)
    return files


@needs_posix("setpriv runs the tool as another POSIX user")
@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
class Permissions(unittest.TestCase):
    """The tool run as nobody over files and directories that nobody may not use: the system's
    reason in one line, and nothing written over what cannot be read."""

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        self._directory.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def mkdir(self, name, mode, owner=0):
        os.mkdir(self.path(name))
        os.chown(self.path(name), owner, owner)
        os.chmod(self.path(name), mode)
        return self.path(name)

    def as_nobody(self, *args, umask=None):
        prefix = list(NOBODY)
        if umask is not None:
            prefix += ["sh", "-c", f'umask {umask:o} && exec "$@"', "sh"]
        return run(list(args), self.dir, b"", prefix)

    def test_every_command_names_the_reason_it_cannot_read(self):
        readable_pair(self.dir, "good")
        with open(self.path("message.txt"), "wb") as file:
            file.write(b"the quarterly report\n")
        signed = run(["sign", "--cert", "good.crt", "--key", "good.key", "message.txt"], self.dir)
        with open(self.path("good.sig"), "wb") as file:
            file.write(signed.stdout)
        # A directory nobody may not enter, and files of mode 000 nobody may not open.
        self.mkdir("locked", 0o700)
        self.mkdir("sealed", 0o755)
        for name in ("good.crt", "good.key", "good.sig", "message.txt"):
            shutil.copy(self.path(name), self.path("locked", name))
            shutil.copy(self.path(name), self.path("sealed", name))
            os.chmod(self.path("sealed", name), 0)
        for name in ("web.crt", "web.key"):
            shutil.copy(self.path("good" + name[3:]), self.path("sealed", name))
            os.chmod(self.path("sealed", name), 0)
        denied = ": Permission denied"
        for where in ("locked", "sealed"):
            crt, key, sig, msg = (os.path.join(where, name)
                                  for name in ("good.crt", "good.key", "good.sig", "message.txt"))
            rows = [
                (["show", crt], f"cannot read certificate file '{crt}'"),
                (["show", "good.crt", "--key", key], f"cannot read private key file '{key}'"),
                (["check", crt], f"cannot read certificate file '{crt}'"),
                (["check", "good.crt", "--key", key], f"cannot read private key file '{key}'"),
                (["sign", "--cert", crt, "--key", "good.key", "message.txt"],
                 f"cannot read certificate file '{crt}'"),
                (["sign", "--cert", "good.crt", "--key", key, "message.txt"],
                 f"cannot read private key file '{key}'"),
                (["sign", "--cert", "good.crt", "--key", "good.key", msg],
                 f"cannot read message file '{msg}'"),
                (["verify", "--cert", crt, "--signature", "good.sig", "message.txt"],
                 f"cannot read certificate file '{crt}'"),
                (["verify", "--cert", "good.crt", "--signature", sig, "message.txt"],
                 f"cannot read signature file '{sig}'"),
                (["ensure", "web", where],
                 f"cannot read certificate file '{os.path.join(where, 'web.crt')}'"),
                (["generate", "web", where], f"cannot write in directory '{where}'"),
            ]
            if where == "locked":
                rows.append((["generate", "web", "locked/inner"],
                             "cannot read directory 'locked/inner'"))
            for args, message in rows:
                with self.subTest(where=where, args=args):
                    before = contents(self.path(where))
                    result = self.as_nobody(*args)
                    self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
                    self.assertEqual(result.stderr.decode(), f"tls1-cert: {message}{denied}\n")
                    self.assertEqual(contents(self.path(where)), before)

    def test_ensure_never_renews_over_a_file_it_cannot_read(self):
        # The service's own files, expired, in its own directory: it may replace them, but one
        # it cannot read would come back with the same mode, and be renewed on every run.
        # A certificate that is no certificate would be renewed, but not over a key it cannot read.
        pair = self.mkdir("own", 0o755, owner=65534)
        for unreadable, certificate in (("web.crt", None), ("web.key", None),
                                        ("web.key", b"not a certificate\n")):
            with self.subTest(unreadable=unreadable, certificate=certificate):
                readable_pair(pair, "web", owner=65534, valid_from=-30 * DAY, valid_to=-DAY)
                if certificate is not None:
                    with open(os.path.join(pair, "web.crt"), "wb") as file:
                        file.write(certificate)
                os.chmod(os.path.join(pair, unreadable), 0)
                before = contents(pair)
                result = self.as_nobody("ensure", "web", "own")
                self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
                role = "certificate file" if unreadable.endswith(".crt") else "private key file"
                self.assertEqual(result.stderr.decode(), f"tls1-cert: cannot read {role} "
                                 f"'own/{unreadable}': Permission denied\n")
                self.assertEqual(contents(pair), before)

    def test_ensure_fails_when_the_new_pair_cannot_be_read_back(self):
        # Under a umask that leaves the caller no bit, the pair is written but cannot be used.
        self.mkdir("fresh", 0o755, owner=65534)
        result = self.as_nobody("ensure", "web", "fresh", umask=0o777)
        self.assertEqual((result.returncode, result.stdout), (1, b""), result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "tls1-cert: the new pair cannot be read back: cannot read certificate "
                         "file 'fresh/web.crt': Permission denied\n")

    def test_generate_rewrites_a_services_pair_in_a_root_owned_directory(self):
        # The directory refuses nobody new files, but the files are nobody's: the library
        # rewrites them in place, and the tool lets it, where the key keeps its access (0640);
        # a key readable by others (0644) would narrow, and is refused with the pair unchanged.
        pair = self.mkdir("service", 0o755)
        readable_pair(pair, "open", owner=65534)
        before = contents(pair)
        refused = self.as_nobody("generate", "open", "service")
        self.assertEqual((refused.returncode, refused.stdout), (1, b""), refused.stderr)
        self.assertIn(b"it can only be rewritten in place, and its access would narrow",
                      refused.stderr)
        self.assertIn(b"Make the directory writable, or narrow the key's access first.",
                      refused.stderr)
        self.assertEqual(contents(pair), before)
        os.remove(os.path.join(pair, "open.crt"))
        os.remove(os.path.join(pair, "open.key"))
        readable_pair(pair, "web", owner=65534)
        os.chmod(os.path.join(pair, "web.key"), 0o640)
        generated = self.as_nobody("generate", "web", "service")
        self.assertEqual(generated.returncode, 0, generated.stderr)
        self.assertEqual(generated.stderr, b"")
        checked = self.as_nobody("check", "service/web.crt", "--key", "service/web.key")
        self.assertEqual(checked.returncode, 0, checked.stderr)
        summary = json.loads(run(["show", "service/web.crt", "--json"], self.dir).stdout)
        self.assertEqual((summary["keyType"], summary["keyBits"]), ("RSA", 4096))
        self.assertEqual(sorted(os.listdir(pair)), ["web.crt", "web.key"])
        for name in ("web.crt", "web.key"):
            self.assertEqual(os.stat(os.path.join(pair, name)).st_uid, 65534)

    def test_a_dry_run_asks_whether_it_could_write_and_writes_nothing(self):
        self.mkdir("root", 0o755)
        refused = self.as_nobody("ensure", "web", "root", "--dry-run")
        self.assertEqual((refused.returncode, refused.stdout), (2, b""), refused.stderr)
        self.assertEqual(refused.stderr.decode(), "tls1-cert: cannot write in directory 'root': "
                                                  "Permission denied\n")
        # The service's own files in a root-owned directory: rewritten in place, as generate does.
        pair = self.mkdir("service", 0o755)
        readable_pair(pair, "web", owner=65534, valid_from=-30 * DAY, valid_to=DAY)
        before = contents(pair)
        renewal = self.as_nobody("ensure", "web", "service", "--dry-run")
        self.assertEqual(renewal.returncode, 0, renewal.stderr)
        self.assertRegex(renewal.stdout.decode(), r"^would be renewed 'service/web.crt' and "
                                                  r"'service/web.key': the certificate expires on ")
        self.assertEqual(contents(pair), before)
        self.assertEqual(contents(self.path("root")), {})
        # Only one of them the service's: a renewal could not rewrite the other, so it says so.
        for name in ("web.crt", "web.key"):
            os.chown(os.path.join(pair, name), 0, 0)
            with self.subTest(root_owns=name):
                refused = self.as_nobody("ensure", "web", "service", "--dry-run")
                self.assertEqual((refused.returncode, refused.stdout), (2, b""), refused.stderr)
                self.assertEqual(refused.stderr.decode(), "tls1-cert: cannot write in directory "
                                                          "'service': Permission denied\n")
            os.chown(os.path.join(pair, name), 65534, 65534)
        self.assertEqual(contents(pair), before)


class CheckBoundary(InTemporaryDirectory):
    def test_valid_for_exactly_the_window_passes_one_second_more_fails(self):
        make_pair(self.dir, "edge", -DAY, datetime.timedelta(days=2, seconds=0.5))
        # (How many seconds remain depends on when the runs start: the one fact pinned is that
        # the window the certificate outlasts by no second still passes, one more second not.)
        for _ in range(20):
            # The library counts whole seconds of the clock: within one second of it, the
            # remaining time read by show is the one check compares.
            start = int(datetime.datetime.now().timestamp())
            remaining = json.loads(self.tool("show", "edge.crt", "--json").stdout)[
                "remainingSeconds"]
            exact = self.tool("check", "edge.crt", "--expires-in", str(remaining))
            beyond = self.tool("check", "edge.crt", "--expires-in", str(remaining + 1))
            if int(datetime.datetime.now().timestamp()) != start:
                continue
            self.assertEqual(exact.returncode, 0, exact.stderr)
            self.assertEqual(beyond.returncode, 1, beyond.stdout)
            self.assertIn(b"'edge.crt' expires within ", beyond.stderr)
            return
        self.fail("no three runs of the tool fell within one second")


@unittest.skipUnless(NSS_WRAPPER and shutil.which("unshare") and shutil.which("ip") and
                     os.geteuid() == 0, "needs nss_wrapper, unshare and ip, as root")
class OnAHostOfItsOwn(unittest.TestCase):
    """ensure on a host of the test's own: a network and UTS namespace with its host name set and
    an interface with the address 192.0.2.10, and nss_wrapper answering for that name. The pair
    is tls/web.crt and tls/web.key in a temporary directory."""

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name
        self.pair = os.path.join(self.dir, "tls")
        os.mkdir(self.pair)

    def tearDown(self):
        self._directory.cleanup()

    def on_host(self, name, *args, network=True):
        return subprocess.run(self.host_command(name, *args, network=network), cwd=self.dir,
                              capture_output=True, timeout=120)

    def host_command(self, name, *args, network=True):
        # The host's name for 127.0.0.1 and 192.0.2.10, from the suite's hosts files.
        hosts = os.path.join(HOSTS_DIR, name + ".hosts")
        # The host has the address on an interface too, and its name as the UTS name, so the
        # identity is the same whether it comes from the resolver or from the system itself.
        # Without the network (a boot before it is up) it has loopback alone.
        setup = ("ip link set lo up && " +
                 ("ip link add v0 type veth peer name v1 && "
                  "ip addr add 192.0.2.10/24 dev v0 && ip link set v0 up && " if network else "") +
                 'hostname "$0" && exec "$@"')
        command = ["unshare", "--net", "--uts", "sh", "-c", setup, name,
                   "env", f"LD_PRELOAD={NSS_WRAPPER}", f"NSS_WRAPPER_HOSTS={hosts}",
                   f"NSS_WRAPPER_HOSTNAME={name}", TOOL] + list(args)
        return command

    def ensure(self, host, *args, network=True, status=0, stderr=""):
        result = self.on_host(host, "ensure", "web", "tls", *args, network=network)
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stderr.decode(), stderr)
        return result.stdout.decode()

    def snapshot(self):
        files = {}
        for name in sorted(os.listdir(self.pair)):
            path = os.path.join(self.pair, name)
            with open(path, "rb") as file:
                files[name] = (file.read(), os.stat(path).st_mtime_ns)
        return files

    def certificate(self):
        return json.loads(subprocess.run([TOOL, "show", os.path.join(self.pair, "web.crt"),
                                          "--json"], capture_output=True, check=True).stdout)

    def identity(self, host):
        result = self.on_host(host, "host", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)


class Ensure(OnAHostOfItsOwn):
    def test_missing_pair_created_kept_then_renewed_for_another_host(self):
        created = json.loads(self.ensure("alpha", "--json"))
        self.assertEqual((created["action"], created["reason"]), ("created", "there was no pair"))
        self.assertEqual(created["certificate"], os.path.join("tls", "web.crt"))
        self.assertEqual(created["subject"], "CN=alpha")
        identity = self.identity("alpha")
        self.assertEqual(identity["commonName"], "alpha")
        self.assertIn("DNS:alpha", identity["subjectAltNames"])
        self.assertEqual(sorted(set(created["subjectAltNames"])),
                         sorted(set(identity["subjectAltNames"])))

        before = self.snapshot()
        self.assertEqual(list(before), LOCK_FILES + ["web.crt", "web.key"])
        kept = self.ensure("alpha")
        self.assertEqual(kept, "kept 'tls/web.crt' and 'tls/web.key': it reads back, its key "
                               "matches, it lasts past the renewal window of 30d and it names "
                               "this host\n")
        self.assertEqual(self.snapshot(), before)

        renewed = self.ensure("beta")
        self.assertEqual(renewed, "renewed 'tls/web.crt' and 'tls/web.key': it names 'alpha', "
                                  "but this host is now 'beta'\n")
        self.assertEqual(self.certificate()["subject"], "CN=beta")

    def test_expiring_differently_named_and_broken_pairs_renewed(self):
        identity = self.identity("alpha")
        make_pair(self.pair, "web", -300 * DAY, 10 * DAY, identity["commonName"],
                  identity["subjectAltNames"])
        before = self.snapshot()
        self.assertIn("kept ", self.ensure("alpha", "--renew-before", "5d"))
        self.assertEqual(self.snapshot(), before)
        renewed = json.loads(self.ensure("alpha", "--json"))
        self.assertEqual(renewed["action"], "renewed")
        self.assertRegex(renewed["reason"], r"^the certificate expires on \S+Z, within the "
                                            r"renewal window of 30d$")
        self.assertGreater(renewed["remainingDays"], 364)
        self.assertEqual((renewed["keyType"], renewed["keyBits"]), ("RSA", 4096))

        # The same name, but an address that this host no longer has and one it has not named.
        make_pair(self.pair, "web", -DAY, 300 * DAY, "alpha", ["DNS:alpha", "IP:127.0.0.1",
                                                               "IP:192.0.2.99"])
        self.assertEqual(self.ensure("alpha"),
                         "renewed 'tls/web.crt' and 'tls/web.key': its subjectAltName entries "
                         "differ from this host's; missing IP:192.0.2.10; no longer this host's "
                         "IP:192.0.2.99\n")

        with open(os.path.join(self.pair, "web.key"), "wb") as file:
            file.write(b"-----BEGIN PRIVATE KEY-----\nbroken\n-----END PRIVATE KEY-----\n")
        self.assertEqual(self.ensure("alpha"),
                         "renewed 'tls/web.crt' and 'tls/web.key': private key file "
                         "'tls/web.key' is not a private key (no readable PEM private key)\n")
        self.assertIn("kept ", self.ensure("alpha"))


    def test_a_boot_before_the_network_keeps_a_good_pair(self):
        created = json.loads(self.ensure("alpha", "--json"))
        self.assertIn("IP:192.0.2.10", created["subjectAltNames"])
        before = self.snapshot()
        # Loopback alone: the pair names this host's name and its network address; it stays.
        self.assertIn("IP:192.0.2.10", self.identity("alpha")["subjectAltNames"])
        offline = self.on_host("alpha", "host", "--json", network=False)
        self.assertNotIn(b"192.0.2.10", offline.stdout)
        kept = self.ensure("alpha", network=False,
                           stderr="tls1-cert: kept: this host has no network address yet; the "
                                  "addresses in 'tls/web.crt' were not compared\n")
        self.assertEqual(kept, "kept 'tls/web.crt' and 'tls/web.key': it reads back, its key "
                               "matches, it lasts past the renewal window of 30d and it names "
                               "this host's name; its addresses were not compared, as this host "
                               "has no network address yet\n")
        self.assertEqual(self.snapshot(), before)
        # The network back: the same pair is this host's.
        self.assertIn("kept ", self.ensure("alpha"))
        self.assertEqual(self.snapshot(), before)
        # Another name, or a pair within the window, is renewed all the same.
        self.assertIn("renewed ", self.ensure("beta", network=False))
        make_pair(self.pair, "web", -300 * DAY, 10 * DAY, "alpha", created["subjectAltNames"])
        renewed = json.loads(self.ensure("alpha", "--json", network=False))
        self.assertEqual(renewed["action"], "renewed")
        self.assertEqual(sorted(set(renewed["subjectAltNames"])), ["DNS:alpha", "IP:127.0.0.1"])

    def test_quiet_and_the_change_command_for_cron_and_systemd(self):
        hook = 'env | grep -E "^TLS1_(CERT_FILE|KEY_FILE|CHANGE)=" | sort > "$0"; echo hook ran'
        record = os.path.join(self.dir, "change.env")
        created = self.ensure("alpha", "--quiet", "--on-change", f"sh -c '{hook}' {record}")
        # The one line, then the command's own output on the same stream.
        self.assertEqual(created, "created 'tls/web.crt' and 'tls/web.key': there was no pair\n"
                                  "hook ran\n")
        with open(record) as file:
            self.assertEqual(file.read(), "TLS1_CERT_FILE=tls/web.crt\nTLS1_CHANGE=created\n"
                                          "TLS1_KEY_FILE=tls/web.key\n")
        os.remove(record)

        # Kept: nothing printed, nothing run.
        self.assertEqual(self.ensure("alpha", "--quiet", "--on-change", f"touch {record}"), "")
        self.assertFalse(os.path.exists(record))
        kept = json.loads(self.ensure("alpha", "--json", "--on-change", f"touch {record}"))
        self.assertEqual((kept["action"], kept["changed"]), ("kept", False))
        self.assertFalse(os.path.exists(record))

        # The command fails: the pair is in place all the same, and the status says so.
        failed = self.ensure("beta", "--json", "--on-change", "echo $TLS1_CHANGE >&2; exit 7",
                             status=3, stderr="renewed\ntls1-cert: the pair is in place; the "
                                              "change command failed with status 7; the next "
                                              "ensure runs it again\n")
        renewed = json.loads(failed)
        self.assertEqual((renewed["action"], renewed["changed"]), ("renewed", True))
        self.assertEqual(self.certificate()["subject"], "CN=beta")
        self.ensure("alpha", "--on-change", "kill -9 $$", status=3,
                    stderr="tls1-cert: the pair is in place; the change command was ended by "
                           "signal 9; the next ensure runs it again\n")
        # An empty command is none, as the service passes an unset TLS1_ON_CHANGE: the one that
        # failed is told as due, not run.
        self.assertEqual(self.ensure("alpha", "--quiet", "--on-change", ""),
                         "kept 'tls/web.crt' and 'tls/web.key': it reads back, its key matches, "
                         "it lasts past the renewal window of 30d and it names this host; the "
                         "change command has not yet succeeded for it; the change command is "
                         "still due, and no --on-change was given to run it\n")

    def test_one_ensure_at_a_time_in_a_directory(self):
        runs = os.path.join(self.dir, "runs.log")
        hook = f'echo "$TLS1_CHANGE" >> {runs}'
        started = [subprocess.Popen(self.host_command("alpha", "ensure", "web", "tls",
                                                      "--on-change", hook),
                                    cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                   for _ in range(4)]
        results = [(process.wait(timeout=120),) + process.communicate() for process in started]
        self.assertEqual([(status, stderr) for status, _, stderr in results], [(0, b"")] * 4)
        actions = sorted(stdout.decode().split(" ", 1)[0] for _, stdout, _ in results)
        self.assertEqual(actions, ["created", "kept", "kept", "kept"])
        with open(runs) as file:
            self.assertEqual(file.read(), "created\n")
        # Beside the pair, its lock file and the command's record; the pair is one: its key
        # matches its certificate.
        self.assertEqual(sorted(os.listdir(self.pair)),
                         [LOCK_FILE, ".web.on-change", "web.crt", "web.key"])
        checked = subprocess.run([TOOL, "check", "tls/web.crt", "--key", "tls/web.key"],
                                 cwd=self.dir, capture_output=True)
        self.assertEqual(checked.returncode, 0, checked.stderr)

        # A run that holds the lock past --wait: the next one gives up, having done nothing, and
        # says what holds it.
        before = self.snapshot()
        with holding_lock(["flock", "tls/" + LOCK_FILE, "sleep", "60"], self.dir) as holder:
            self.ensure("alpha", "--wait", "1", "--renew-before", "400d", status=1,
                        stderr=f"tls1-cert: ensure's lock in 'tls' is still held after 1s by "
                               f"process {holder} (flock tls/{LOCK_FILE} sleep 60); nothing was "
                               "changed\n")
        self.assertEqual(self.snapshot(), before)

        # A server that the change command starts does not keep the lock.
        sleeper = os.path.join(self.dir, "sleeper.pid")
        self.ensure("alpha", "--renew-before", "400d", "--on-change",
                    f"sleep 120 >/dev/null 2>&1 & echo $! > {sleeper}")
        try:
            self.assertRegex(self.ensure("alpha", "--wait", "1"), "^kept ")
        finally:
            with open(sleeper) as file:
                os.kill(int(file.read()), 9)

    def test_only_those_who_may_write_the_pair_can_hold_up_its_renewal(self):
        # A service's directory, readable by all, its pair made by root's timer: the lock file is
        # the directory owner's, and no one else's to open.
        os.chmod(self.dir, 0o755)
        os.chown(self.pair, 65534, 65534)
        self.ensure("alpha", "--quiet")
        lock = os.path.join(self.pair, LOCK_FILE)
        state = os.stat(lock)
        self.assertEqual((state.st_uid, state.st_mode & 0o777), (65534, 0o600))
        other = ["setpriv", "--reuid=12345", "--regid=12345", "--clear-groups"]
        refused = subprocess.run(other + ["flock", "--nonblock", lock, "true"],
                                 capture_output=True)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(b"Permission denied", refused.stderr)
        # Another user locks the directory itself, as anyone who may read it can: no matter.
        with holding_lock(other + ["flock", self.pair, "sleep", "60"]):
            self.assertRegex(self.ensure("alpha", "--wait", "1", "--renew-before", "400d"),
                             "^renewed ")
        # The owner may write the pair, so may hold it up.
        with holding_lock(NOBODY + ["flock", lock, "sleep", "60"]) as holder:
            self.ensure("alpha", "--wait", "1", "--renew-before", "400d", status=1,
                        stderr=f"tls1-cert: ensure's lock in 'tls' is still held after 1s by "
                               f"process {holder} (flock {lock} sleep 60); nothing was "
                               "changed\n")

        # What the owner may put in the lock file's place is refused, never followed or waited
        # on, and nothing is changed; kept pairs too.
        victim = os.path.join(self.dir, "victim")
        with open(victim, "w") as file:
            file.write("precious\n")
        planted = [
            (lambda: os.mkfifo(lock), "cannot be used: it is not a regular file; remove it"),
            (lambda: os.symlink(victim, lock), "is a link"),
            (lambda: os.close(os.open(lock, os.O_CREAT | os.O_WRONLY, 0o644)),
             "cannot be used: users who may not write the directory may open it; remove it"),
        ]
        before = read_bytes(os.path.join(self.pair, "web.crt"))
        for plant, why in planted:
            os.unlink(lock)
            plant()
            with self.subTest(why=why):
                self.ensure("alpha", "--renew-before", "400d", status=2,
                            stderr=f"tls1-cert: cannot lock directory 'tls': the lock file "
                                   f"'tls/{LOCK_FILE}' {why}\n")
                self.assertEqual(read_bytes(os.path.join(self.pair, "web.crt")), before)
        with open(victim) as file:
            self.assertEqual(file.read(), "precious\n")

    def test_a_weak_or_unusual_key_is_renewed(self):
        from cryptography.hazmat.primitives.asymmetric import ed25519, rsa
        identity = self.identity("alpha")
        keys = [
            (rsa.generate_private_key(65537, 1024), "its key is RSA-1024, weaker than RSA-2048"),
            (ed25519.Ed25519PrivateKey.generate(), "its key is ED25519, neither RSA nor EC"),
        ]
        for key, reason in keys:
            with self.subTest(reason=reason):
                make_pair(self.pair, "web", -DAY, 300 * DAY, identity["commonName"],
                          identity["subjectAltNames"], key=key)
                self.assertEqual(self.ensure("alpha"),
                                 f"renewed 'tls/web.crt' and 'tls/web.key': {reason}\n")
        # The RSA-4096 pair it made is kept.
        self.assertIn("kept ", self.ensure("alpha"))


    def test_keys_as_strong_as_rsa_2048_are_kept_weaker_renewed(self):
        from cryptography.hazmat.primitives.asymmetric import ec, rsa
        identity = self.identity("alpha")
        rows = [
            (rsa.generate_private_key(65537, 2048), None),
            (ec.generate_private_key(ec.SECP224R1()), None),
            (ec.generate_private_key(ec.SECP192R1()), "its key is EC-192, weaker than RSA-2048"),
        ]
        for key, reason in rows:
            with self.subTest(bits=key.key_size, renewed=reason):
                make_pair(self.pair, "web", -DAY, 300 * DAY, identity["commonName"],
                          identity["subjectAltNames"], key=key)
                before = self.snapshot()
                outcome = self.ensure("alpha")
                if reason is None:
                    self.assertIn("kept ", outcome)
                    self.assertEqual(self.snapshot(), before)
                else:
                    self.assertEqual(outcome,
                                     f"renewed 'tls/web.crt' and 'tls/web.key': {reason}\n")

    def test_validity_of_exactly_the_window_kept_one_second_less_renewed(self):
        identity = self.identity("alpha")
        make_pair(self.pair, "web", -DAY, datetime.timedelta(days=10, seconds=0.5),
                  identity["commonName"], identity["subjectAltNames"])
        certificate = os.path.join(self.pair, "web.crt")
        before = self.snapshot()
        for _ in range(20):
            if self.snapshot() != before:  # renewed by a run that crossed a second
                for name, (data, _) in before.items():
                    with open(os.path.join(self.pair, name), "wb") as file:
                        file.write(data)
                before = self.snapshot()
            # The remaining time that show reads is the one ensure compares when both fall
            # within one second of the clock, which counts whole seconds.
            start = int(datetime.datetime.now().timestamp())
            remaining = json.loads(run(["show", certificate, "--json"], self.dir).stdout)[
                "remainingSeconds"]
            exact = self.on_host("alpha", "ensure", "web", "tls", "--renew-before",
                                 str(remaining))
            if int(datetime.datetime.now().timestamp()) != start:
                continue
            self.assertEqual(exact.returncode, 0, exact.stderr)
            self.assertIn(b"kept ", exact.stdout)
            self.assertEqual(self.snapshot(), before)
            # Later, the certificate lasts no longer: one second short of this window.
            renewed = self.ensure("alpha", "--renew-before", str(remaining + 1))
            self.assertRegex(renewed, r"^renewed 'tls/web.crt' and 'tls/web.key': the "
                                      r"certificate expires on \S+Z, within the renewal window "
                                      r"of ")
            return
        self.fail("no show and ensure fell within one second")


def unit_settings(path):
    """The settings of a unit file: {(section, key): [values]} (a key may be given again)."""
    settings, section = {}, None
    with open(path) as file:
        for line in file:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line.strip("[]")
                continue
            key, _, value = line.partition("=")
            settings.setdefault((section, key), []).append(value)
    return settings


def environment_file_value(text):
    """The value of a one-line assignment in an environment file, as systemd reads it: quoted
    as in a POSIX shell, without expansion."""
    text = text.strip()
    if len(text) > 1 and text[0] == text[-1] == "'":
        return text[1:-1]
    if len(text) > 1 and text[0] == text[-1] == '"':
        return re.sub(r'\\([\\"`$])', r"\1", text[1:-1])
    return re.sub(r"\\(.)", r"\1", text)


# The figures systemd-analyze security --offline gives the services; they may go down, never up.
SERVICE_EXPOSURE_AT_MOST = {"tls1-cert-ensure@": 2.2, "tls1-cert-trust-refresh@": 1.8}
UNITS = [name + kind for name in SERVICE_EXPOSURE_AT_MOST for kind in (".service", ".timer")]


def service_command(service, instance, etc, views=None):
    """The command line and environment that run the service's command for INSTANCE as systemd
    would: Environment= gives the defaults, each EnvironmentFile= (under ETC for /etc, %i the
    instance, "-" when it may be missing) what the administrator set, later files winning; in
    ExecStart= (words split and unquoted as a shell does) $$ is "$", ${NAME} is one word with the
    variable's value, $NAME alone its value split at spaces and %i the instance. It runs under the
    unit's own capabilities, system call filter, socket families and umask, and VIEWS of the file
    system (service_sandbox.command), with the variables in its environment."""
    import shlex
    environment = {}
    for assignments in service[("Service", "Environment")]:
        for assignment in assignments.split():
            key, _, value = assignment.partition("=")
            environment[key] = value.replace("%i", instance)
    for name in service[("Service", "EnvironmentFile")]:
        path = os.path.join(etc, name.lstrip("-").replace("%i", instance).removeprefix("/etc/"))
        if not os.path.exists(path) and name.startswith("-"):
            continue
        with open(path) as file:
            for line in file:
                line = line.strip()
                if line and not line.startswith("#"):
                    key, _, value = line.partition("=")
                    environment[key] = environment_file_value(value)
    words = []
    for word in shlex.split(service[("Service", "ExecStart")][0]):
        unbraced = re.fullmatch(r"\$(\w+)", word)
        if unbraced:
            words += environment[unbraced.group(1)].split()
            continue
        words.append(re.sub(r"\$\$|\$\{(\w+)\}",
                            lambda match: environment[match.group(1)] if match.group(1) else "$",
                            word.replace("%i", instance)))
    command = service_sandbox.command(service, [TOOL] + words[1:],
                                      os.environ["TLS1_SYSTEMD_ANALYZE"], views)
    return command, dict(os.environ, **environment)


class SystemdUnits(unittest.TestCase):
    """tls1-cert-ensure@.service and .timer as the build configured them for installing."""

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name
        os.chmod(self.dir, 0o755)
        units = os.environ["TLS1_SYSTEMD_UNITS"]
        self.service = unit_settings(os.path.join(units, "tls1-cert-ensure@.service"))
        self.timer = unit_settings(os.path.join(units, "tls1-cert-ensure@.timer"))
        self.program = self.service[("Service", "ExecStart")][0].split()[0]
        # Copies that run this build's tool, as the installed units run the installed one.
        for name in UNITS:
            with open(os.path.join(units, name)) as source:
                text = source.read().replace(self.program, TOOL)
            with open(os.path.join(self.dir, name), "w") as copy:
                copy.write(text)

    def tearDown(self):
        self._directory.cleanup()

    def analyze(self, *args):
        return subprocess.run([os.environ["TLS1_SYSTEMD_ANALYZE"]] + list(args),
                              capture_output=True, timeout=60)

    def test_systemd_analyze_finds_nothing_to_say(self):
        instances = [os.path.join(self.dir, name.replace("@", "@web")) for name in UNITS]
        result = self.analyze("verify", "--man=no", *instances)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, b""))
        self.assertTrue(self.program.endswith("/bin/tls1-cert"), self.program)
        trust = unit_settings(os.path.join(self.dir, "tls1-cert-trust-refresh@.service"))
        trust_timer = unit_settings(os.path.join(self.dir, "tls1-cert-trust-refresh@.timer"))
        for service in (self.service, trust):
            self.assertEqual(service[("Unit", "After")], ["network-online.target"])
            for key, value in (("NoNewPrivileges", "yes"), ("ProtectSystem", "strict"),
                               ("PrivateTmp", "yes"), ("ProtectHome", "yes")):
                self.assertEqual(service[("Service", key)], [value], key)
        self.assertEqual(self.service[("Service", "EnvironmentFile")],
                         ["-/etc/default/tls1-cert", "-/etc/default/tls1-cert-%i"])
        self.assertEqual(trust[("Service", "EnvironmentFile")],
                         ["-/etc/default/tls1-cert-trust", "-/etc/default/tls1-cert-trust-%i"])
        # A hung run ends, once ensure's own limits (10 minutes' wait for another run, 5 for the
        # change command) have passed.
        limit = re.fullmatch(r"(\d+)min", self.service[("Service", "TimeoutStartSec")][0])
        self.assertTrue(limit and 15 < int(limit.group(1)) <= 30, limit)
        for timer in (self.timer, trust_timer):
            self.assertEqual(timer[("Timer", "Persistent")], ["true"])
            self.assertIn(("Timer", "RandomizedDelaySec"), timer)
        # A peer follows a renewal within the hour it is served.
        self.assertEqual(trust_timer[("Timer", "OnCalendar")], ["hourly"])

        for unit, most in SERVICE_EXPOSURE_AT_MOST.items():
            with self.subTest(unit=unit):
                security = self.analyze("security", "--offline=true", "--no-pager",
                                        "--threshold=%d" % round(most * 10),
                                        os.path.join(self.dir, unit + "web.service"))
                exposure = re.search(rb"Overall exposure level for \S+: (\d+\.\d)",
                                     security.stdout)
                self.assertTrue(exposure, security.stdout + security.stderr)
                self.assertEqual(security.returncode, 0, "exposure %s, more than %s"
                                 % (exposure.group(1).decode(), most))

    def start(self, instance, etc):
        command, environment = service_command(self.service, instance, etc)
        return subprocess.run(command, cwd=self.dir, env=environment, capture_output=True,
                              timeout=120)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setfacl"), "needs root and setfacl")
    def test_the_service_command_as_systemd_expands_it_for_each_instance(self):
        etc = os.path.join(self.dir, "etc")
        os.makedirs(os.path.join(etc, "default"))
        shared = os.path.join(self.dir, "tls")
        os.mkdir(shared)

        def settings(name, **values):
            with open(os.path.join(etc, "default", name), "w") as file:
                file.write("# as an administrator writes it\n")
                for key, value in values.items():
                    file.write(f"{key}={value}\n")

        settings("tls1-cert", TLS1_DIR=shared, TLS1_ALSO='"localhost ::1"',
                 TLS1_IGNORE_INTERFACES='"docker0 veth*"',
                 TLS1_ON_CHANGE=r'"touch \"\$TLS1_CERT_FILE.every\""')
        # The patterns reach ensure as one value, which it splits; the interfaces are listed
        # within the sandbox.
        command = service_command(self.service, "web", etc)[0]
        self.assertIn("--ignore-interface docker0 veth* --",
                      " ".join(command[command.index(TOOL):]))
        # The service's own directory, owned by it, and an old pair of its own that others
        # may read through its group and an access list, and that carries a note.
        service = os.path.join(self.dir, "service")
        os.mkdir(service, 0o700)
        os.chown(service, 65534, 65534)
        readable_pair(service, "api", owner=65534)
        key = os.path.join(service, "api.key")
        os.chmod(key, 0o640)
        subprocess.run(["setfacl", "-m", "u:daemon:r", key], check=True)
        os.setxattr(key, "user.origin", b"rotated by tls1")
        settings("tls1-cert-api", TLS1_DIR=service, TLS1_ALSO="",
                 TLS1_ON_CHANGE=r'"touch \"\$TLS1_CERT_FILE.own\""')

        for instance, directory, made in (("web", shared, "created"), ("api", service, "renewed"),
                                          ("-dash", shared, "created")):
            with self.subTest(instance=instance):
                result = self.start(instance, etc)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertRegex(result.stdout.decode(),
                                 rf"^{made} '{re.escape(os.path.join(directory, instance))}.crt'")
                # Each instance's own command: the shared one, or its own file's.
                mark = ".own" if instance == "api" else ".every"
                self.assertTrue(os.path.exists(os.path.join(directory, instance + ".crt" + mark)))
        self.assertEqual(sorted(os.listdir(service)),
                         [".api.on-change", LOCK_FILE, "api.crt", "api.crt.own", "api.key"])
        self.assertEqual(sorted(os.listdir(shared)),
                         ["-dash.crt", "-dash.crt.every", "-dash.key", ".-dash.on-change",
                          LOCK_FILE, ".web.on-change", "web.crt", "web.crt.every", "web.key"])
        # Renewed within the unit's privileges, the key keeps what was given to it.
        state = os.stat(key)
        self.assertEqual((state.st_uid, state.st_gid, state.st_mode & 0o777), (65534, 65534, 0o640))
        access = subprocess.run(["getfacl", "--omit-header", "--numeric", key],
                                capture_output=True, check=True, text=True).stdout
        self.assertIn("user:%d:r--" % pwd.getpwnam("daemon").pw_uid, access)
        self.assertEqual(os.getxattr(key, "user.origin"), b"rotated by tls1")
        # The names of TLS1_ALSO, after the host's own; none where the pair's own file empties it.
        names = json.loads(run(["show", os.path.join(shared, "web.crt"), "--json"],
                               self.dir).stdout)["subjectAltNames"]
        self.assertEqual(names[-2:], ["DNS:localhost", "IP:0:0:0:0:0:0:0:1"])
        self.assertNotIn("DNS:localhost", json.loads(run(["show", os.path.join(
            service, "api.crt"), "--json"], self.dir).stdout)["subjectAltNames"])

        # Kept: nothing printed, nothing run.
        os.remove(os.path.join(shared, "web.crt.every"))
        kept = self.start("web", etc)
        self.assertEqual((kept.returncode, kept.stdout, kept.stderr), (0, b"", b""))
        self.assertNotIn("web.crt.every", os.listdir(shared))

        # TLS1_ENSURE_OPTIONS reaches ensure: a renewal within a long window, over the key.
        with open(os.path.join(shared, "web.key"), "rb") as file:
            key_bytes = file.read()
        settings("tls1-cert-web", TLS1_ENSURE_OPTIONS='"--keep-key --renew-before 400d"')
        renewed = self.start("web", etc)
        self.assertEqual(renewed.returncode, 0, renewed.stderr)
        self.assertRegex(renewed.stdout.decode(), r"^renewed .* \(key kept\)\n$")
        with open(os.path.join(shared, "web.key"), "rb") as file:
            self.assertEqual(file.read(), key_bytes)


class ChangeCommand(unittest.TestCase):
    """ensure's --on-change on this machine as it is: through /bin/sh, or the command
    interpreter on Windows."""

    def test_run_once_the_pair_is_in_place_with_its_paths(self):
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            os.mkdir(os.path.join(directory, "tls"))
            if ON_WINDOWS:
                hook = "echo %TLS1_CHANGE% %TLS1_CERT_FILE% %TLS1_KEY_FILE%> hook.txt & exit 5"
            else:
                hook = 'echo "$TLS1_CHANGE $TLS1_CERT_FILE $TLS1_KEY_FILE" > hook.txt; exit 5'
            result = run(["ensure", "web", "tls", "--quiet", "--on-change", hook], directory)
            self.assertEqual(result.returncode, 3, result.stderr)
            self.assertEqual(result.stdout.decode(), "created '%s' and '%s': there was no pair\n"
                             % (native("tls/web.crt"), native("tls/web.key")))
            self.assertEqual(result.stderr.decode(), "tls1-cert: the pair is in place; the change "
                                                     "command failed with status 5; the next ensure "
                                                     "runs it again\n")
            with open(os.path.join(directory, "hook.txt"), "rb") as file:
                self.assertEqual(as_text(file.read()).decode().strip(), "created %s %s" % (
                    native("tls/web.crt"), native("tls/web.key")))
            # Beside the pair, the record that the next ensure runs the command again.
            self.assertEqual(sorted(os.listdir(os.path.join(directory, "tls"))),
                             sorted(LOCK_FILES + [".web.on-change", "web.crt", "web.key"]))


    def test_past_its_time_limit_the_command_and_what_it_started_are_ended(self):
        ended = "tls1-cert: the pair is in place; the change command ran past its time limit " \
                "of 1s and was ended; the next ensure runs it again\n"
        if ON_WINDOWS:
            # ping waits a second between its echoes.
            rows = [("1s", "ping -n 300 127.0.0.1 > nul", 3, ended),
                    ("0", "ping -n 2 127.0.0.1 > nul", 0, "")]
        else:
            # The shell waits for a child it started in the background; the second row ignores
            # SIGTERM, as the child does then, so only SIGKILL ends them.
            started = 'sleep 300 & echo $! > started.pid; '
            rows = [("1s", started + "wait", 3, ended),
                    ("1s", 'trap "" TERM; ' + started + "wait; wait", 3, ended),
                    # No limit: a command that takes its time ends as it will.
                    ("0", "sleep 1; " + started.replace("300", "0") + "wait", 0, "")]
        for limit, command, status, stderr in rows:
            with self.subTest(command=command), \
                    tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
                result = run(["ensure", "web", ".", "--quiet", "--on-change", command,
                              "--on-change-timeout", limit], directory)
                self.assertEqual((result.returncode, result.stderr.decode()), (status, stderr))
                if ON_WINDOWS:
                    continue
                self.assertEqual(sorted(os.listdir(directory)), [
                    ".tls1-cert.lock", ".web.on-change", "started.pid", "web.crt", "web.key"])
                with open(os.path.join(directory, "started.pid")) as file:
                    self.assertTrue(ends(int(file.read())))

    @needs_posix("a process group and its signals are POSIX's")
    def test_a_signal_to_the_tool_reaches_the_command(self):
        # As a terminal's Ctrl-C, or systemd stopping the run: the command is in a process
        # group of its own, but ends with the tool.
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            marker = os.path.join(directory, "started.pid")
            tool = subprocess.Popen(
                [TOOL, "ensure", "web", directory, "--quiet", "--on-change",
                 f"sleep 60 & echo $! > {marker}.part; mv {marker}.part {marker}; wait"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                for _ in range(1200):
                    if os.path.exists(marker) or tool.poll() is not None:
                        break
                    threading.Event().wait(0.1)
                tool.send_signal(signal.SIGTERM)
                _, stderr = tool.communicate(timeout=60)
            finally:
                tool.kill()
            self.assertEqual((tool.returncode, stderr.decode()),
                             (3, "tls1-cert: the pair is in place; the change command was "
                                 "ended by signal 15; the next ensure runs it again\n"))
            with open(marker) as file:
                self.assertTrue(ends(int(file.read())))


def running(pid):
    """Whether the process is there and not a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ends(pid, within=30):
    """Whether the process, sent a signal that ends it, is gone within the time: it acts on the
    signal only once it next runs, which on a loaded machine may come after the tool that sent
    it has exited (seen: 1 run in 40, the process still runnable)."""
    deadline = time.monotonic() + within
    while running(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class ManPage(unittest.TestCase):
    def test_sections_for_users_within_80_columns(self):
        page = subprocess.run(["man", "-l", os.environ["TLS1_MAN_PAGE"]], capture_output=True,
                              check=True, timeout=60,
                              env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        text = page.stdout.decode()
        self.assertEqual(page.stderr, b"")
        self.assertEqual([line for line in text.splitlines() if len(line) > 80], [])
        sections = re.findall(r"^([A-Z][A-Z ]+)$", text, re.MULTILINE)
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS", "FILES",
                        "ENVIRONMENT", "EXAMPLES", "SEE ALSO"):
            self.assertIn(section, sections)
        commands = tool_commands()
        self.assertIn("generate", commands)
        # Every command has its section, in the order of the list (a wrapped synopsis is
        # justified: more than one space may follow the program).
        listed = re.findall(r"\n   ([a-z][a-z-]*)\n       tls1-cert +\1\b",
                            "\n" + text.split("\nCOMMANDS\n", 1)[1].split("\nEXIT STATUS\n", 1)[0])
        self.assertEqual(listed, commands)
        # A command of commands: each of its own with its arguments.
        for subcommand in ("fetch HOST FILE", "refresh HOST FILE", "install FILE", "remove FILE"):
            words = subcommand.replace(" ", " +")
            self.assertRegex(text, rf"\n       tls1-cert +trust +{words}\b")
        exit_status = text.split("\nEXIT STATUS\n", 1)[1].split("\nENVIRONMENT\n", 1)[0]
        self.assertRegex(exit_status, r"\n       3 +ensure: +the +pair +is +in +place")
        self.assertRegex(exit_status,
                         r"\n       4 +trust: +fetch: +another +key")
        for topic in ("tls1-cert-ensure@web.timer", 'systemctl reload nginx', "systemd.timer(5)",
                      "openssl-x509(1)", "tls1-cert trust fetch web.example /etc/tls1/peers/web.crt"):
            self.assertIn(topic, text)
        # ENVIRONMENT names the variables of the settings table, no more and no fewer.
        environment = text.split("\nENVIRONMENT\n", 1)[1].split("\nEXAMPLES\n", 1)[0]
        tags = re.findall(r"^ {7}(\S.*)$", environment, re.MULTILINE)
        self.assertEqual(set(re.findall(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b", " ".join(tags))),
                         settings_table())


def settings_table():
    """The variables of docs/design.md's settings table (its first column)."""
    with open(os.path.join(SOURCE, "docs", "design.md"), encoding="utf-8") as design:
        section = design.read().split("\n## Settings\n", 1)[1].split("\n## ", 1)[0]
    rows = [line for line in section.splitlines() if line.startswith("| `")]
    return {name for row in rows for name in re.findall(r"`([A-Z0-9_]+)`", row.split("|")[1])}


class SettingsTable(unittest.TestCase):
    def test_every_variable_named_in_the_shipped_code_is_in_the_table(self):
        named = set()
        for folder in ("tls1", "logging", "tracing", "settings", "errors", "tools", "include"):
            for directory, _, files in os.walk(os.path.join(SOURCE, folder)):
                for name in files:
                    if name.endswith((".cpp", ".h")):
                        with open(os.path.join(directory, name), encoding="utf-8") as source:
                            named |= set(re.findall(r'"((?:TLS1|TOBRISK)_[A-Z0-9_]+)"',
                                                    source.read()))
        self.assertIn("TOBRISK_LOG_CONFIG", named)
        self.assertEqual(named - settings_table(), set())


class GenerateOnATerminal(unittest.TestCase):
    @needs_posix("a pseudo-terminal is POSIX's; Wine gives a Windows program no console on it")
    def test_spinner_with_elapsed_seconds_on_stderr_only(self):
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            controller, terminal = pty.openpty()
            shown = []
            reader = threading.Thread(target=lambda: shown.append(read_all(controller)))
            reader.start()
            try:
                result = run(["generate", "service", directory], directory, stderr=terminal)
            finally:
                os.close(terminal)
                reader.join(timeout=30)
                os.close(controller)
            self.assertEqual(result.returncode, 0)
            self.assertEqual(summary_fields(result.stdout.decode())["valid"], "yes")
            spinner = shown[0].decode()
            self.assertRegex(spinner, r"\r[|/\\-] generating an RSA-4096 key and certificate "
                                      r"\d+\.\d s\r")
            # The line is wiped at the end and no line feed is left behind.
            self.assertNotIn("\n", spinner)
            self.assertTrue(spinner.endswith(" \r"), repr(spinner[-40:]))


class GenerationFails(unittest.TestCase):
    def test_exit_one_with_the_cause_in_one_line(self):
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            # A directory where the certificate file should go cannot be written over.
            os.mkdir(os.path.join(directory, "host.crt"))
            result = run(["generate", "host"], directory)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, b"")
            # The library's own line, with its source location, is not repeated.
            self.assertEqual(result.stderr.decode(),
                             "tls1-cert: could not generate a certificate for this host in '.': "
                             "Failed to create certificate file.\n")


def read_all(descriptor):
    data = b""
    while True:
        try:
            chunk = os.read(descriptor, 4096)
        except OSError:  # the terminal's other end was closed
            return data
        if not chunk:
            return data
        data += chunk


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
