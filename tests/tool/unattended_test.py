#!/usr/bin/env python3
"""tls1-cert run unattended for years (timers, cron): it never replaces a pair it did not make,
runs one ensure at a time, tells what it would do, runs a failed change command again, and reads
what administrators hand it. The environment is tool_test.py's.
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import unittest

from tool_test import (DAY, LOCK_FILE, NOBODY, RUNNER, SANITIZED, TOOL, OnAHostOfItsOwn, as_text,
                       contents, holding_lock, make_pair, native, read_bytes, run,
                       summary_fields, write_key)


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def remove(path):
    """Whatever is at the path: a file, a link, a FIFO or an empty directory."""
    if os.path.isdir(path) and not os.path.islink(path):
        os.rmdir(path)
    elif os.path.lexists(path):
        os.unlink(path)


def issued_pair(directory, name, issuer_name, common_name="web.example.com", days=10,
               encoding="PEM", alt_names=()):
    """NAME.crt for COMMON_NAME (and ALT_NAMES, "DNS:…" or "IP:…") signed by a CA key named
    ISSUER_NAME (not the certificate's own key), valid for DAYS more, and its NAME.key: a pair
    as a CA issues it."""
    import ipaddress
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    def name_of(text):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])

    authority = ec.generate_private_key(ec.SECP256R1())
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(name_of(common_name))
               .issuer_name(name_of(issuer_name)).public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - DAY).not_valid_after(now + days * DAY))
    entries = [x509.DNSName(value) if kind == "DNS" else x509.IPAddress(ipaddress.ip_address(value))
               for kind, _, value in (entry.partition(":") for entry in alt_names)]
    if entries:
        builder = builder.add_extension(x509.SubjectAlternativeName(entries), critical=False)
    certificate = builder.sign(authority, hashes.SHA256())
    with open(os.path.join(directory, name + ".crt"), "wb") as file:
        file.write(certificate.public_bytes(getattr(serialization.Encoding, encoding)))
    write_key(os.path.join(directory, name + ".key"), key)


class Ownership(unittest.TestCase):
    """generate and ensure never replace a certificate that tls1-cert did not make: one a CA
    issued, or one naming itself as issuer but signed by another key. Each pair here expires
    within ensure's renewal window, so ensure would renew it on any host."""

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name
        self.pair = os.path.join(self.dir, "tls")
        os.mkdir(self.pair)

    def tearDown(self):
        self._directory.cleanup()

    def test_a_pair_it_did_not_make_survives_unless_forced(self):
        crt = native("tls/web.crt")
        issued = f"'{crt}' was issued by 'CN=Test CA', not made by tls1-cert; --force replaces it"
        rows = [
            ("issued by a CA", dict(issuer_name="Test CA"), issued),
            ("the same, as DER", dict(issuer_name="Test CA", encoding="DER"), issued),
            ("its own name as issuer, another key", dict(issuer_name="web.example.com"),
             f"'{crt}' is not signed by its own key, not made by tls1-cert; --force replaces it"),
        ]
        for label, pair, message in rows:
            issued_pair(self.pair, "web", **pair)
            before = contents(self.pair)
            for command in (["ensure"], ["generate"], ["ensure", "--dry-run"]):
                with self.subTest(label, command=command):
                    result = run(command + ["web", "tls"], self.dir)
                    self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
                    self.assertEqual(result.stderr.decode(), f"tls1-cert: {message}\n")
                    self.assertEqual(contents(self.pair), before)

        forced = run(["ensure", "web", "tls", "--force", "--json"], self.dir)
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(json.loads(forced.stdout)["action"], "renewed")
        self.assertNotEqual(contents(self.pair), before)
        issued_pair(self.pair, "web", issuer_name="Test CA")
        generated = run(["generate", "web", "tls", "--force"], self.dir)
        self.assertEqual(generated.returncode, 0, generated.stderr)
        # What it made is its own: replaced again without --force.
        self.assertEqual(summary_fields(generated.stdout.decode())["issuer"],
                         summary_fields(generated.stdout.decode())["subject"])
        again = run(["ensure", "web", "tls", "--renew-before", "400d"], self.dir)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertRegex(again.stdout.decode(), "^renewed ")


    @unittest.skipIf(RUNNER, "prlimit and FIFOs are the tool's own process's and POSIX's")
    def test_the_pair_is_read_as_the_library_reads_it(self):
        # A FIFO no one writes to at either path is not waited on: no file of a pair, renewed.
        for fifo in ("web.crt", "web.key"):
            with self.subTest(fifo=fifo):
                for name in ("web.crt", "web.key"):
                    path = os.path.join(self.pair, name)
                    if os.path.lexists(path):
                        os.remove(path)
                make_pair(self.pair, "web", -DAY, 60 * DAY)
                os.remove(os.path.join(self.pair, fifo))
                os.mkfifo(os.path.join(self.pair, fifo))
                result = run(["ensure", "web", "tls", "--dry-run"], self.dir,
                             prefix=["timeout", "10"])
                self.assertEqual((result.returncode, result.stderr), (0, b""), result.stderr)
                self.assertEqual(result.stdout.decode(),
                                 "would be renewed 'tls/web.crt' and 'tls/web.key': "
                                 f"'tls/{fifo}' is not a regular file\n")
        os.remove(os.path.join(self.pair, "web.key"))
        os.remove(os.path.join(self.pair, "web.crt"))

        # Where the certificate stands, a sparse 2 GB file, under an address space of 1 GB: read
        # up to the bound, as the library reads it. Junk is a broken pair; a CA's certificate at
        # the start of a long file still stops the renewal.
        # A sanitized tool reserves its shadow memory beyond any such limit: read unlimited.
        limited = [] if SANITIZED else ["prlimit", f"--as={1 << 30}"]
        certificate = os.path.join(self.pair, "web.crt")
        with open(certificate, "wb") as file:
            file.truncate(2 << 30)
        junk = run(["ensure", "web", "tls", "--dry-run"], self.dir, prefix=limited)
        self.assertEqual((junk.returncode, junk.stderr), (0, b""), junk.stderr)
        self.assertEqual(junk.stdout.decode(), "would be renewed 'tls/web.crt' and 'tls/web.key': "
                                               "'tls/web.key' does not exist\n")
        issued_pair(self.pair, "web", issuer_name="Test CA")
        with open(certificate, "ab") as file:
            file.truncate(os.path.getsize(certificate) + (5 << 20))
        issued = run(["ensure", "web", "tls", "--dry-run"], self.dir, prefix=limited)
        self.assertEqual((issued.returncode, issued.stdout), (2, b""), issued.stderr)
        self.assertIn(b"'tls/web.crt' was issued by 'CN=Test CA'", issued.stderr)


class IssuedForThisHost(OnAHostOfItsOwn):
    def test_a_valid_pair_a_ca_issued_for_this_host_is_kept_without_force(self):
        identity = self.identity("alpha")
        issued_pair(self.pair, "web", "Test CA", common_name=identity["commonName"], days=400,
                    alt_names=identity["subjectAltNames"])
        before = contents(self.pair)
        for dry_run in ([], ["--dry-run"]):
            with self.subTest(dry_run=dry_run):
                kept = json.loads(self.ensure("alpha", "--json", *dry_run))
                self.assertEqual((kept["action"], kept["issuer"]),
                                 (" ".join(["would be"] * bool(dry_run) + ["kept"]), "CN=Test CA"))
        self.assertEqual(contents(self.pair), before)


KEPT = ("kept 'tls/web.crt' and 'tls/web.key': it reads back, its key matches, it lasts past the "
        "renewal window of 30d and it names this host")


class ChangeCommandRunAgain(OnAHostOfItsOwn):
    """A change command that failed is run by each ensure until it succeeds for the pair in
    place; a pair replaced by other hands since it last ran counts as a change."""

    def test_failed_once_then_run_again_until_it_succeeds(self):
        runs = os.path.join(self.dir, "runs.log")
        # Fails the first time it runs, succeeds from then on.
        hook = f'echo "$TLS1_CHANGE" >> {runs}; test -e {runs}.ok || {{ touch {runs}.ok; exit 4; }}'

        def ensure(status=0, stderr=""):
            return self.ensure("alpha", "--quiet", "--on-change", hook, status=status,
                               stderr=stderr)

        def ran():
            with open(runs) as file:
                return file.read().split()

        self.assertEqual(ensure(status=3, stderr="tls1-cert: the pair is in place; the change "
                                                 "command failed with status 4; the next ensure "
                                                 "runs it again\n"),
                         "created 'tls/web.crt' and 'tls/web.key': there was no pair\n")
        record = os.path.join(self.pair, ".web.on-change")
        with open(record) as file:
            pending = file.read()
        self.assertRegex(pending, r"^pending created ([0-9a-f]{2}:){31}[0-9a-f]{2}\n$")
        # Without a command to run, a quiet ensure says it is due, runs nothing and leaves the
        # record as it is.
        self.assertEqual(self.ensure("alpha", "--quiet"),
                         KEPT + "; the change command has not yet succeeded for it; the change "
                                "command is still due, and no --on-change was given to run it\n")
        self.assertEqual(ran(), ["created"])
        with open(record) as file:
            self.assertEqual(file.read(), pending)
        # Kept, but the command is still due: run again, with the change it was for.
        self.assertEqual(ensure(), KEPT + "; the change command has not yet succeeded for it\n")
        self.assertEqual(ran(), ["created", "created"])
        self.assertEqual(ensure(), "")
        self.assertEqual(ran(), ["created", "created"])

        # Replaced by other hands (generate, a copy): a change, once.
        generated = self.on_host("alpha", "generate", "web", "tls")
        self.assertEqual(generated.returncode, 0, generated.stderr)
        self.assertEqual(ensure(), KEPT + "; it was replaced since the change command last ran\n")
        self.assertEqual(ran(), ["created", "created", "renewed"])
        self.assertEqual(ensure(), "")
        self.assertEqual(ran(), ["created", "created", "renewed"])


    def test_the_record_is_never_written_through_a_link(self):
        # Whoever may make files in the directory (a service owning it, ensure run as root) puts
        # a link where the record goes: the record replaces the link, the file it names stays.
        victim = os.path.join(self.dir, "victim")
        with open(victim, "w") as file:
            file.write("precious\n")
        record = os.path.join(self.pair, ".web.on-change")
        os.symlink(victim, record)
        self.ensure("alpha", "--quiet", "--on-change", "true")
        with open(victim) as file:
            self.assertEqual(file.read(), "precious\n")
        self.assertFalse(os.path.islink(record))
        with open(record) as file:
            self.assertRegex(file.read(), r"^done ([0-9a-f]{2}:){31}[0-9a-f]{2}\n$")
        self.assertEqual(sorted(os.listdir(self.pair)),
                         [LOCK_FILE, ".web.on-change", "web.crt", "web.key"])


class PlantedBesideThePair(OnAHostOfItsOwn):
    """What whoever else may make files in the pair's directory (a service owning it, with ensure
    run as root) puts where ensure keeps its own files: never followed, waited on or read whole."""

    def test_a_record_that_is_no_file_of_its_own_counts_as_pending(self):
        runs = os.path.join(self.dir, "runs.log")
        hook = f"echo ran >> {runs}"
        record = os.path.join(self.pair, ".web.on-change")
        self.ensure("alpha", "--quiet", "--on-change", hook)
        rows = [
            ("a FIFO", lambda: os.mkfifo(record), ""),
            ("a link to /dev/zero", lambda: os.symlink("/dev/zero", record), ""),
            ("too large to be one", lambda: write(record, b"done " + b"0" * 5000 + b"\n"), ""),
            # Not written either: the directory stays, and the next run counts it as pending.
            ("a directory", lambda: os.mkdir(record),
             "tls1-cert: warning: the change command's outcome is not recorded, so it is not run "
             "again for this pair: cannot write 'tls/.web.on-change': Is a directory\n"),
        ]
        for label, plant, warning in rows:
            with self.subTest(label):
                remove(record)
                plant()
                self.assertEqual(self.ensure("alpha", "--quiet", "--on-change", hook,
                                             stderr=warning),
                                 KEPT + "; the change command has not yet succeeded for it\n")
        with open(runs) as file:
            self.assertEqual(file.read(), "ran\n" * (1 + len(rows)))

    def test_a_record_link_is_not_written_through_where_no_file_can_be_made(self):
        # The service's pair in a directory of root's: it rewrites the pair in place, and the
        # record, a link there, is left alone rather than written through.
        self.ensure("alpha", "--quiet")
        os.chmod(self.dir, 0o755)
        for name in ("web.crt", "web.key"):
            os.chown(os.path.join(self.pair, name), 65534, 65534)
        victim = os.path.join(self.dir, "victim")
        write(victim, b"precious\n")
        os.chown(victim, 65534, 65534)
        os.symlink(victim, os.path.join(self.pair, ".web.on-change"))
        command = self.host_command("alpha", "ensure", "web", "tls", "--quiet", "--on-change",
                                    "true")
        tool = command.index(TOOL)
        result = subprocess.run(command[:tool] + NOBODY + command[tool:], cwd=self.dir,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "tls1-cert: warning: the change command's outcome is not recorded, so "
                         "it is not run again for this pair: cannot write 'tls/.web.on-change': "
                         "Permission denied\n")
        with open(victim, "rb") as file:
            self.assertEqual(file.read(), b"precious\n")

    def test_the_key_to_keep_is_never_a_link_nor_a_fifo(self):
        # Root's own key, in a directory only root may read, and its certificate.
        self.ensure("alpha", "--quiet")
        private = os.path.join(self.dir, "private")
        os.mkdir(private, 0o700)
        important = os.path.join(private, "important.key")
        os.rename(os.path.join(self.pair, "web.key"), important)
        before = read_bytes(important)
        new_key = "tls1-cert: renewed with a new key: private key file 'tls/web.key' "
        rows = [
            ("a link", lambda key: os.symlink(important, key),
             "the certificate expires on", new_key + "is a symbolic link, which is not followed\n"),
            ("a FIFO", lambda key: os.mkfifo(key), "'tls/web.key' is not a regular file",
             new_key + "is not a regular file\n"),
        ]
        for label, plant, reason, warning in rows:
            with self.subTest(label):
                key = os.path.join(self.pair, "web.key")
                remove(key)
                plant(key)
                renewed = json.loads(self.ensure("alpha", "--keep-key", "--renew-before", "400d",
                                                 "--json", stderr=warning))
                self.assertEqual((renewed["action"], renewed["keyKept"]), ("renewed", False))
                self.assertIn(reason, renewed["reason"])
                self.assertFalse(os.path.islink(key))
                checked = run(["check", "tls/web.crt", "--key", important], self.dir)
                self.assertEqual(checked.returncode, 1, checked.stderr)
        self.assertEqual(read_bytes(important), before)


class DryRun(OnAHostOfItsOwn):
    """ensure --dry-run says what ensure would do and why, with its status, and does nothing."""

    def test_says_what_it_would_do_and_changes_nothing(self):
        runs = os.path.join(self.dir, "runs.log")
        hook = f'echo ran >> {runs}; exit 5'
        self.assertEqual(self.ensure("alpha", "--dry-run", "--on-change", hook),
                         "would be created 'tls/web.crt' and 'tls/web.key': there was no pair\n")
        self.assertEqual(json.loads(self.ensure("alpha", "--dry-run", "--json")),
                         {"action": "would be created", "changed": True,
                          "reason": "there was no pair", "dryRun": True})
        self.assertEqual(os.listdir(self.pair), [])

        self.ensure("alpha", "--quiet", "--on-change", hook, status=3,
                    stderr="tls1-cert: the pair is in place; the change command failed with "
                           "status 5; the next ensure runs it again\n")
        before = self.snapshot()
        due = KEPT + "; the change command has not yet succeeded for it\n"
        self.assertEqual(self.ensure("alpha", "--dry-run", "--quiet", "--on-change", hook),
                         "would be " + due)
        kept = json.loads(self.ensure("alpha", "--dry-run", "--json"))
        self.assertEqual((kept["action"], kept["changed"], kept["dryRun"]),
                         ("would be kept", False, True))
        self.assertEqual(kept["subject"], "CN=alpha")
        # A window of nothing is told as "0s", as it is given.
        self.assertEqual(self.ensure("alpha", "--dry-run", "--renew-before", "0"),
                         "would be " + due.replace("30d", "0s").replace(
                             "\n", "; the change command is still due, and no --on-change was "
                                   "given to run it\n"))
        renewed = self.ensure("beta", "--dry-run")
        self.assertEqual(renewed, "would be renewed 'tls/web.crt' and 'tls/web.key': it names "
                                  "'alpha', but this host is now 'beta'\n")
        self.assertEqual(self.snapshot(), before)
        with open(runs) as file:
            self.assertEqual(file.read(), "ran\n")

        # It waits for a run in progress, as ensure does, and gives up the same way.
        with holding_lock(["flock", "tls/" + LOCK_FILE, "sleep", "60"], self.dir) as holder:
            self.ensure("alpha", "--dry-run", "--wait", "1", status=1,
                        stderr=f"tls1-cert: ensure's lock in 'tls' is still held after 1s by "
                               f"process {holder} (flock tls/{LOCK_FILE} sleep 60); nothing was "
                               "changed\n")


class InADirectory(unittest.TestCase):
    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-cert-")
        self.dir = self._directory.name

    def tearDown(self):
        self._directory.cleanup()

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as file:
            file.write(data)

    def tool(self, *args, stdin=b""):
        return run(list(args), self.dir, stdin)


class DerCertificates(InADirectory):
    """show, check and verify read a DER certificate as they read PEM, told by the content: here
    the DER sits in a file named .pem and the PEM in one named .der."""

    def test_der_read_like_pem_whatever_the_file_is_called(self):
        from cryptography import x509
        from cryptography.hazmat.primitives import serialization
        make_pair(self.dir, "peer", -DAY, 60 * DAY)
        with open(os.path.join(self.dir, "peer.crt"), "rb") as file:
            pem = file.read()
        der = x509.load_pem_x509_certificate(pem).public_bytes(serialization.Encoding.DER)
        self.write("peer.pem", der)
        self.write("peer.der", pem)

        def shown(*args, stdin=b""):
            result = self.tool("show", *args, "--json", stdin=stdin)
            self.assertEqual(result.returncode, 0, result.stderr)
            # All but the time left, which the seconds between runs change.
            return {key: value for key, value in json.loads(result.stdout).items()
                    if not key.startswith("remaining")}

        expected = shown("peer.der", "--key", "peer.key")
        self.assertEqual(expected["certificate"], "peer.der")
        self.assertEqual(shown("peer.pem", "--key", "peer.key"),
                         dict(expected, certificate="peer.pem"))
        self.assertEqual(shown("-", stdin=der), dict(expected, certificate=None, privateKey=None))
        converted = self.tool("show", "peer.pem", "--pem")
        self.assertEqual((converted.returncode, converted.stdout), (0, pem), converted.stderr)

        checked = self.tool("check", "peer.pem", "--key", "peer.key", "--expires-in", "30d")
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertRegex(checked.stdout.decode(), r"^'peer.pem' is valid until ")
        self.write("message.txt", b"the quarterly report\n")
        signed = self.tool("sign", "--cert", "peer.crt", "--key", "peer.key", "message.txt")
        self.assertEqual(signed.returncode, 0, signed.stderr)
        self.write("message.sig", signed.stdout)
        verified = self.tool("verify", "--cert", "peer.pem", "--signature", "message.sig",
                             "message.txt")
        self.assertEqual((verified.returncode, verified.stdout),
                         (0, b"the signature matches 'message.txt'\n"), verified.stderr)

        # Cut short, or followed by more bytes, it is not a certificate.
        for name, data in (("cut.pem", der[:-1]), ("longer.pem", der + b"\0")):
            for args in (["show", name], ["check", name],
                         ["verify", "--cert", name, "--signature", "message.sig", "message.txt"]):
                with self.subTest(args=args):
                    self.write(name, data)
                    result = self.tool(*args)
                    self.assertEqual((result.returncode, result.stdout), (2, b""))
                    self.assertEqual(result.stderr.decode(), f"tls1-cert: '{name}' holds no "
                                                             f"readable PEM or DER certificate\n")


class CheckQuiet(InADirectory):
    """check --quiet: the status alone; why a certificate will not do still goes to stderr, which
    cron mails."""

    def test_status_only_on_stdout(self):
        make_pair(self.dir, "good", -DAY, 60 * DAY)
        make_pair(self.dir, "ending", -DAY, 10 * DAY)
        rows = [
            (["good.crt", "--key", "good.key", "--expires-in", "30d"], 0, ""),
            (["ending.crt", "--expires-in", "30d"], 1, "tls1-cert: 'ending.crt' expires within "
                                                       "30d: on "),
            (["good.crt", "--key", "ending.key"], 1, "tls1-cert: private key file 'ending.key' "
                                                     "does not belong to certificate 'good.crt'"),
            (["missing.crt"], 2, "tls1-cert: certificate file 'missing.crt' does not exist"),
        ]
        for args, status, stderr in rows:
            with self.subTest(args=args):
                result = self.tool("check", "--quiet", *args)
                self.assertEqual((result.returncode, result.stdout), (status, b""), result.stderr)
                self.assertTrue(result.stderr.decode().startswith(stderr), result.stderr)
                self.assertEqual(result.stderr == b"", stderr == "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
