#!/usr/bin/env python3
"""tls1-cert trust as a peer runs it, against real servers and stores.

Each case makes a machine of its own: new network and UTS namespaces (a mount namespace too for
the system store, whose directories are then the case's own copies) held open by a sleeping
process, nginx serving a pair inside them on 127.0.0.1:443, and the tool, curl and the stores'
tools run there with nsenter. nss_wrapper resolves web.test and other.test to 127.0.0.1. Pairs
are made with python3-cryptography over EC keys, quick to make; the same key issued anew stands
for a renewal that keeps the key.
"""
import datetime
import hashlib
import ipaddress
import json
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from tool_test import DAY, NSS_WRAPPER, SHARED, SOURCE, TOOL, make_pair, read_all, write_key

HOSTS = "127.0.0.1 web.test\n192.0.2.10 web.test\n127.0.0.1 other.test\n"
NAMES = ["DNS:web.test", "IP:127.0.0.1"]


def ec_key():
    from cryptography.hazmat.primitives.asymmetric import ec
    return ec.generate_private_key(ec.SECP256R1())


def file_state(path):
    status = os.stat(path)
    with open(path, "rb") as file:
        return file.read(), status.st_ino, status.st_mtime_ns


class Machine:
    """Namespaces of the case's own, held by a sleeping process; commands enter them."""

    def __init__(self, directory, mount=False):
        self.directory = directory
        self.mount = mount
        self.hosts = os.path.join(directory, "hosts")
        with open(self.hosts, "w") as file:
            file.write(HOSTS)
        # The machine's LAN address as ensure's host discovery sees it: on an interface and in
        # the hosts file under its name.
        setup = ("ip link set lo up && hostname web.test && "
                 "ip link add v0 type veth peer name v1 && ip addr add 192.0.2.10/24 dev v0 && "
                 "ip link set v0 up")
        if mount:
            # The system store's directories as copies of the case's own; its hooks left out.
            copies = os.path.join(directory, "system")
            os.mkdir(copies)
            for source in ("/etc/ssl/certs", "/usr/local/share/ca-certificates",
                           "/etc/ca-certificates/update.d", "/etc/ca-certificates.conf"):
                copy = os.path.join(copies, source.strip("/").replace("/", "_"))
                setup += f" && cp -a {source} {copy} && mount --bind {copy} {source}"
            setup += f" && rm -f {copies}/etc_ca-certificates_update.d/*"
            setup += f" && find {copies}/usr_local_share_ca-certificates -type f -delete"
        namespaces = ["--net", "--uts"] + (["--mount", "--propagation", "private"] if mount else [])
        self.holder = subprocess.Popen(["unshare"] + namespaces + [
            "sh", "-c", setup + " && echo ready && exec sleep 3600"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.holder.stdout.readline()
        if line != b"ready\n":
            self.holder.wait()
            reason = self.holder.stderr.read().decode()
            self.holder.stdout.close()
            self.holder.stderr.close()
            raise unittest.SkipTest("namespaces cannot be made here: " + reason)
        self.nginx_pid = None

    def close(self):
        self.stop_nginx()
        self.holder.kill()
        self.holder.wait()
        self.holder.stdout.close()
        self.holder.stderr.close()

    def run(self, args, env=None, **kwargs):
        # The case's directory as the working one: entering a mount namespace alone would make
        # it "/", shared by every case that runs at the same time.
        enter = ["nsenter", "-t", str(self.holder.pid), "--net", "--uts",
                 "--wd=" + self.directory]
        if self.mount:
            enter.append("--mount")
        environment = dict(os.environ, LD_PRELOAD=NSS_WRAPPER, NSS_WRAPPER_HOSTS=self.hosts,
                           NSS_WRAPPER_HOSTNAME="web.test")
        environment.update(env or {})
        kwargs.setdefault("capture_output", True)
        kwargs.setdefault("timeout", 120)
        return subprocess.run(enter + list(args), cwd=self.directory, env=environment, **kwargs)

    def start(self, args):
        """A process of the machine's, its stdout a pipe; the caller ends it."""
        return subprocess.Popen(["nsenter", "-t", str(self.holder.pid), "--net", "--uts"] +
                                list(args), stdout=subprocess.PIPE)

    def tool(self, *args, **kwargs):
        return self.run([TOOL] + list(args), **kwargs)

    def serve(self, name, by_name=None):
        """nginx serving NAME.crt and NAME.key (under the case's directory), in place of any
        before; by_name maps a server name to another pair, served to a client naming it."""
        self.stop_nginx()
        prefix = os.path.join(self.directory, "nginx")
        os.makedirs(prefix, exist_ok=True)
        config = os.path.join(prefix, "nginx.conf")
        named = "".join(f"""
    server {{
        listen 443 ssl;
        server_name {server};
        ssl_certificate {self.directory}/{pair}.crt;
        ssl_certificate_key {self.directory}/{pair}.key;
    }}""" for server, pair in (by_name or {}).items())
        with open(config, "w") as file:
            file.write(f"""pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{}}
http {{
    access_log off;
    client_body_temp_path {prefix}/body;
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    uwsgi_temp_path {prefix}/uwsgi;
    scgi_temp_path {prefix}/scgi;
    server {{
        listen 443 ssl;
        listen [::]:443 ssl;
        ssl_certificate {self.directory}/{name}.crt;
        ssl_certificate_key {self.directory}/{name}.key;
        location / {{ return 200 "served\\n"; }}
    }}
{named}
    server {{
        listen 127.0.0.1:8080;
        location / {{ return 200 "plain\\n"; }}
    }}
}}
""")
        started = self.run(["nginx", "-e", f"{prefix}/error.log", "-p", prefix, "-c", config])
        if started.returncode != 0:
            raise AssertionError(started.stderr.decode())
        with open(os.path.join(prefix, "nginx.pid")) as file:
            self.nginx_pid = int(file.read())
        waited = self.run([sys.executable, "-c", """
import socket, time
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", 443), 1).close()
        break
    except OSError:
        time.sleep(0.05)
"""])
        assert waited.returncode == 0, waited.stderr

    def stop_nginx(self):
        if self.nginx_pid is None:
            return
        os.kill(self.nginx_pid, signal.SIGTERM)
        # nginx removes its pid file as it ends, its ports closed (its process may stay a
        # zombie of whatever adopted it).
        pid_file = os.path.join(self.directory, "nginx", "nginx.pid")
        for _ in range(400):
            if not os.path.exists(pid_file):
                break
            time.sleep(0.025)
        self.nginx_pid = None

    def curl(self, *args):
        return self.run(["curl", "--silent", "--show-error", "--max-time", "20",
                         "--resolve", "web.test:443:127.0.0.1"] + list(args) +
                        ["https://web.test/"])


def on_terminal(machine, answer, *args):
    """The tool run on a terminal that ANSWER was typed on: its result (stdout captured) and what
    the terminal showed, as a one-item list."""
    controller, terminal = pty.openpty()
    os.write(controller, answer)
    shown = []
    reader = threading.Thread(target=lambda: shown.append(read_all(controller)))
    reader.start()
    try:
        result = machine.tool(*args, stdin=terminal, capture_output=False,
                              stdout=subprocess.PIPE, stderr=terminal)
    finally:
        os.close(terminal)
        reader.join(timeout=30)
        os.close(controller)
    return result, shown


class OnAMachine(unittest.TestCase):
    mount = False

    def setUp(self):
        self._directory = tempfile.TemporaryDirectory(prefix="tls1-trust-")
        self.dir = self._directory.name
        self.machine = Machine(self.dir, mount=self.mount)
        self.addCleanup(self._directory.cleanup)
        self.addCleanup(self.machine.close)

    def path(self, name):
        return os.path.join(self.dir, name)

    def pair(self, name, key=None, names=NAMES, valid_from=-DAY, valid_to=300 * DAY):
        return make_pair(self.dir, name, valid_from, valid_to, "web.test", names, key=key)

    def pin(self, certificate):
        shown = subprocess.run([TOOL, "show", certificate, "--json"], capture_output=True,
                               check=True)
        return json.loads(shown.stdout)["spkiPin"]

    def check(self, result, status, stderr=None):
        self.assertEqual(result.returncode, status,
                         (result.stdout.decode(), result.stderr.decode()))
        if stderr is not None:
            self.assertEqual(result.stderr.decode(), stderr)
        return result.stdout.decode()


class TrustFetch(OnAMachine):
    def test_writes_the_served_certificate_only_when_trusted(self):
        self.pair("web")
        self.machine.serve("web")
        with open(self.path("web.crt"), "rb") as file:
            served = file.read()
        trusted = self.path("trusted.crt")

        # Not on a terminal and no --yes: shown, never written.
        shown = self.check(self.machine.tool("trust", "fetch", "web.test", trusted), 2,
                           f"tls1-cert: '{trusted}' not written: compare the spki pin with the "
                           "server's own (tls1-cert show on it), then give it as --pin, or "
                           "--yes, or run this on a terminal\n")
        self.assertIn(f"spki pin:            {self.pin(self.path('web.crt'))}\n", shown)
        self.assertFalse(os.path.exists(trusted))

        written = self.check(self.machine.run(
            ["sh", "-c", f'umask 077 && exec "$@"', "sh", TOOL, "trust", "fetch", "web.test",
             trusted, "--yes"]), 0, "")
        self.assertEqual(written.splitlines()[0], "'web.test:443' presents:")
        self.assertEqual(written.splitlines()[-1], f"wrote '{trusted}'")
        for label in ("subject:             CN=web.test",
                      "alt names:           DNS:web.test, IP:127.0.0.1",
                      "sha256 fingerprint:  ", "not after:  "):
            self.assertIn("\n" + label, written)
        with open(trusted, "rb") as file:
            self.assertEqual(file.read(), served)
        # Public and read by every peer program, whatever the umask.
        self.assertEqual(os.stat(trusted).st_mode & 0o7777, 0o644)
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith(".tls1")], [])
        self.assertEqual(self.machine.curl("--cacert", trusted).stdout, b"served\n")

        # By address, in brackets with a port or without; a name or address it does not name.
        self.check(self.machine.tool("trust", "fetch", "127.0.0.1", self.path("by-ip.crt"),
                                     "--yes"), 0)
        rows = [
            ("other.test", "it does not name 'other.test' (it names DNS:web.test, IP:127.0.0.1)"),
            ("[::1]:443", "it does not name '::1' (it names DNS:web.test, IP:127.0.0.1)"),
            ("::1", "it does not name '::1' (it names DNS:web.test, IP:127.0.0.1)"),
        ]
        for server, reason in rows:
            with self.subTest(server=server):
                refused = self.path("refused.crt")
                self.check(self.machine.tool("trust", "fetch", server, refused, "--yes"), 1,
                           f"tls1-cert: not trusted: {reason}; '{refused}' not written\n")
                self.assertFalse(os.path.exists(refused))

    def test_refuses_a_certificate_not_valid_now_or_named_by_its_common_name_alone(self):
        rows = [
            (-300 * DAY, -DAY, NAMES, r"it expired on \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"),
            (DAY, 300 * DAY, NAMES,
             r"it is not valid before \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"),
            # Its subject is CN=web.test; TLS clients go by subjectAltName alone.
            (-DAY, 300 * DAY, ["IP:127.0.0.1"],
             r"it does not name 'web.test' \(it names IP:127.0.0.1\)"),
            (-DAY, 300 * DAY, [], r"it does not name 'web.test' \(it names \(none\)\)"),
        ]
        for valid_from, valid_to, names, reason in rows:
            with self.subTest(reason=reason):
                self.pair("web", valid_from=valid_from, valid_to=valid_to, names=names)
                self.machine.serve("web")
                result = self.machine.tool("trust", "fetch", "web.test", "t.crt", "--yes")
                self.check(result, 1)
                self.assertRegex(result.stderr.decode(),
                                 rf"^tls1-cert: not trusted: {reason}; 't.crt' not written\n$")
                self.assertFalse(os.path.exists(self.path("t.crt")))

    def test_names_the_host_to_the_server(self):
        self.pair("web")
        make_pair(self.dir, "other", -DAY, 300 * DAY, "other.test", ["DNS:other.test"])
        self.machine.serve("web", by_name={"other.test": "other"})
        for host, pair in (("other.test", "other"), ("web.test", "web")):
            with self.subTest(host=host):
                self.check(self.machine.tool("trust", "fetch", host, "t.crt", "--yes",
                                             "--replace"), 0)
                with open(self.path("t.crt"), "rb") as kept, \
                        open(self.path(pair + ".crt"), "rb") as served:
                    self.assertEqual(kept.read(), served.read())

    def test_a_standard_output_that_cannot_be_written_writes_no_file(self):
        self.pair("web")
        self.machine.serve("web")
        reader, writer = os.pipe()
        os.close(reader)  # a pipe nobody reads: the write fails, or SIGPIPE would end the tool
        with open("/dev/full", "wb") as full:
            for name, output in (("a full disk", full), ("a closed pipe", writer)):
                with self.subTest(output=name):
                    result = self.machine.tool("trust", "fetch", "web.test", "t.crt", "--yes",
                                               capture_output=False, stdout=output,
                                               stderr=subprocess.PIPE)
                    self.assertEqual((result.returncode, result.stderr.decode()),
                                     (2, "tls1-cert: 't.crt' not written: the certificate's "
                                         "summary cannot be written to standard output\n"))
                    self.assertFalse(os.path.exists(self.path("t.crt")))
        os.close(writer)

    def test_the_file_is_synced_before_its_rename_and_no_temporary_is_left(self):
        self.pair("web")
        self.machine.serve("web")
        trace = self.path("trace")
        # LeakSanitizer's check at exit cannot trace a process strace already traces.
        untraced_leaks = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        self.check(self.machine.run(["strace", "-qq", "-e", "trace=openat,fsync,rename",
                                     "-o", trace, TOOL, "trust", "fetch", "web.test", "t.crt",
                                     "--yes"], env=untraced_leaks), 0)
        with open(trace) as file:
            calls = [" = ".join(part.strip() for part in line.rsplit("=", 1))
                     for line in file.read().splitlines()]
        opened = [line for line in calls if "/.tls1-" in line and "O_CREAT" in line]
        self.assertEqual(len(opened), 1, calls)
        descriptor = opened[0].rsplit("= ", 1)[1]
        synced = calls.index(f"fsync({descriptor}) = 0")
        renamed = next(i for i, line in enumerate(calls) if line.startswith("rename("))
        self.assertLess(synced, renamed)
        self.assertIn('"t.crt") = 0', calls[renamed])

        # The write fails (a file size limit, its signal ignored): the file and the directory
        # are as they were.
        before = file_state(self.path("t.crt"))

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        self.check(self.machine.tool("trust", "fetch", "web.test", "t.crt", "--yes",
                                     preexec_fn=limited), 2)
        self.assertEqual(file_state(self.path("t.crt")), before)
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith(".tls1")], [])

    def test_a_server_that_hangs_up_or_never_answers_is_exit_2(self):
        # One port that accepts and closes at once, one that accepts and never answers.
        server = self.machine.start([sys.executable, "-c", """
import socket, threading
closing = socket.create_server(("", 4443))
silent = socket.create_server(("", 4444))
print("ready", flush=True)
def close_each():
    while True:
        closing.accept()[0].close()
threading.Thread(target=close_each, daemon=True).start()
held = []
while True:
    held.append(silent.accept()[0])
"""])
        self.addCleanup(server.wait)
        self.addCleanup(server.stdout.close)
        self.addCleanup(server.kill)
        self.assertEqual(server.stdout.readline(), b"ready\n")
        # The tool's first write may meet the closed socket: each run says why, none dies of it.
        for run in range(10):
            with self.subTest(run=run):
                result = self.machine.tool("trust", "fetch", "web.test:4443", "t.crt", "--yes")
                self.check(result, 2)
                self.assertRegex(result.stderr.decode(),
                                 r"^tls1-cert: no TLS handshake with 'web.test:4443': [^\n]+\n$")
        # refresh reads its file before it connects.
        self.pair("web")
        shutil.copy(self.path("web.crt"), self.path("t.crt"))
        before = file_state(self.path("t.crt"))
        for args in (["fetch", "web.test:4444", "t.crt", "--yes"],
                     ["refresh", "t.crt", "web.test:4444"]):
            with self.subTest(command=args[0]):
                self.check(self.machine.tool("trust", *args, "--timeout", "1s", timeout=15), 2,
                           "tls1-cert: no TLS handshake with 'web.test:4444' within 1s\n")
                self.assertEqual(file_state(self.path("t.crt")), before)

    def test_asks_on_a_terminal(self):
        self.pair("web")
        self.machine.serve("web")
        for answer, status in ((b"no\n", 1), (b"yes\n", 0)):
            with self.subTest(answer=answer):
                result, shown = on_terminal(self.machine, answer, "trust", "fetch", "web.test",
                                            "t.crt")
                self.assertEqual(result.returncode, status)
                self.assertIn(b'Trust this certificate and write \'t.crt\'? Type "yes" to trust '
                              b"it: ", shown[0])
                self.assertEqual(os.path.exists(self.path("t.crt")), status == 0)
                if status:
                    self.assertIn(b'tls1-cert: not trusted: the answer was not "yes"; \'t.crt\' '
                                  b"not written", shown[0])

    def test_connection_failures_and_bad_servers_leave_the_file(self):
        self.pair("web")
        self.machine.serve("web")
        trusted = self.path("trusted.crt")
        self.check(self.machine.tool("trust", "fetch", "web.test", trusted, "--yes"), 0)
        before = file_state(trusted)
        rows = [
            ("web.test:444", "cannot connect to 'web.test:444': Connection refused"),
            ("nowhere.test", "cannot connect to 'nowhere.test:443': "),
            # nginx's plain HTTP port: a server that does not speak TLS.
            ("web.test:8080", "no TLS handshake with 'web.test:8080': "),
            ("", "bad server '': no host name or address"),
            ("[::1", "bad server '[::1': '[' without ']'"),
            ("[::1]443", "bad server '[::1]443': ':PORT' or nothing may follow ']'"),
            ("[web.test]:443", "bad server '[web.test]:443': brackets hold an IPv6 address"),
            ("[127.0.0.1]:443", "bad server '[127.0.0.1]:443': brackets hold an IPv6 address"),
            # The highest port is one: refused by the server, not by the tool.
            ("web.test:65535", "cannot connect to 'web.test:65535': Connection refused"),
            ("web.test:0", "bad server 'web.test:0': the port must be a number from 1 to 65535"),
            ("web.test:65536",
             "bad server 'web.test:65536': the port must be a number from 1 to 65535"),
            ("web.test:-1", "bad server 'web.test:-1': the port must be a number from 1 to 65535"),
            ("web test", "bad server 'web test': not a host name or an IP address"),
            ("a:b:c", "bad server 'a:b:c': not a host name or an IP address"),
        ]
        for server, message in rows:
            for args in (["fetch", server, trusted, "--yes"], ["refresh", trusted, server]):
                with self.subTest(server=server, command=args[0]):
                    result = self.machine.tool("trust", *args)
                    self.check(result, 2)
                    self.assertTrue(result.stderr.decode().startswith("tls1-cert: " + message),
                                    result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1)
                    self.assertEqual(file_state(trusted), before)


