#!/usr/bin/env python3
"""--also NAME of generate, ensure and host: names beyond the host's own, checked before
anything is made, put after the host's own entries, and wanted by ensure from then on."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from tool_test import SHARED, TOOL, OnAHostOfItsOwn, make_pair, run, DAY


class ExtraNamesRefused(unittest.TestCase):
    def test_what_no_subjectaltname_entry_may_hold_is_refused_before_anything_is_made(self):
        rows = [
            ("web_1.example", "is not a DNS name: '_' is not a letter, digit or hyphen"),
            ("a..example", "is not a DNS name: a label is empty"),
            ("example.", "is not a DNS name: it ends with a dot"),
            ("-web.example", "is not a DNS name: a label begins or ends with a hyphen"),
            ("x" * 64 + ".example", "is not a DNS name: a label is longer than 63 characters"),
            (("x" * 60 + ".") * 5 + "example", "is not a DNS name: it is longer than 253 "
                                               "characters"),
            ("bücher.example", "is not a DNS name: a name beyond ASCII is given in its xn-- "
                               "form"),
            ("web.*.example", "is not a DNS name: a wildcard '*' can only be the whole first "
                              "label"),
            ("*.example", "is not a DNS name: a wildcard needs two labels after it"),
            # Configuration text that OpenSSL would read as more entries, or as a section.
            ("DNS:web.example", "is not an IPv6 address"),
            ("@alt_section", "is not a DNS name: '@' is not a letter, digit or hyphen"),
            ("192.0.2", "is not an IPv4 address"),
            ("192.0.2.256", "is not an IPv4 address"),
            ("010.0.0.1", "is not an IPv4 address"),
            ("2001:db8::1::2", "is not an IPv6 address"),
            ("fe80::1%eth0", "is not an IPv6 address"),
            ("::ffff:1.2.3", "is not an IPv6 address"),
            ("1:2:3:4:5:6:7:8:9", "is not an IPv6 address"),
        ]
        with tempfile.TemporaryDirectory(prefix="tls1-cert-") as directory:
            for value, why in rows:
                for command in (["host"], ["generate", "web", "."], ["ensure", "web", "."]):
                    with self.subTest(value=value, command=command[0]):
                        result = run(command + ["--also", "localhost", "--also", value],
                                     directory)
                        self.assertEqual((result.returncode, result.stdout), (2, b""))
                        self.assertEqual(result.stderr.decode(),
                                         f"tls1-cert: --also '{value}' {why}\n")
                        self.assertEqual(os.listdir(directory), [])


class ExtraNames(OnAHostOfItsOwn):
    def test_curl_reaches_localhost_and_the_ipv6_loopback_by_the_names_added(self):
        made = self.on_host("alpha", "generate", "web", "tls", "--also", "localhost",
                            "--also", "::1")
        self.assertEqual(made.returncode, 0, made.stderr)
        # Served on both loopbacks of a network of the test's own: the new pair on one port,
        # a pair without the names (the suite's shared one) on another.
        script = """
            ip link set lo up
            servers=
            serve() {
                for address in 127.0.0.1 "[::1]"; do
                    openssl s_server -accept "$address:$1" -cert "$2" -key "$3" -www -quiet \
                        >/dev/null 2>&1 &
                    servers="$servers $!"
                done
                for _ in $(seq 100); do
                    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null &&
                        (exec 3<>"/dev/tcp/::1/$1") 2>/dev/null && return
                    sleep 0.1
                done
            }
            serve 8443 tls/web.crt tls/web.key
            serve 8444 "$0/host.crt" "$0/host.key"
            fetch() {
                why=$(curl --silent --show-error --max-time 20 -o /dev/null --cacert "$@" 2>&1)
                echo "status $? $(echo "$why" | head -n 1)"
            }
            fetch tls/web.crt --ipv4 https://localhost:8443/
            fetch tls/web.crt --ipv6 https://localhost:8443/
            fetch tls/web.crt 'https://[::1]:8443/'
            fetch "$0/host.crt" https://localhost:8444/
            fetch "$0/host.crt" 'https://[::1]:8444/'
            kill $servers
        """
        served = subprocess.run(["unshare", "--net", "bash", "-c", script, SHARED], cwd=self.dir,
                                capture_output=True, timeout=120)
        lines = served.stdout.decode().splitlines()
        self.assertEqual(lines[:3], ["status 0 "] * 3, served.stdout + served.stderr)
        self.assertEqual(len(lines), 5, lines)
        for refused in lines[3:]:
            self.assertRegex(refused, "^status 60 curl: .60. SSL: no alternative certificate "
                                      "subject name matches target host name")

    def test_ensure_wants_the_names_added_and_keeps_a_pair_that_holds_them(self):
        also = ["--also", "localhost", "--also", "::1", "--also", "198.51.100.7"]
        identity = json.loads(self.on_host("alpha", "host", "--json", *also).stdout)
        # After the host's own, in their order, as the certificate writes them.
        self.assertEqual(identity["subjectAltNames"],
                         ["DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.10", "DNS:localhost",
                          "IP:0:0:0:0:0:0:0:1", "IP:198.51.100.7"])
        self.assertIn("created ", self.ensure("alpha"))
        self.assertEqual(self.ensure("alpha", *also),
                         "renewed 'tls/web.crt' and 'tls/web.key': its subjectAltName entries "
                         "differ from this host's; missing DNS:localhost, IP:0:0:0:0:0:0:0:1, "
                         "IP:198.51.100.7\n")
        self.assertEqual(self.certificate()["subjectAltNames"], identity["subjectAltNames"])
        before = self.snapshot()
        # The same names in another order, form and case are the same set: DNS names mean the
        # same whatever their ASCII case.
        self.assertIn("kept ", self.ensure("alpha", "--also", "198.51.100.7,::1 LocalHost"))
        # Before the network is up, the added address is no address of this host's: the pair
        # still waits for the network.
        also[1] = "LOCALHOST"
        self.assertIn("kept ", self.ensure("alpha", *also, network=False,
                                           stderr="tls1-cert: kept: this host has no network "
                                                  "address yet; the addresses in "
                                                  "'tls/web.crt' were not compared\n"))
        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
