#!/usr/bin/env python3
"""tls1-cert run as a user runs it: as a process, in a temporary directory of its own.

The environment names the tool (TLS1_CERT), the version it reports (TLS1_VERSION) and the
directory of the certificate that GenerateAndShow makes and the other cases only read
(TLS1_SHARED_CERTIFICATE): RSA-4096 generation is too slow to repeat for every case.
On the Windows build TLS1_TOOL_PLATFORM is "windows" and TLS1_CERT_RUNNER runs the .exe (Wine);
the peers (openssl, python3-cryptography) still run on Linux, on the same files.
"""
import datetime
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

TOOL = os.environ["TLS1_CERT"]
VERSION = os.environ["TLS1_VERSION"]
SHARED = os.environ["TLS1_SHARED_CERTIFICATE"]
RUNNER = os.environ.get("TLS1_CERT_RUNNER", "")
ON_WINDOWS = os.environ.get("TLS1_TOOL_PLATFORM") == "windows"

FINGERPRINT = re.compile(r"^[0-9a-f]{2}(:[0-9a-f]{2}){19}$")
ONE_YEAR = 365 * 86400


def needs_posix(reason):
    """Skips a case, or a row with self.skipTest, on the Windows build: it needs what only a
    POSIX system has."""
    return unittest.skipIf(ON_WINDOWS, reason)


def native(path):
    """A path as the tool prints it: with backslashes on Windows."""
    return path.replace("/", "\\") if ON_WINDOWS else path


def run(args, cwd, stdin=b"", **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    command = ([RUNNER] if RUNNER else []) + [TOOL] + args
    result = subprocess.run(command, cwd=cwd, input=stdin, timeout=120, **kwargs)
    if ON_WINDOWS:
        # The text the Windows tool writes ends its lines with CRLF.
        for stream in ("stdout", "stderr"):
            if isinstance(getattr(result, stream), bytes):
                setattr(result, stream, getattr(result, stream).replace(b"\r\n", b"\n"))
    return result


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
        self.assertEqual(days, "365.0")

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
            written = file.read()
        if ON_WINDOWS:
            # The library writes the file in text mode there, with CRLF line ends.
            written = written.replace(b"\r\n", b"\n")
        self.assertEqual(pem.stdout, written)


class Show(InTemporaryDirectory):
    def test_json_is_one_object_with_the_summary(self):
        text = self.tool("show", "host.crt").stdout.decode()
        shown = self.tool("show", "host.crt", "--key", "host.key", "--json")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.count(b"\n"), 1)
        summary = json.loads(shown.stdout)
        self.assertEqual(list(summary), ["certificate", "privateKey", "fingerprint", "valid",
                                         "remainingSeconds", "remainingDays"])
        self.assertEqual(summary["certificate"], "host.crt")
        self.assertEqual(summary["privateKey"], "host.key")
        self.assertEqual(summary["fingerprint"], summary_fields(text)["fingerprint"])
        self.assertIs(summary["valid"], True)
        self.assertIsInstance(summary["remainingSeconds"], int)
        self.assertAlmostEqual(summary["remainingDays"], summary["remainingSeconds"] / 86400,
                               delta=0.05)
        self.assertIsNone(json.loads(self.tool("show", "host.crt", "--json").stdout)["privateKey"])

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

    def test_an_expired_certificate(self):
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec
        from cryptography.x509.oid import NameOID

        key = ec.generate_private_key(ec.SECP256R1())
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "old.example")])
        now = datetime.datetime.now(datetime.timezone.utc)
        certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                       .public_key(key.public_key()).serial_number(7)
                       .not_valid_before(now - datetime.timedelta(days=30))
                       .not_valid_after(now - datetime.timedelta(days=2, hours=12))
                       .sign(key, hashes.SHA256()))
        self.write("old.crt", certificate.public_bytes(serialization.Encoding.PEM))

        fields = summary_fields(self.tool("show", "old.crt").stdout.decode())
        self.assertEqual(fields["valid"], "no")
        seconds, days = re.fullmatch(r"(-\d+) s \((-\d+\.\d) days\)", fields["remaining"]).groups()
        self.assertAlmostEqual(int(seconds), -216000, delta=600)
        self.assertEqual(days, "-2.5")
        summary = json.loads(self.tool("show", "old.crt", "--json").stdout)
        self.assertIs(summary["valid"], False)
        self.assertEqual(summary["remainingDays"], -2.5)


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
        self.write("garbage.sig", b"not base64 at all\n")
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
            (["show", "notes.txt"], "'notes.txt' holds no readable PEM certificate"),
            (["show", "host.crt", "--key", "missing.key"],
             "private key file 'missing.key' does not exist"),
            (["show", "host.crt", "--pem", "--json"], "--pem excludes --json"),
            (["show", "host.crt", "--colour"], "--colour"),
            (["sign", "--cert", "host.crt", "message.txt"], "--key is required"),
            (sign + ["missing.txt"], "message file 'missing.txt' does not exist"),
            (["sign", "--cert", "host.crt", "--key", "notes.txt", "message.txt"],
             "cannot sign with private key file 'notes.txt'"),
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

    def test_help_on_every_command_and_the_version(self):
        for command in ("generate", "show", "sign", "verify"):
            with self.subTest(command=command):
                result = self.tool(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"Usage: tls1-cert {command}".encode(), result.stdout)
                self.assertIn(b"Exit status:", result.stdout)
        overview = self.tool("--help")
        self.assertEqual(overview.returncode, 0)
        for command in (b"generate", b"show", b"sign", b"verify"):
            self.assertIn(command, overview.stdout)
        version = self.tool("--version")
        self.assertEqual((version.returncode, version.stdout), (0, f"tls1-cert {VERSION}\n".encode()))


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
    def test_exit_one_with_one_line_after_the_log_line(self):
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            # A directory where the certificate file should go cannot be written over.
            os.mkdir(os.path.join(directory, "host.crt"))
            result = run(["generate", "host"], directory)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, b"")
            lines = result.stderr.decode().splitlines()
            self.assertRegex(lines[0], r" ERROR tls - ")
            self.assertEqual(lines[-1], "tls1-cert: could not generate a certificate for this "
                                        "host in '.' (the \"tls\" log line says why)")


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