class TrustRefresh(OnAMachine):
    def setUp(self):
        super().setUp()
        self.key = self.pair("web")
        self.machine.serve("web")
        self.trusted = self.path("trusted.crt")
        self.check(self.machine.tool("trust", "fetch", "web.test", self.trusted, "--yes"), 0)

    def refresh(self, *args, status=0, stderr=""):
        return self.check(self.machine.tool("trust", "refresh", self.trusted, "web.test", *args),
                          status, stderr)

    def test_follows_a_renewal_over_the_same_key(self):
        before = file_state(self.trusted)
        self.assertEqual(self.refresh(), f"kept '{self.trusted}': 'web.test:443' presents the "
                                         "same certificate\n")
        self.assertEqual(self.refresh("--quiet", "--on-change", "touch ran"), "")
        self.assertEqual(file_state(self.trusted), before)
        self.assertFalse(os.path.exists(self.path("ran")))

        # Renewed over the same key: the old file no longer verifies; refreshed, it does.
        self.pair("web", key=self.key)
        self.machine.serve("web")
        self.assertNotEqual(self.machine.curl("--cacert", self.trusted).returncode, 0)
        # The tool ignores SIGPIPE for its own writes; the command gets it as the tool was given it.
        hook = ('echo "$TLS1_CERT_FILE $TLS1_CHANGE" > hook.out; echo hook ran; '
                'sed -n "s/^SigIgn:\t//p" /proc/self/status > ignored.out')
        refreshed = self.refresh("--on-change", hook)
        self.assertRegex(refreshed, rf"^refreshed '{self.trusted}': 'web.test:443' presents a "
                                    r"new certificate over the trusted key, valid until "
                                    r"\S+Z\nhook ran\n$")
        with open(self.path("hook.out")) as file:
            self.assertEqual(file.read(), f"{self.trusted} refreshed\n")
        with open(self.path("ignored.out")) as file:
            self.assertFalse(int(file.read(), 16) & 1 << (signal.SIGPIPE - 1))
        with open(self.path("web.crt"), "rb") as served, open(self.trusted, "rb") as kept:
            self.assertEqual(kept.read(), served.read())
        self.assertEqual(os.stat(self.trusted).st_mode & 0o7777, 0o644)
        self.assertEqual(self.machine.curl("--cacert", self.trusted).stdout, b"served\n")

        # The change command fails: the file is refreshed all the same, and the status says so.
        self.pair("web", key=self.key)
        self.machine.serve("web")
        self.refresh("--on-change", "exit 5", status=3,
                     stderr=f"tls1-cert: '{self.trusted}' is refreshed; the change command "
                            "failed with status 5\n")
        self.assertEqual(self.machine.curl("--cacert", self.trusted).stdout, b"served\n")

    def test_the_command_a_key_change_gives_trusts_the_new_key(self):
        self.pair("web")
        self.machine.serve("web")
        new_pin = self.pin(self.path("web.crt"))
        refused = self.machine.tool("trust", "refresh", "127.0.0.1:443", self.trusted)
        self.check(refused, 4)
        given = refused.stderr.decode().split("run tls1-cert ")[1].split(", with PIN")[0]
        self.assertEqual(given, f"trust fetch 127.0.0.1:443 '{self.trusted}' --replace --pin PIN")
        self.check(self.machine.run(["sh", "-c", f'"$0" {given.replace("PIN", new_pin)}', TOOL]),
                   0)
        self.assertEqual(self.pin(self.trusted), new_pin)
        self.assertIn("kept ", self.refresh())

    def test_another_key_or_a_bad_certificate_changes_nothing(self):
        before = file_state(self.trusted)
        old_pin = self.pin(self.trusted)
        self.pair("web")  # a new key, as a plain renewal makes
        self.machine.serve("web")
        new_pin = self.pin(self.path("web.crt"))
        self.refresh("--on-change", "touch ran", status=4,
                     stderr=f"tls1-cert: the key of web.test:443 has changed: trusted "
                            f"{old_pin}, served {new_pin}; if this is expected, run tls1-cert "
                            f"trust fetch web.test:443 '{self.trusted}' --replace --pin PIN, "
                            "with PIN the spki pin tls1-cert show prints on the host, then "
                            "install it again in the stores it was installed in\n")
        self.assertEqual(file_state(self.trusted), before)
        self.assertFalse(os.path.exists(self.path("ran")))

        rows = [
            ({"names": ["DNS:other.test"]},
             "it does not name 'web.test' (it names DNS:other.test)"),
            ({"valid_from": -300 * DAY, "valid_to": -DAY}, "it expired on "),
        ]
        for change, reason in rows:
            with self.subTest(reason=reason):
                self.pair("web", key=self.key, **change)
                self.machine.serve("web")
                result = self.machine.tool("trust", "refresh", self.trusted, "web.test")
                self.check(result, 1)
                self.assertTrue(result.stderr.decode().startswith(
                    "tls1-cert: not refreshed: the certificate 'web.test:443' presents has the "
                    "trusted key, but " + reason), result.stderr)
                self.assertEqual(file_state(self.trusted), before)

        # A trusted file that is not there, holds no certificate, or is no file of the tool's to
        # read: refused at once, never waited on.
        def make_fifo(path):
            os.mkfifo(path)

        def write(content):
            def make(path):
                with open(path, "wb") as file:
                    file.write(content)
            return make

        def link_to(target):
            return lambda path: os.symlink(target, path)

        rows = [
            (None, "trusted certificate file 'bad.crt' does not exist"),
            (write(b"text\n"), "'bad.crt' holds no readable PEM certificate"),
            (make_fifo, "trusted certificate file 'bad.crt' is not a regular file"),
            (link_to("/dev/zero"), "trusted certificate file '/dev/zero' is not a regular file"),
            (link_to("nowhere.crt"), "trusted certificate file 'bad.crt' is a symbolic link "
                                     "that leads to no file: No such file or directory"),
        ]
        for make, message in rows:
            with self.subTest(message=message):
                bad = self.path("bad.crt")
                if os.path.lexists(bad):
                    os.remove(bad)
                if make is not None:
                    make(bad)
                result = self.machine.tool("trust", "refresh", "bad.crt", "web.test", timeout=20)
                self.check(result, 2, f"tls1-cert: {message}\n")

    def test_a_link_is_followed_and_left(self):
        # The trusted file in a directory of its own, a link to it where the peer's programs
        # look; refreshed through the link, with a standard output that cannot be written.
        os.mkdir(self.path("kept"))
        target = self.path("kept/web.crt")
        os.rename(self.trusted, target)
        os.symlink("kept/web.crt", self.trusted)
        self.pair("web", key=self.key)
        self.machine.serve("web")
        with open("/dev/full", "wb") as full:
            result = self.machine.tool("trust", "refresh", self.trusted, "web.test",
                                       capture_output=False, stdout=full, stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (2, f"tls1-cert: '{self.trusted}' is refreshed, but standard output "
                             "cannot be written\n"))
        self.assertEqual(os.readlink(self.trusted), "kept/web.crt")
        with open(self.path("web.crt"), "rb") as served, open(target, "rb") as kept:
            self.assertEqual(kept.read(), served.read())
        self.assertEqual(sorted(os.listdir(self.path("kept"))), ["web.crt"])

