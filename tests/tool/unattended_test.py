#!/usr/bin/env python3
"""tls1-cert run unattended for years (timers, cron): it never replaces a pair it did not make,
runs one ensure at a time, tells what it would do, runs a failed change command again, and reads
what administrators hand it. The environment is tool_test.py's.
"""
import datetime
import json
import os
import sys
import tempfile
import unittest

from tool_test import DAY, contents, native, run, summary_fields, write_key


def issued_pair(directory, name, issuer_name, common_name="web.example.com", days=10,
               encoding="PEM"):
    """NAME.crt for COMMON_NAME signed by a CA key named ISSUER_NAME (not the certificate's own
    key), valid for DAYS more, and its NAME.key: a pair as a CA issues it."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    def name_of(text):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])

    authority = ec.generate_private_key(ec.SECP256R1())
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name_of(common_name))
                   .issuer_name(name_of(issuer_name)).public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(now - DAY).not_valid_after(now + days * DAY)
                   .sign(authority, hashes.SHA256()))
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
            for command in ("ensure", "generate"):
                with self.subTest(label, command=command):
                    result = run([command, "web", "tls"], self.dir)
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
