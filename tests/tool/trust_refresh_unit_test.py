#!/usr/bin/env python3
"""tls1-cert-trust-refresh@.service's command as systemd would run it on a peer: against nginx
on a machine of the case's own (trust_test.Machine, with copies of the system store), under the
unit's capabilities, system call filter and socket families, and with the file system read-only
but for /tmp and the unit's ReadWritePaths=, as ProtectSystem=strict leaves it."""
import os
import shutil
import sys
import tempfile
import unittest

from service_sandbox import read_write_paths
from tool_test import DAY, TOOL, make_pair, service_command, unit_settings
from trust_test import Machine, NAMES, ec_key


class TrustRefreshUnit(unittest.TestCase):
    def setUp(self):
        units = os.environ["TLS1_SYSTEMD_UNITS"]
        service = os.path.join(units, "tls1-cert-trust-refresh@.service")
        self.service = unit_settings(service)
        program = self.service[("Service", "ExecStart")][0].split()[0]
        # This build's tool in place of the installed one, in the change command too.
        for key, values in self.service.items():
            self.service[key] = [value.replace(program, TOOL) for value in values]
        self.machine = Machine(self.make_directory(), mount=True)
        self.addCleanup(self.machine.close)
        self.dir = self.machine.directory
        # What stands for /etc/tls1/peers and /etc/default here.
        self.etc = os.path.join(self.dir, "etc")
        self.peers = os.path.join(self.etc, "tls1", "peers")
        os.makedirs(self.peers)
        os.makedirs(os.path.join(self.etc, "default"))

    def make_directory(self):
        directory = tempfile.TemporaryDirectory(prefix="tls1-trust-unit-")
        self.addCleanup(directory.cleanup)
        return directory.name

    def settings(self, name, **values):
        with open(os.path.join(self.etc, "default", name), "w") as file:
            for key, value in values.items():
                file.write(f"{key}={value}\n")

    def start(self, instance):
        """The service for INSTANCE: the file system read-only but for /tmp, then the case's
        directory (the rest of the system) read-only again, then each ReadWritePaths= entry,
        those under /etc/tls1 the case's own."""
        views = [("/tmp", True), (self.dir, False)]
        for path, optional in read_write_paths(self.service):
            if path.startswith("/etc/tls1/"):
                path = os.path.join(self.etc, path.removeprefix("/etc/"))
            if os.path.exists(path) or not optional:
                views.append((path, True))
        command, environment = service_command(self.service, instance, self.etc, views)
        return self.machine.run(command, env={k: v for k, v in environment.items()
                                              if k.startswith("TLS1_")})

    def test_a_renewal_over_the_key_is_followed_into_the_system_store_and_another_key_refused(self):
        key = ec_key()
        make_pair(self.dir, "web", -DAY, 300 * DAY, "web.test", NAMES, key=key)
        trusted = os.path.join(self.peers, "web.crt")
        shutil.copy(os.path.join(self.dir, "web.crt"), trusted)
        # The host renews over its key and serves the new certificate.
        make_pair(self.dir, "web", -DAY, 400 * DAY, "web.test", NAMES, key=key)
        self.machine.serve("web")
        changed = os.path.join(self.peers, "changed")
        self.settings("tls1-cert-trust", TLS1_TRUST_STORES='"--system --any-name"',
                      TLS1_TRUST_ON_CHANGE=f"'echo \"$TLS1_CHANGE $TLS1_CERT_FILE\" > {changed}'")
        self.settings("tls1-cert-trust-web", TLS1_TRUST_HOST="web.test",
                      TLS1_TRUST_FILE=trusted)

        refreshed = self.start("web")
        self.assertEqual(refreshed.returncode, 0, refreshed.stdout + refreshed.stderr)
        lines = refreshed.stdout.decode().splitlines()
        self.assertRegex(lines[0], rf"^refreshed '{trusted}': 'web.test:443' presents a new")
        self.assertRegex(lines[1], r"^installed in Debian's store as "
                                   r"'/usr/local/share/ca-certificates/tls1-web-[0-9a-f]{8}\.crt'")
        with open(trusted, "rb") as served, open(os.path.join(self.dir, "web.crt"), "rb") as new:
            self.assertEqual(served.read(), new.read())
        with open(changed) as file:
            self.assertEqual(file.read(), f"refreshed {trusted}\n")
        # A client that reads the system's bundle takes the renewed certificate.
        reached = self.machine.curl()
        self.assertEqual((reached.returncode, reached.stdout), (0, b"served\n"), reached.stderr)

        # Kept: nothing printed, nothing run.
        os.remove(changed)
        kept = self.start("web")
        self.assertEqual((kept.returncode, kept.stdout, kept.stderr), (0, b"", b""))
        self.assertFalse(os.path.exists(changed))

        # Another key: the service fails, and the file is untouched.
        before = os.stat(trusted).st_mtime_ns
        make_pair(self.dir, "web", -DAY, 400 * DAY, "web.test", NAMES)
        self.machine.serve("web")
        other = self.start("web")
        self.assertEqual(other.returncode, 4, other.stderr)
        self.assertRegex(other.stderr.decode(), r"^tls1-cert: the key of web\.test\S* has changed")
        self.assertEqual(os.stat(trusted).st_mtime_ns, before)
        self.assertFalse(os.path.exists(changed))


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