class PinnedFetch(OnAMachine):
    """fetch in a script: a pin in place of a blind --yes, and a trusted key never replaced
    without being told."""

    def setUp(self):
        super().setUp()
        self.pair("web")
        self.machine.serve("web")
        self.served_pin = self.pin(self.path("web.crt"))
        self.trusted = self.path("trusted.crt")

    def test_a_pin_trusts_only_its_own_key(self):
        authority(self.path("other.crt"), ec_key(), ["DNS:web.test"])
        other_pin = self.pin(self.path("other.crt"))
        rows = [
            ("sha256//abc", 2, "tls1-cert: bad --pin 'sha256//abc': give the spki pin tls1-cert "
                               "show prints on the server, sha256// and 44 Base64 characters\n"),
            (other_pin, 4, "tls1-cert: not trusted: 'web.test:443' presents another key than the "
                           f"pin given: pinned {other_pin}, served {self.served_pin}; "
                           f"'{self.trusted}' not written\n"),
            (self.served_pin, 0, ""),
        ]
        for pin, status, stderr in rows:
            with self.subTest(pin=pin):
                written = self.check(self.machine.tool("trust", "fetch", "web.test",
                                                       self.trusted, "--pin", pin), status, stderr)
                self.assertEqual(os.path.exists(self.trusted), status == 0)
        self.assertEqual(written.splitlines()[-1], f"wrote '{self.trusted}'")
        self.assertEqual(self.pin(self.trusted), self.served_pin)

    def test_a_file_that_trusts_another_key_is_replaced_only_when_told(self):
        authority(self.trusted, ec_key(), ["DNS:web.test"])
        trusted_pin = self.pin(self.trusted)
        before = file_state(self.trusted)
        refusal = (f"tls1-cert: not replaced: '{self.trusted}' trusts another key: trusted "
                   f"{trusted_pin}, served {self.served_pin}; '{self.trusted}' not written; "
                   "give --replace to trust the served key in its place (then install it "
                   "again in the stores it was installed in)\n")
        for told in (["--yes"], ["--pin", self.served_pin]):
            with self.subTest(told=told):
                self.check(self.machine.tool("trust", "fetch", "web.test", self.trusted, *told),
                           4, refusal)
                self.assertEqual(file_state(self.trusted), before)
        # On a terminal the user is asked, whatever else is given.
        for answer, status in ((b"no\n", 1), (b"yes\n", 0)):
            with self.subTest(answer=answer):
                result, shown = on_terminal(self.machine, answer, "trust", "fetch", "web.test",
                                            self.trusted, "--yes")
                self.assertEqual(result.returncode, status)
                self.assertIn(f"'{self.trusted}' trusts another key: trusted {trusted_pin}, "
                              f"served {self.served_pin}. Replace it with the served one? Type "
                              '"yes" to replace it: ', shown[0].decode())
                self.assertEqual(self.pin(self.trusted),
                                 self.served_pin if status == 0 else trusted_pin)
        # Told: replaced, saying what it trusted and that the stores hold the old one.
        authority(self.trusted, ec_key(), ["DNS:web.test"])
        trusted_pin = self.pin(self.trusted)
        replaced = self.check(self.machine.tool("trust", "fetch", "web.test", self.trusted,
                                                "--pin", self.served_pin, "--replace"), 0, "")
        self.assertEqual(replaced.splitlines()[-1],
                         f"replaced '{self.trusted}', which trusted {trusted_pin}: install it "
                         "again in the stores it was installed in")
        # Over a file of the same key (or none of a certificate): written as any fetch.
        for content in (None, b"notes\n"):
            if content is not None:
                with open(self.trusted, "wb") as file:
                    file.write(content)
            written = self.check(self.machine.tool("trust", "fetch", "web.test", self.trusted,
                                                   "--yes"), 0, "")
            self.assertEqual(written.splitlines()[-1], f"wrote '{self.trusted}'")

    def test_fetch_and_refresh_take_host_then_file_and_the_older_order_where_plain(self):
        self.check(self.machine.tool("trust", "fetch", "web.test", self.trusted, "--yes"), 0)
        shutil.copy(self.trusted, self.path("peer"))
        kept = "kept '{}': 'web.test:443' presents the same certificate\n"
        rows = [
            (["refresh", "web.test", self.trusted], 0, kept.format(self.trusted)),
            (["refresh", self.trusted, "web.test"], 0, kept.format(self.trusted)),
            # Plainly a file: it ends in .crt, or it exists.
            (["refresh", "trusted.crt", "127.0.0.1"], 0,
             "kept 'trusted.crt': '127.0.0.1:443' presents the same certificate\n"),
            (["refresh", "peer", "web.test"], 0, kept.format("peer")),
            (["fetch", "trusted.crt", "web.test", "--yes"], 0, None),
            (["refresh", "trusted.crt", "other.pem"], 2, ""),
        ]
        for args, status, stdout in rows:
            with self.subTest(args=args):
                result = self.machine.tool("trust", *args)
                shown = self.check(result, status)
                if stdout is not None:
                    self.assertEqual(shown, stdout)
        self.assertEqual(result.stderr.decode(),
                         "tls1-cert: cannot tell the server from the file: 'trusted.crt' and "
                         "'other.pem' both name files; give HOST[:PORT], then FILE\n")
        # Nothing was written under a host's name.
        self.assertEqual([name for name in os.listdir(self.dir) if name.endswith(".test")], [])


