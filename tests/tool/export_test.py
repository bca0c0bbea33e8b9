#!/usr/bin/env python3
"""tls1-cert export: the shared RSA-4096 pair as a PKCS #12 file, read back by the peers that
take one (openssl, python3-cryptography, Java where a runtime is installed)."""
import os
import pty
import select
import shutil
import subprocess
import sys
import unittest

from tool_test import (ON_WINDOWS, RUNNER, InTemporaryDirectory, make_pair, needs_posix, run,
                       DAY)
from trust_test import authority, ec_key

PASSWORD = b"correct horse battery"
EXPORT = ["export", "host.crt", "--key", "host.key", "--pfx", "host.pfx"]

JAVA_CHECK = r"""
import java.io.FileInputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.KeyStore;
import java.security.PrivateKey;
import java.security.Signature;
import java.security.cert.Certificate;

public class Check {
    public static void main(String[] args) throws Exception {
        char[] password = Files.readString(Path.of(args[1])).strip().toCharArray();
        KeyStore store = KeyStore.getInstance("PKCS12");
        try (FileInputStream in = new FileInputStream(args[0])) { store.load(in, password); }
        PrivateKey key = (PrivateKey) store.getKey("tls1-host", password);
        Certificate certificate = store.getCertificate("tls1-host");
        Signature signer = Signature.getInstance("SHA256withRSA");
        signer.initSign(key);
        signer.update(new byte[] {1, 2, 3});
        byte[] signature = signer.sign();
        Signature verifier = Signature.getInstance("SHA256withRSA");
        verifier.initVerify(certificate);
        verifier.update(new byte[] {1, 2, 3});
        System.out.println(verifier.verify(signature) ? "key matches" : "key differs");
    }
}
"""


def openssl(*args, **kwargs):
    return subprocess.run(["openssl"] + list(args), capture_output=True, **kwargs)


