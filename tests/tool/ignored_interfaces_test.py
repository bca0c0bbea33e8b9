#!/usr/bin/env python3
"""--ignore-interface PATTERN of ensure, generate and host: the addresses of interfaces whose
name matches are no name of this host's, unless another interface holds them too."""
import json
import os
import sys
import unittest

from cryptography.hazmat.primitives import serialization

from tool_test import DAY, SHARED, OnAHostOfItsOwn, make_pair

# A container bridge and a container's end of a veth pair, beside the host's own v0
# (192.0.2.10), which the bridge holds as well.
BRIDGES = ("ip link add docker0 type veth peer name docker0p && "
           "ip addr add 172.17.0.1/16 dev docker0 && ip addr add 192.0.2.10/32 dev docker0 && "
           "ip link set docker0 up && "
           "ip link add veth3f2a type veth peer name veth3f2b && "
           "ip addr add 10.88.0.1/24 dev veth3f2a && ip link set veth3f2a up && ")


class IgnoredInterfaces(OnAHostOfItsOwn):
    bridges = True

    def host_command(self, name, *args, network=True):
        command = super().host_command(name, *args, network=network)
        if self.bridges:
            setup = command.index("-c") + 1
            command[setup] = command[setup].replace('hostname "$0"', BRIDGES + 'hostname "$0"')
        return command

    def pair_for_the_host_alone(self, key=None):
        self.bridges = False
        result = self.on_host("alpha", "host", "--json")
        self.bridges = True
        self.assertEqual(result.returncode, 0, result.stderr)
        plain = json.loads(result.stdout)
        make_pair(self.pair, "web", -DAY, 300 * DAY, plain["commonName"],
                  plain["subjectAltNames"], key=key)
        return plain["subjectAltNames"]

    def test_a_pair_without_the_ignored_addresses_is_kept(self):
        identity = self.pair_for_the_host_alone()
        self.assertEqual(sorted(set(identity)), ["DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.10"])
        renewed = "would be renewed 'tls/web.crt' and 'tls/web.key': its subjectAltName " \
                  "entries differ from this host's; "
        kept = "would be kept 'tls/web.crt' and 'tls/web.key': it reads back, its key matches, " \
               "it lasts past the renewal window of 30d and it names this host\n"
        rows = [
            ([], renewed + "missing IP:10.88.0.1, IP:172.17.0.1\n"),
            # An empty value, as the service passes an empty setting, ignores nothing.
            ([""], renewed + "missing IP:10.88.0.1, IP:172.17.0.1\n"),
            (["docker0"], renewed + "missing IP:10.88.0.1\n"),
            (["veth*"], renewed + "missing IP:172.17.0.1\n"),
            (["docker0", "veth*"], kept),
            # Several to a value, as the service passes them.
            (["docker?,veth* virbr*"], kept),
            (["d*", "veth3f2[ab]"], kept),
            # A pattern matches the whole name. The host's own v0 matches "v*", but its address
            # is the bridge's too, and the bridge is not ignored.
            (["docker"], renewed + "missing IP:10.88.0.1, IP:172.17.0.1\n"),
            (["v*"], renewed + "missing IP:172.17.0.1\n"),
        ]
        for patterns, said in rows:
            with self.subTest(patterns=patterns):
                options = [word for pattern in patterns
                           for word in ("--ignore-interface", pattern)]
                self.assertEqual(self.ensure("alpha", "--dry-run", *options), said)

    def test_a_renewal_leaves_the_ignored_addresses_out_of_the_certificate(self):
        with open(os.path.join(SHARED, "host.key"), "rb") as file:
            key = serialization.load_pem_private_key(file.read(), None)
        self.pair_for_the_host_alone(key)
        ignore = ["--ignore-interface", "docker0", "--ignore-interface", "veth*"]
        shown = json.loads(self.on_host("alpha", "host", "--json", *ignore).stdout)
        self.assertEqual(sorted(set(shown["subjectAltNames"])),
                         ["DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.10"])
        # Over the shared key, so no key is generated.
        self.assertRegex(self.ensure("alpha", "--keep-key", "--renew-before", "400d", *ignore),
                         r"^renewed .*: the certificate expires on .* \(key kept\)\n$")
        names = self.certificate()["subjectAltNames"]
        self.assertEqual(sorted(set(names)), ["DNS:alpha", "IP:127.0.0.1", "IP:192.0.2.10"])
        self.assertIn("kept ", self.ensure("alpha", *ignore))


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