# A Java client of the keystore: HTTPS to web.test (resolved by the hosts file Java reads), with
# the host name checked as browsers check it.
JAVA_CLIENT = """
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;

public class Client {
    public static void main(String[] arguments) throws Exception {
        HttpResponse<String> response = HttpClient.newHttpClient().send(
            HttpRequest.newBuilder(URI.create(arguments[0])).build(),
            HttpResponse.BodyHandlers.ofString());
        System.out.print(response.body());
    }
}
"""


def entry_tag(path):
    """The tag of a trusted file's path in its entries' default name: its directory through its
    links, then its base name."""
    directory, base = os.path.split(path)
    return hashlib.sha256(os.path.join(os.path.realpath(directory), base).encode()).hexdigest()[:8]


def fingerprint(pem):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes
    return x509.load_pem_x509_certificate(pem).fingerprint(hashes.SHA256()).hex()


def readme_java_options(keystore):
    """The options the README's table of stores gives a Java program for the keystore."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as file:
        row = next(line for line in file if line.startswith("| a Java keystore |"))
    options = re.search(r"`(-Djavax\.net\.ssl\.trustStore=KEYSTORE[^`]*)`", row).group(1)
    return options.replace("KEYSTORE", keystore).split()


class TrustStores(OnAMachine):
    """install and remove into stores of the case's own; the system store in a mount namespace,
    so the machine's own is never touched."""
    mount = True

    def setUp(self):
        super().setUp()
        self.key = self.pair("web")
        self.machine.serve("web")
        self.check(self.machine.tool("trust", "fetch", "web.test", "web.crt", "--yes"), 0)
        self.web = "tls1-web-" + entry_tag(self.path("web.crt"))

    def test_system_store_then_curl_without_cacert(self):
        bundle = "/etc/ssl/certs/ca-certificates.crt"
        with open(bundle, "rb") as file:
            machines = hashlib.sha256(file.read()).hexdigest()
        self.assertNotEqual(self.machine.curl().returncode, 0)
        installed = self.check(self.machine.tool("trust", "install", "web.crt", "--system"), 0,
                               "")
        self.assertRegex(installed, r"^installed in Debian's store as "
                                    rf"'/usr/local/share/ca-certificates/{self.web}.crt' "
                                    r"\(update-ca-certificates: 1 added, 0 removed; done.\)\n$")
        self.assertEqual(self.machine.curl().stdout, b"served\n")
        # Installed again (after a refresh): replaced, not added twice.
        self.check(self.machine.tool("trust", "install", "web.crt", "--system"), 0)
        listed = self.machine.run(["ls", "/usr/local/share/ca-certificates"])
        self.assertEqual(listed.stdout, f"{self.web}.crt\n".encode())

        removed = self.check(self.machine.tool("trust", "remove", "web.crt", "--system"), 0, "")
        # It counts only the store's listed certificates; the local one's link goes unsaid.
        self.assertRegex(removed, rf"^removed '/usr/local/share/ca-certificates/{self.web}.crt' "
                                  r"from Debian's store \(update-ca-certificates: 0 added, 0 "
                                  r"removed; done.\)\n$")
        self.assertNotEqual(self.machine.curl().returncode, 0)
        link = f"/etc/ssl/certs/{self.web}.pem"
        self.assertEqual(self.machine.run(["test", "-e", link]).returncode,
                         1)
        self.assertEqual(self.check(self.machine.tool("trust", "remove", "web.crt", "--system"), 0),
                         "not in Debian's store (no '/usr/local/share/ca-certificates/"
                         f"{self.web}.crt'): nothing removed\n")
        # The machine's own store, outside the namespace, is as it was.
        with open(bundle, "rb") as file:
            self.assertEqual(hashlib.sha256(file.read()).hexdigest(), machines)
        self.assertNotIn(f"{self.web}.crt", os.listdir("/usr/local/share/ca-certificates"))

    def test_nss_database_then_nss_accepts(self):
        database = self.path("nssdb")
        os.mkdir(database)
        nss = ["-d", "sql:" + database]
        installed = self.check(self.machine.tool("trust", "install", "web.crt", "--nss", database),
                               0, "")
        self.assertEqual(installed, f"installed in the NSS database '{database}' (a new "
                                    f"database, with no password) as '{self.web}', trusted as a "
                                    "TLS server's own certificate, not as an issuer (P,,)\n")
        self.check(self.machine.run(["certutil", "-V", *nss, "-n", self.web, "-u", "V"]), 0)
        for verifier in ([], ["-pp"]):  # NSS's classic verifier and mozilla::pkix
            self.check(self.machine.run(["vfychain", *verifier, *nss, "-u", "1", "-a",
                                         self.path("web.crt")]), 0)
        # NSS keeps a certificate under one name: another file of it is told so, not "installed".
        shutil.copy(self.path("web.crt"), self.path("same.crt"))
        self.assertEqual(self.check(self.machine.tool("trust", "install", "same.crt", "--nss",
                                                      database), 0, ""),
                         f"in the NSS database '{database}' already, under another entry's name "
                         f"than 'tls1-same-{entry_tag(self.path('same.crt'))}' (NSS keeps one "
                         "name for a certificate), trusted as a TLS server's own certificate, "
                         "not as an issuer (P,,)\n")
        # After a renewal over the same key: refreshed, installed again, the new one replaces it.
        self.pair("web", key=self.key)
        self.machine.serve("web")
        self.check(self.machine.tool("trust", "refresh", "web.crt", "web.test"), 0)
        self.check(self.machine.tool("trust", "install", "web.crt", "--nss", database), 0)
        listed = self.machine.run(["certutil", "-L", *nss, "-n", self.web, "-a"])
        with open(self.path("web.crt"), "rb") as file:
            self.assertEqual(listed.stdout.replace(b"\r\n", b"\n"), file.read())

        self.assertEqual(self.check(self.machine.tool("trust", "remove", "web.crt", "--nss",
                                                      database), 0),
                         f"removed '{self.web}' from the NSS database '{database}'\n")
        self.check(self.machine.run(["vfychain", *nss, "-u", "1", "-a", self.path("web.crt")]), 1)
        self.assertEqual(self.check(self.machine.tool("trust", "remove", "web.crt", "--nss",
                                                      database), 0),
                         f"not in the NSS database '{database}' (no '{self.web}'): nothing "
                         "removed\n")

    @unittest.skipIf(shutil.which("keytool") is None or shutil.which("java") is None,
                     "no Java runtime with keytool here (Debian's openjdk-17-jre-headless)")
    def test_java_keystore_then_a_java_client_accepts(self):
        keystore = self.path("trust.p12")
        client = self.path("Client.java")
        with open(client, "w") as file:
            file.write(JAVA_CLIENT)
        java_hosts = self.path("java.hosts")
        with open(java_hosts, "w") as file:
            file.write("127.0.0.1 web.test\n")

        def fetch_with_java():
            return self.machine.run(["java", f"-Djdk.net.hosts.file={java_hosts}",
                                     *readme_java_options(keystore), client,
                                     "https://web.test/"])

        self.assertEqual(self.check(self.machine.tool("trust", "install", "web.crt", "--java",
                                                      keystore), 0, ""),
                         f"installed in the Java keystore '{keystore}' (a new keystore) as "
                         f"'{self.web}'\n")
        self.assertEqual(self.check(fetch_with_java(), 0), "served\n")
        self.check(self.machine.tool("trust", "install", "web.crt", "--java", keystore), 0)
        # The password is the store's own: another is refused with keytool's words.
        with open(self.path("password"), "w") as file:
            file.write("not-this-one\n")
        refused = self.machine.tool("trust", "remove", "web.crt", "--java", keystore,
                                    "--java-password-file", self.path("password"))
        self.check(refused, 1)
        self.assertIn("keystore password was incorrect", refused.stderr.decode())
        # Its first line, as a Windows editor ends it.
        with open(self.path("password"), "wb") as file:
            file.write(b"changeit\r\nnot-this-one\r\n")
        self.assertEqual(self.check(self.machine.tool("trust", "remove", "web.crt", "--java",
                                                      keystore, "--java-password-file",
                                                      self.path("password")), 0),
                         f"removed '{self.web}' from the Java keystore '{keystore}'\n")
        self.assertNotEqual(fetch_with_java().returncode, 0)

    def test_a_missing_tool_names_its_package_and_the_other_stores_are_done(self):
        database = self.path("nssdb")
        os.mkdir(database)
        empty = self.path("bin")
        os.mkdir(empty)
        result = self.machine.run(["env", f"PATH={empty}", TOOL, "trust", "install", "web.crt",
                                   "--nss", database, "--java", self.path("trust.p12")])
        self.check(result, 1, "tls1-cert: certutil is not installed: install Debian's package "
                              "libnss3-tools\ntls1-cert: keytool is not installed: install a "
                              "Java runtime (Debian's package openjdk-17-jre-headless)\n")
        self.assertEqual(os.listdir(database), [])

        rows = [
            (["web.crt"], "tls1-cert: no store given: --system, --nss DIR or --java KEYSTORE\n"),
            (["web.crt", "--nss", "web.crt"],
             "tls1-cert: NSS database directory 'web.crt' is not a directory\n"),
            (["web.crt", "--system", "--name", "../x"],
             "tls1-cert: the stores' entry name '../x' may hold only letters, digits, '.', '_' "
             "and '-', and begin with neither '.' nor '-'\n"),
            # The stores' tools would take it for an option.
            (["web.crt", "--system", "--name=-x"],
             "tls1-cert: the stores' entry name '-x' may hold only letters, digits, '.', '_' "
             "and '-', and begin with neither '.' nor '-'\n"),
            (["none.crt", "--system"],
             "tls1-cert: trusted certificate file 'none.crt' does not exist\n"),
        ]
        for args, message in rows:
            with self.subTest(args=args):
                self.check(self.machine.tool("trust", "install", *args), 2, message)

    def test_default_entry_names(self):
        os.mkdir(self.path("sub"))
        web = "web-" + entry_tag(self.path("web.crt"))
        rows = [
            ("web.example.crt", "web.example-"),  # the last extension only is dropped
            ("./-web.crt", "web-"),  # no option to the stores' tools
            (".web.pem", "web-"),
            ("web file", "web_file-"),
            ("sub/../web.crt", None),  # the same file, the same entry
        ]
        for name, stem in rows:
            with self.subTest(name=name):
                if stem is not None:
                    shutil.copy(self.path("web.crt"), self.path(name))
                expected = web if stem is None else stem + entry_tag(self.path(name))
                self.assertEqual(self.check(self.machine.tool("trust", "remove", name,
                                                              "--system"), 0),
                                 "not in Debian's store (no '/usr/local/share/ca-certificates/"
                                 f"tls1-{expected}.crt'): nothing removed\n")

    def listing(self, store, where):
        """The tool's entries in the store, each name with its certificate's fingerprint."""
        if store == "--system":
            listed = self.machine.run([sys.executable, "-c", """
import json, os
d = "/usr/local/share/ca-certificates"
print(json.dumps({n[:-4]: open(os.path.join(d, n)).read() for n in os.listdir(d)}))
"""], check=True)
            return {name: fingerprint(pem.encode())
                    for name, pem in json.loads(listed.stdout).items()}
        if store == "--nss":
            listed = self.machine.run(["certutil", "-L", "-d", "sql:" + where], check=True)
            names = [line.split()[0] for line in listed.stdout.decode().splitlines()
                     if line.startswith("tls1-")]
            return {name: fingerprint(self.machine.run(["certutil", "-L", "-d", "sql:" + where,
                                                        "-n", name, "-a"], check=True).stdout)
                    for name in names}
        if not os.path.exists(where):
            return {}
        listed = self.machine.run(["keytool", "-list", "-rfc", "-keystore", where, "-storepass",
                                   "changeit"], check=True).stdout.decode()
        entries = {}
        for block in listed.split("Alias name: ")[1:]:
            name, _, rest = block.partition("\n")
            pem = rest[rest.index("-----BEGIN"):rest.index("-----END CERTIFICATE-----") + 25]
            entries[name] = fingerprint(pem.encode())
        return entries

    def place(self, store, where, entry, certificate):
        """The certificate put in the store as ENTRY by the store's own tool, not by install."""
        if store == "--system":
            shutil.copy(certificate, self.path("placed.crt"))
            self.machine.run(["cp", self.path("placed.crt"),
                              f"/usr/local/share/ca-certificates/{entry}.crt"], check=True)
        elif store == "--nss":
            self.machine.run(["certutil", "-A", "-d", "sql:" + where, "-n", entry, "-t", "P,,",
                              "-i", certificate], check=True)
        else:
            self.machine.run(["keytool", "-importcert", "-noprompt", "-keystore", where,
                              "-storepass", "changeit", "-alias", entry, "-file", certificate],
                             check=True)

    def test_each_file_has_an_entry_of_its_own(self):
        os.mkdir(self.path("peers1"))
        os.mkdir(self.path("peers2"))
        # Another host's; a stranger's put in its way; its own file's renewed over the same key,
        # and fetched anew with another key.
        for name in ("other", "stranger"):
            make_pair(self.dir, name, -DAY, 300 * DAY, name + ".test", [f"DNS:{name}.test"])
        shutil.copy(self.path("other.crt"), self.path("peers2/web.crt"))
        self.pair("renewed", key=self.key)
        self.pair("rekeyed")
        fingerprints = {}
        for name in ("web", "other", "stranger", "renewed", "rekeyed"):
            with open(self.path(name + ".crt"), "rb") as file:
                fingerprints[name] = fingerprint(file.read())
        first = "tls1-web-" + entry_tag(self.path("peers1/web.crt"))
        second = "tls1-web-" + entry_tag(self.path("peers2/web.crt"))

        # The subject's rule is the tool's own, not a store's: one store tries it.
        stores = [("--system", "", ["renewed"]),
                  ("--nss", self.path("nssdb"), ["renewed", "rekeyed"])]
        if shutil.which("keytool") is not None:
            stores.append(("--java", self.path("trust.p12"), ["renewed"]))
        os.mkdir(self.path("nssdb"))
        for store, where, copies in stores:
            with self.subTest(store=store):
                at = [store] + ([where] if where else [])

                def run(command, file, *args):
                    self.check(self.machine.tool("trust", command, file, *at, *args), 0, "")

                def held(name):
                    """The entries: peers1's holding NAME's certificate (none for None), and
                    peers2's its own."""
                    entries = {second: fingerprints["other"]}
                    if name:
                        entries[first] = fingerprints[name]
                    self.assertEqual(self.listing(store, where), entries)

                shutil.copy(self.path("web.crt"), self.path("peers1/web.crt"))
                run("install", "peers1/web.crt")
                run("install", "peers2/web.crt")
                held("web")
                for name in copies:
                    shutil.copy(self.path(name + ".crt"), self.path("peers1/web.crt"))
                    run("install", "peers1/web.crt")
                    held(name)
                run("remove", "peers1/web.crt")
                held(None)

                # An entry of its name that is not its own: left, unless --name names it.
                self.place(store, where, first, self.path("stranger.crt"))
                for command, verb in (("install", "replace"), ("remove", "remove")):
                    refused = self.machine.tool("trust", command, "peers1/web.crt", *at)
                    self.check(refused, 2)
                    self.assertRegex(refused.stderr.decode(),
                                     rf"its entry '{first}' holds another certificate "
                                     r"\(CN=stranger.test, sha256//[^)]+\), of neither the "
                                     r"subject nor the key of 'peers1/web.crt'; give --name "
                                     rf"{first[len('tls1-'):]} to {verb} it\n$")
                held("stranger")
                run("install", "peers1/web.crt", "--name", first[len("tls1-"):])
                held(copies[-1])