class ExportPfx(InTemporaryDirectory):
    def setUp(self):
        super().setUp()
        # A CRLF line end and a second line, as a file saved on Windows may have them.
        self.write("crlf.pass", PASSWORD + b"\r\nsecond line\n")
        self.write("lf.pass", PASSWORD + b"\n")

    def export(self, *args, status=0, **kwargs):
        result = self.tool(*(EXPORT + list(args)), **kwargs)
        self.assertEqual(result.returncode, status, result.stderr.decode())
        return result

    def test_peers_read_the_pair_under_the_password(self):
        previous = os.umask(0)
        try:
            out = self.export("--password-file", "crlf.pass").stdout.decode()
        finally:
            os.umask(previous)
        self.assertRegex(out, r"^wrote 'host.pfx': 'host.crt' and its key, protected by the "
                              r"password \(AES-256-CBC, .*\)\n$")
        if not ON_WINDOWS:
            self.assertEqual(os.stat(self.path("host.pfx")).st_mode & 0o777, 0o600)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["crlf.pass", "host.crt", "host.key", "host.pfx", "lf.pass"])

        # The password is the first line without its CR; the algorithms are the modern ones.
        info = openssl("pkcs12", "-info", "-noout", "-in", self.path("host.pfx"), "-passin",
                       "file:" + self.path("lf.pass"), text=True)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("MAC: sha256, Iteration 2048", info.stderr)
        for bag in ("PKCS7 Encrypted data", "Shrouded Keybag"):
            self.assertIn(f"{bag}: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF "
                          "hmacWithSHA256", info.stderr)
        self.assertNotEqual(openssl("pkcs12", "-info", "-noout", "-in", self.path("host.pfx"),
                                    "-passin", "pass:wrong").returncode, 0)

        from cryptography import x509
        from cryptography.hazmat.primitives import serialization
        from cryptography.hazmat.primitives.serialization import pkcs12
        with open(self.path("host.pfx"), "rb") as file:
            loaded = pkcs12.load_pkcs12(file.read(), PASSWORD)
        with open(self.path("host.crt"), "rb") as file:
            certificate = x509.load_pem_x509_certificate(file.read())
        self.assertEqual(loaded.cert.certificate, certificate)
        self.assertEqual(loaded.cert.friendly_name, b"tls1-host")
        self.assertEqual(loaded.additional_certs, [])
        public = serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo
        self.assertEqual(loaded.key.public_key().public_bytes(*public),
                         certificate.public_key().public_bytes(*public))

        if shutil.which("java") is None:
            print("skipped the Java reader: no Java runtime installed", file=sys.stderr)
            return
        self.write("Check.java", JAVA_CHECK.encode())
        java = subprocess.run(["java", self.path("Check.java"), self.path("host.pfx"),
                               self.path("lf.pass")], capture_output=True, text=True, timeout=120)
        self.assertEqual((java.returncode, java.stdout), (0, "key matches\n"), java.stderr)

    def test_refusals_write_nothing(self):
        make_pair(self.dir, "other", -DAY, DAY)
        self.write("empty.pass", b"\r\n" + PASSWORD + b"\n")
        cases = [
            # Off a terminal, with no file, there is nobody to ask.
            ([], "no password: give --password-file FILE, or run this on a terminal to type it"),
            (["--password-file", "empty.pass"],
             "the password file 'empty.pass' starts with an empty line: an empty password "
             "protects nothing"),
            (["--password-file", "missing.pass"], "password file 'missing.pass' does not exist"),
            # No option takes the password itself.
            (["--password", "secret"], "unexpected argument"),
            (["--pass", "secret"], "unexpected argument"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.export(*args, status=2)
                self.assertIn(message, result.stderr.decode())
                self.assertFalse(os.path.exists(self.path("host.pfx")))
        other_key = ["export", "host.crt", "--key", "other.key", "--pfx", "host.pfx",
                     "--password-file", "lf.pass"]
        result = self.tool(*other_key)
        self.assertEqual(result.returncode, 2)
        self.assertIn("does not belong to", result.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["crlf.pass", "empty.pass", "host.crt", "host.key", "lf.pass",
                          "other.crt", "other.key"])

    def test_an_existing_file_is_replaced_only_with_force(self):
        self.write("host.pfx", b"kept")
        result = self.export("--password-file", "lf.pass", status=2)
        self.assertEqual(result.stderr.decode(),
                         "tls1-cert: 'host.pfx' exists: give --force to replace it\n")
        with open(self.path("host.pfx"), "rb") as file:
            self.assertEqual(file.read(), b"kept")
        self.export("--password-file", "lf.pass", "--force")
        self.assertEqual(openssl("pkcs12", "-noout", "-in", self.path("host.pfx"), "-passin",
                                 "file:" + self.path("lf.pass")).returncode, 0)

    @needs_posix("the links are POSIX symbolic links")
    def test_a_link_at_the_name_is_never_written_through(self):
        self.write("victim", b"victim's bytes")
        for target in ("victim", "nowhere"):
            with self.subTest(target=target):
                os.symlink(target, self.path("host.pfx"))
                self.export("--password-file", "lf.pass", status=2)
                self.assertTrue(os.path.islink(self.path("host.pfx")))
                self.export("--password-file", "lf.pass", "--force")
                self.assertFalse(os.path.islink(self.path("host.pfx")))
                self.assertEqual(os.stat(self.path("host.pfx")).st_mode & 0o777, 0o600)
                with open(self.path("victim"), "rb") as file:
                    self.assertEqual(file.read(), b"victim's bytes")
                self.assertFalse(os.path.exists(self.path("nowhere")))
                os.unlink(self.path("host.pfx"))

    @needs_posix("a pseudo-terminal is POSIX's; Wine gives a Windows program no console on it")
    def test_typed_twice_on_a_terminal_without_echo(self):
        for second, status in ((b"another", 2), (PASSWORD, 0)):
            with self.subTest(second=second):
                shown, result = self.typed([PASSWORD, second])
                self.assertEqual(result.returncode, status, shown)
                self.assertIn(b"Password for the PFX's key: ", shown)
                self.assertIn(b"The same password again: ", shown)
                self.assertNotIn(PASSWORD, shown)
                self.assertNotIn(b"another", shown)
                self.assertEqual(os.path.exists(self.path("host.pfx")), status == 0)
                if status:
                    self.assertIn(b"the two passwords typed differ", shown)
        self.assertEqual(openssl("pkcs12", "-noout", "-in", self.path("host.pfx"), "-passin",
                                 "file:" + self.path("lf.pass")).returncode, 0)

    def typed(self, lines):
        """Runs the export on a pseudo-terminal, typing each line once its prompt is shown;
        returns what the terminal showed and the result."""
        controller, terminal = pty.openpty()
        process = subprocess.Popen([os.environ["TLS1_CERT"]] + EXPORT, cwd=self.dir,
                                   stdin=terminal, stdout=subprocess.PIPE, stderr=terminal)
        os.close(terminal)
        shown = b""
        prompts = [b"key: ", b"again: "]
        try:
            while True:
                ready, _, _ = select.select([controller], [], [], 60)
                if not ready:
                    break
                try:
                    chunk = os.read(controller, 4096)
                except OSError:  # the tool has gone, and the terminal with it
                    break
                if not chunk:
                    break
                shown += chunk
                if prompts and shown.endswith(prompts[0]):
                    prompts.pop(0)
                    os.write(controller, lines.pop(0) + b"\n")
        finally:
            process.stdout.close()
            process.wait(timeout=60)
            os.close(controller)
        return shown, process


MY_STORE = r"HKLM\Software\Microsoft\SystemCertificates\MY\Certificates"


@unittest.skipUnless(ON_WINDOWS, "the machine's certificate store is Windows'")
class WineStores(InTemporaryDirectory):
    """Wine keeps the system's certificate stores in the registry: each entry a key named by the
    certificate's SHA-1 thumbprint, its properties (the friendly name) in Blob."""

    def reg(self, *args):
        return subprocess.run([RUNNER, "reg"] + list(args), capture_output=True, timeout=120)

    def thumbprint(self, name):
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes
        with open(self.path(name + ".crt"), "rb") as file:
            certificate = x509.load_pem_x509_certificate(file.read())
        return certificate.fingerprint(hashes.SHA1()).hex().upper()

    def blob(self, store, thumbprint):
        """The entry's Blob as bytes, None when there is no entry."""
        found = self.reg("query", store + "\\" + thumbprint, "/v", "Blob")
        if found.returncode != 0:
            return None
        return bytes.fromhex(found.stdout.decode().split("REG_BINARY", 1)[1].split()[0])


class InstallWindows(WineStores):
    """install-windows under Wine, into the machine's My store."""

    def setUp(self):
        super().setUp()
        from cryptography.hazmat.primitives import serialization
        with open(self.path("host.key"), "rb") as file:
            self.key = serialization.load_pem_private_key(file.read(), None)
        # The shared pair's entry, should a run that was killed have left it.
        self.installed = {self.thumbprint("host")}
        self.remove_installed()
        self.addCleanup(self.remove_installed)

    def remove_installed(self):
        for thumbprint in self.installed:
            self.reg("delete", MY_STORE + "\\" + thumbprint, "/f")

    def entry(self, thumbprint):
        return self.blob(MY_STORE, thumbprint)

    def install(self, name, key="host.key", status=0):
        result = self.tool("install-windows", name + ".crt", "--key", key)
        self.assertEqual(result.returncode, status, result.stderr.decode())
        self.installed.add(self.thumbprint(name))
        return result.stdout.decode()

    def test_replaces_only_its_own_earlier_entry(self):
        # A second pair over the same key, and a renewal of host: certificates of their own.
        make_pair(self.dir, "other", -DAY, DAY, key=self.key)
        self.assertEqual(self.install("host"),
                         "installed 'host.crt' into LocalMachine\\My as 'tls1-host', its key "
                         "not exportable\n")
        self.install("other")
        first = self.thumbprint("host")
        self.assertIn("tls1-host".encode("utf-16-le"), self.entry(first))
        make_pair(self.dir, "host", -DAY, 2 * DAY, key=self.key)
        renewed = self.thumbprint("host")
        self.assertNotEqual(renewed, first)
        self.assertIn("(the earlier entry replaced)", self.install("host"))
        self.assertIsNone(self.entry(first))
        self.assertIn("tls1-host".encode("utf-16-le"), self.entry(renewed))
        self.assertIn("tls1-other".encode("utf-16-le"), self.entry(self.thumbprint("other")))

    def test_a_key_of_another_pair_installs_nothing(self):
        make_pair(self.dir, "stranger", -DAY, DAY)
        result = self.tool("install-windows", "host.crt", "--key", "stranger.key")
        self.assertEqual(result.returncode, 2)
        self.assertIn("does not belong to", result.stderr.decode())
        self.assertIsNone(self.entry(self.thumbprint("host")))



ROOT_STORES = {"LocalMachine": r"HKLM\Software\Microsoft\SystemCertificates\ROOT\Certificates",
               "CurrentUser": r"HKCU\Software\Microsoft\SystemCertificates\Root\Certificates"}


class TrustWindows(WineStores):
    """trust install and remove --windows under Wine, into its Root stores. Wine's chain engine
    applies no name constraints, so what a constrained root keeps its key to is not shown here."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("peers1"))
        os.mkdir(self.path("peers2"))
        self.root_entries = set()
        self.addCleanup(self.remove_root_entries)

    def remove_root_entries(self):
        for store, thumbprint in self.root_entries:
            self.reg("delete", ROOT_STORES[store] + "\\" + thumbprint, "/f")

    def root_entry(self, name, store="LocalMachine", thumbprint=None):
        """The Blob of NAME.crt's entry (or THUMBPRINT's) in the Root store, None when none."""
        thumbprint = thumbprint or self.thumbprint(name)
        self.root_entries.add((store, thumbprint))
        return self.blob(ROOT_STORES[store], thumbprint)

    def trust(self, *args, status=0):
        result = self.tool("trust", *args, "--windows")
        self.assertEqual(result.returncode, status, result.stderr.decode())
        return result.stdout.decode()

    def constrained(self, name, key):
        authority(self.path(name + ".crt"), key, ["DNS:web.test", "IP:127.0.0.1"],
                  ["DNS:web.test", "IP:127.0.0.1/32"])

    def test_each_file_has_an_entry_of_its_own(self):
        first_key = ec_key()
        self.constrained("peers1/web", first_key)
        self.constrained("peers2/web", ec_key())
        installed = self.trust("install", "peers1/web.crt")
        self.assertRegex(installed, r"^installed 'peers1/web.crt' into LocalMachine\\Root as "
                                    r"'tls1-web-[0-9a-f]{8}'\n$")
        first_entry = installed.split("'")[3]
        second_entry = self.trust("install", "peers2/web.crt").split("'")[3]
        self.assertNotEqual(first_entry, second_entry)
        first = self.thumbprint("peers1/web")
        self.assertIn(first_entry.encode("utf-16-le"), self.root_entry("peers1/web"))
        self.assertIn(second_entry.encode("utf-16-le"), self.root_entry("peers2/web"))

        # A renewal over the same key replaces its own entry, and no other.
        self.constrained("peers1/web", first_key)
        self.assertIn("(its earlier entry replaced)", self.trust("install", "peers1/web.crt"))
        self.assertIsNone(self.root_entry("peers1/web", thumbprint=first))
        self.assertIn(first_entry.encode("utf-16-le"), self.root_entry("peers1/web"))
        self.assertIsNotNone(self.root_entry("peers2/web"))

        # A certificate of another subject and key in the file leaves the entry as it is.
        shutil.copy(self.path("peers1/web.crt"), self.path("renewed.crt"))
        make_pair(self.path("peers1"), "web", -DAY, DAY, common_name="stranger.test")
        result = self.tool("trust", "install", "peers1/web.crt", "--windows")
        self.assertEqual(result.returncode, 2)
        self.assertIn(f"its entry '{first_entry}' holds another certificate (CN=web.test",
                      result.stderr.decode())
        self.assertIsNone(self.root_entry("peers1/web"))
        self.assertIsNotNone(self.root_entry("renewed"))

        # remove takes out the file's own entry alone.
        shutil.copy(self.path("renewed.crt"), self.path("peers1/web.crt"))
        self.assertEqual(self.trust("remove", "peers1/web.crt"),
                         f"removed '{first_entry}' from LocalMachine\\Root\n")
        self.assertIsNone(self.root_entry("peers1/web"))
        self.assertIsNotNone(self.root_entry("peers2/web"))
        self.assertEqual(self.trust("remove", "peers1/web.crt"),
                         f"LocalMachine\\Root holds no entry '{first_entry}'\n")

    def test_a_ca_that_may_vouch_for_any_name_needs_any_name(self):
        authority(self.path("library.crt"), ec_key(), ["DNS:web.test"])
        refused = self.tool("trust", "install", "library.crt", "--windows")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("not installed in LocalMachine\\Root: 'library.crt' is a CA certificate "
                      "whose key may vouch for any DNS name, any address: installed there, it "
                      "would let every program that verifies through the system",
                      refused.stderr.decode())
        self.assertIsNone(self.root_entry("library"))
        # The user's store, asked for, and the name given.
        result = self.trust("install", "library.crt", "--any-name", "--user", "--name", "lib")
        self.assertEqual(result,
                         "installed 'library.crt' into CurrentUser\\Root as 'tls1-lib'\n")
        self.assertIn("tls1-lib".encode("utf-16-le"), self.root_entry("library", "CurrentUser"))
        self.assertIsNone(self.root_entry("library"))
        self.trust("remove", "library.crt", "--user", "--name", "lib")
        self.assertIsNone(self.root_entry("library", "CurrentUser"))

    def test_fetch_and_refresh_say_why_they_are_not_here(self):
        for command in (["fetch", "web.example", "web.crt"], ["refresh", "web.example", "web.crt"]):
            with self.subTest(command=command[0]):
                result = self.tool("trust", *command)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"not in the Windows build of tls1-cert, which has no TLS library",
                              result.stderr)


if __name__ == "__main__":
    unittest.main()