def issue(directory, name, issuer_file, issuer_key, dns_name):
    """Writes NAME.crt, a server certificate for DNS_NAME over a new EC key signed by the issuer
    (followed by the issuer, as a server sends its chain), and NAME.key."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.x509.oid import NameOID

    with open(issuer_file, "rb") as file:
        issuer_pem = file.read()
    issuer = x509.load_pem_x509_certificate(issuer_pem)
    key = ec_key()
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder()
                   .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, dns_name)]))
                   .issuer_name(issuer.subject).public_key(key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(now - DAY).not_valid_after(now + 30 * DAY)
                   .add_extension(x509.SubjectAlternativeName([x509.DNSName(dns_name)]), False)
                   .sign(issuer_key, hashes.SHA256()))
    with open(os.path.join(directory, name + ".crt"), "wb") as file:
        file.write(certificate.public_bytes(serialization.Encoding.PEM) + issuer_pem)
    write_key(os.path.join(directory, name + ".key"), key)


def authority(path, key, names, permitted=None):
    """Writes a self-signed CA certificate (CA:TRUE, as the library makes it) for web.test with
    the subjectAltName NAMES and, when PERMITTED is given, critical name constraints permitting
    those entries ("DNS:..." or "IP:address/prefix")."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.x509.oid import NameOID

    def general(entry):
        kind, _, value = entry.partition(":")
        if kind == "DNS":
            return x509.DNSName(value)
        if "/" in value:
            return x509.IPAddress(ipaddress.ip_network(value))
        return x509.IPAddress(ipaddress.ip_address(value))

    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "web.test")])
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - DAY).not_valid_after(now + 300 * DAY)
               .add_extension(x509.SubjectAlternativeName([general(n) for n in names]), False)
               .add_extension(x509.BasicConstraints(ca=True, path_length=None), False))
    if permitted is not None:
        builder = builder.add_extension(
            x509.NameConstraints([general(n) for n in permitted], None), True)
    with open(path, "wb") as file:
        file.write(builder.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.PEM))


def name_constraints(path):
    """The critical flag and the permitted subtrees of the certificate's nameConstraints, as
    "DNS:..." and "IP:address/prefix" texts; None without the extension."""
    from cryptography import x509
    with open(path, "rb") as file:
        certificate = x509.load_pem_x509_certificate(file.read())
    try:
        extension = certificate.extensions.get_extension_for_class(x509.NameConstraints)
    except x509.ExtensionNotFound:
        return None
    texts = set()
    for name in extension.value.permitted_subtrees or []:
        texts.add(("DNS:" if isinstance(name, x509.DNSName) else "IP:") + str(name.value))
    return extension.critical, texts, extension.value.excluded_subtrees


class OwnNamesOnly(OnAMachine):
    """The machine's pair as ensure makes it (over the shared RSA-4096 key, renewed rather than
    generated), and what the stores make of a certificate its key signs for bank.example."""
    mount = True

    def setUp(self):
        super().setUp()
        from cryptography.hazmat.primitives import serialization
        with open(os.path.join(SHARED, "host.key"), "rb") as file:
            self.host_key = serialization.load_pem_private_key(file.read(), None)
        os.mkdir(self.path("tls"))

    def ensure(self, *args):
        result = self.machine.tool("ensure", "web", self.path("tls"), "--keep-key", "--json",
                                   *args)
        self.check(result, 0, "")
        return json.loads(result.stdout)

    def fetch(self, name, *args):
        return self.machine.run(["curl", "--silent", "--show-error", "--max-time", "20",
                                 "--resolve", f"{name}:443:127.0.0.1", *args,
                                 f"https://{name}/"])

    def test_ensure_adds_the_constraints_at_a_due_renewal_and_peers_take_no_other_name(self):
        # A pair of an older tool: a CA without constraints, naming this machine, not yet due.
        authority(self.path("tls/web.crt"), self.host_key,
                  ["DNS:web.test", "IP:127.0.0.1", "IP:192.0.2.10"])
        write_key(self.path("tls/web.key"), self.host_key)
        with open(self.path("tls/web.crt"), "rb") as file:
            older = file.read()
        self.assertEqual(self.ensure()["action"], "kept")
        with open(self.path("tls/web.crt"), "rb") as file:
            self.assertEqual(file.read(), older)
        # Due (for a name it lacks): renewed over the key, with the constraints.
        renewed = self.ensure("--also", "::1,*.api.test")
        self.assertEqual((renewed["action"], renewed["keyKept"]), ("renewed", True))
        self.assertEqual(name_constraints(self.path("tls/web.crt")),
                         (True, {"DNS:web.test", "IP:127.0.0.1/32", "IP:192.0.2.10/32",
                                 "IP:::1/128", "DNS:api.test"}, None))
        openssl_verify = ["openssl", "verify", "-verify_hostname"]
        self.check(self.machine.run(openssl_verify + [
            "web.test", "-CAfile", self.path("tls/web.crt"), self.path("tls/web.crt")]), 0)

        issue(self.dir, "bank", self.path("tls/web.crt"), self.host_key, "bank.example")
        self.check(self.machine.tool("trust", "install", self.path("tls/web.crt"), "--system"), 0,
                   "")
        self.machine.serve("tls/web")
        self.assertEqual(self.fetch("web.test").stdout, b"served\n")
        self.machine.serve("bank")
        refused = self.fetch("bank.example")
        self.assertEqual(refused.returncode, 60, refused.stderr)
        bank = self.path("bank.crt")
        verified = self.machine.run(openssl_verify + ["bank.example", "-untrusted", bank, bank])
        self.assertIn(b"permitted subtree violation", verified.stdout + verified.stderr)

        # NSS takes it as a server's own certificate, never as an issuer.
        database = self.path("nssdb")
        os.mkdir(database)
        self.check(self.machine.tool("trust", "install", self.path("tls/web.crt"), "--nss",
                                     database), 0, "")
        for verifier in ([], ["-pp"]):  # NSS's classic verifier and its PKIX library
            vfychain = ["vfychain", *verifier, "-d", "sql:" + database, "-u", "1", "-a"]
            self.check(self.machine.run(vfychain + [self.path("tls/web.crt")]), 0)
            self.check(self.machine.run(vfychain + [bank]), 1)

    def test_stores_that_would_make_it_an_authority_over_other_names_refuse_it(self):
        key = ec_key()
        rows = [
            # As the library (or an older tool) makes it.
            ("library.crt", None, "any DNS name, any address"),
            ("dns-only.crt", ["DNS:web.test"], "any address"),
            ("wider.crt", ["DNS:test", "IP:127.0.0.0/8"],
             "DNS names under test, addresses beyond its own"),
        ]
        for name, permitted, beyond in rows:
            with self.subTest(name=name):
                authority(self.path(name), key, ["DNS:web.test", "IP:127.0.0.1"], permitted)
                self.check(self.machine.tool("trust", "install", self.path(name), "--system"), 2,
                           f"tls1-cert: not installed in Debian's store: '{self.path(name)}' is a CA "
                           f"certificate whose key may vouch for {beyond}: installed there, it "
                           "would let every program that reads /etc/ssl/certs accept a "
                           "certificate its key signed for such a name (bank.example as well "
                           "as the names it holds); give --any-name to install it all the "
                           "same, or have its host renew it with tls1-cert ensure or generate, "
                           "whose certificates vouch only for their own names\n")
        listed = self.machine.run(["ls", "/usr/local/share/ca-certificates"])
        self.assertEqual(listed.stdout, b"")
        # Java applies no constraints of its keystore's certificates: constrained or not.
        keystore = self.path("trust.p12")
        authority(self.path("own.crt"), key, ["DNS:web.test", "IP:127.0.0.1"],
                  ["DNS:web.test", "IP:127.0.0.1/32"])
        self.check(self.machine.tool("trust", "install", self.path("own.crt"), "--java",
                                     keystore), 2,
                   f"tls1-cert: not installed in the Java keystore '{keystore}': "
                   f"'{self.path('own.crt')}' is a CA certificate, and Java takes no name constraints from a keystore's "
                   "certificates: its key may vouch for any name: installed there, it would let "
                   "every Java program that trusts the keystore accept a certificate its key "
                   "signed for such a name (bank.example as well as the names it holds); give "
                   "--any-name to install it all the same\n")
        self.assertFalse(os.path.exists(keystore))

        # What --any-name grants: the certificate its key signs for bank.example is taken.
        self.check(self.machine.tool("trust", "install", self.path("library.crt"), "--system",
                                     "--any-name"), 0, "")
        issue(self.dir, "bank", self.path("library.crt"), key, "bank.example")
        self.machine.serve("bank")
        self.assertEqual(self.fetch("bank.example").stdout, b"served\n")
        # NSS needs no refusal: it trusts the certificate itself, never what its key signs.
        database = self.path("nssdb")
        os.mkdir(database)
        self.check(self.machine.tool("trust", "install", self.path("library.crt"), "--nss",
                                     database), 0, "")
        for verifier in ([], ["-pp"]):
            vfychain = ["vfychain", *verifier, "-d", "sql:" + database, "-u", "1", "-a"]
            self.check(self.machine.run(vfychain + [self.path("library.crt")]), 0)
            self.check(self.machine.run(vfychain + [self.path("bank.crt")]), 1)


class KeepKey(OnAMachine):
    """ensure --keep-key on the machine (named web.test, LAN address 192.0.2.10), its pair served
    by nginx, and the peer's side following it."""

    def ensure(self, *args, status=0, stderr=""):
        return self.check(self.machine.tool("ensure", "web", "tls", *args), status, stderr)

    def key_state(self):
        return file_state(self.path("tls/web.key"))

    def reload(self):
        self.machine.serve("tls/web")

    def test_renewals_over_the_kept_key_keep_the_pin_and_peers_follow(self):
        os.mkdir(self.path("tls"))
        self.ensure()
        key = self.key_state()
        pin = self.pin(self.path("tls/web.crt"))
        self.reload()
        trusted = self.path("trusted.crt")
        self.check(self.machine.tool("trust", "fetch", "web.test", trusted, "--yes"), 0)

        # Expiry forced by the window: a new certificate, the same key file and pin.
        renewed = json.loads(self.ensure("--keep-key", "--renew-before", "400d", "--json"))
        self.assertEqual((renewed["action"], renewed["keyKept"]), ("renewed", True))
        self.assertEqual(renewed["spkiPin"], pin)
        self.assertGreater(renewed["remainingDays"], 364)
        self.assertEqual(self.key_state(), key)
        self.reload()
        pinned = self.machine.curl("--cacert", self.path("tls/web.crt"), "--pinnedpubkey", pin)
        self.assertEqual(pinned.stdout, b"served\n", pinned.stderr)
        # The peer's old file is a trust anchor as a whole: refused until refreshed.
        self.assertNotEqual(self.machine.curl("--cacert", trusted).returncode, 0)
        self.assertIn("refreshed ", self.check(
            self.machine.tool("trust", "refresh", trusted, "web.test"), 0))
        self.assertEqual(self.machine.curl("--cacert", trusted).stdout, b"served\n")

        # A new address on the machine: renewed over the key, saying why.
        with open(self.machine.hosts, "a") as file:
            file.write("192.0.2.11 web.test\n")
        self.check(self.machine.run(["ip", "addr", "add", "192.0.2.11/24", "dev", "v0"]), 0)
        self.assertEqual(self.ensure("--keep-key"),
                         "renewed 'tls/web.crt' and 'tls/web.key': its subjectAltName entries "
                         "differ from this host's; missing IP:192.0.2.11 (key kept)\n")
        self.assertEqual(self.key_state(), key)
        self.assertEqual(self.pin(self.path("tls/web.crt")), pin)
        self.assertIn("IP:192.0.2.11", json.loads(subprocess.run(
            [TOOL, "show", self.path("tls/web.crt"), "--json"], capture_output=True,
            check=True).stdout)["subjectAltNames"])
        # Nothing to renew: kept, and the key kept too.
        kept = json.loads(self.ensure("--keep-key", "--json"))
        self.assertEqual((kept["action"], kept["keyKept"]), ("kept", True))

        # A plain renewal makes a new key: the peer's refresh refuses it and keeps its file.
        before = file_state(trusted)
        self.ensure("--renew-before", "400d")
        self.assertNotEqual(self.key_state()[0], key[0])
        self.reload()
        refused = self.machine.tool("trust", "refresh", trusted, "web.test")
        self.check(refused, 4)
        self.assertIn(f"the key of web.test:443 has changed: trusted {pin}, served "
                      f"{self.pin(self.path('tls/web.crt'))}", refused.stderr.decode())
        self.assertEqual(file_state(trusted), before)

    def test_a_key_that_cannot_be_kept_is_replaced_with_the_reason(self):
        from cryptography.hazmat.primitives.asymmetric import rsa
        os.mkdir(self.path("tls"))
        rows = [
            (rsa.generate_private_key(65537, 2048), None,
             "the key is RSA-2048, weaker than this host's profile"),
            # An RSA-4096 key beside a certificate of another key.
            (rsa.generate_private_key(65537, 4096), ec_key(),
             "the key does not belong to the certificate"),
        ]
        for key, certified, reason in rows:
            with self.subTest(reason=reason):
                make_pair(self.path("tls"), "web", -DAY, 300 * DAY, "web.test",
                          ["DNS:web.test", "IP:127.0.0.1", "IP:192.0.2.10"], key=certified or key)
                if certified is not None:
                    write_key(self.path("tls/web.key"), key)
                before = self.key_state()
                # Renewed for its expiry; the key is not kept.
                result = self.machine.tool("ensure", "web", "tls", "--keep-key", "--json",
                                           "--renew-before", "400d")
                self.check(result, 0, f"tls1-cert: renewed with a new key: {reason}\n")
                renewed = json.loads(result.stdout)
                self.assertEqual((renewed["action"], renewed["keyKept"], renewed["newKeyReason"]),
                                 ("renewed", False, reason))
                self.assertEqual((renewed["keyType"], renewed["keyBits"]), ("RSA", 4096))
                self.assertNotEqual(self.key_state()[0], before[0])


if __name__ == "__main__":
    unittest.main(argv=sys.argv)
