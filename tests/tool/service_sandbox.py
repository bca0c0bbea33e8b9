#!/usr/bin/env python3
"""Runs a command under the restrictions that tls1-cert-ensure@.service puts on its own, where
they can be applied without systemd: the capability bounding set and no new privileges (by
setpriv), the system call filter and the allowed socket families (a seccomp filter, here), and
the umask. A system call outside the filter ends the process with SIGSYS, where the service
answers EPERM: so a test sees every call the unit would refuse.

As a module, command(settings, words) gives the command line for a unit's settings. As a
program (what that line runs, after setpriv):
    service_sandbox.py --syscalls NAME,... --families NUMBER,... -- PROGRAM ARGS...

With views, the command runs in a mount namespace of its own where the file system is read-only
but for the API file systems (/dev, /proc, /sys), as ProtectSystem=strict makes it, and each
view after that makes a path writable or read-only again, in their order (/tmp writable, as
PrivateTmp leaves it, then each path of ReadWritePaths=). That step runs first, as root with
every capability:
    service_sandbox.py --views JSON -- SETPRIV ...
"""
import argparse
import ctypes
import json
import os
import re
import shutil
import socket
import subprocess
import sys


def syscall_groups(systemd_analyze):
    """{"@group": [entries]} as this systemd lists them; an entry is a call or another group."""
    listing = subprocess.run([systemd_analyze, "syscall-filter", "--no-pager"],
                             capture_output=True, check=True, text=True).stdout
    groups, current = {}, None
    for line in listing.splitlines():
        if line.startswith("@"):
            current = groups.setdefault(line.strip(), [])
        elif current is not None and line.strip() and not line.strip().startswith("#"):
            current.append(line.strip())
    return groups


def expand(entries, groups):
    """The system calls that filter entries name, groups expanded."""
    calls, pending = set(), list(entries)
    while pending:
        entry = pending.pop()
        if entry.startswith("@"):
            pending.extend(groups[entry])
        else:
            calls.add(entry)
    return calls


def read_write_paths(settings):
    """The unit's ReadWritePaths=, each (path, whether it may be missing)."""
    paths = " ".join(settings.get(("Service", "ReadWritePaths"), [])).split()
    return [(path.lstrip("-"), path.startswith("-")) for path in paths]


def command(settings, words, systemd_analyze, views=None):
    """The command line that runs WORDS as the unit would, from its settings
    ({(section, key): [values]}); VIEWS, [(path, writable)], mirror its file system."""
    service = lambda key: settings.get(("Service", key), [])
    capabilities = " ".join(service("CapabilityBoundingSet")).split()
    bounding = "-all" + "".join(",+" + name.lower().removeprefix("cap_") for name in capabilities)
    filter_entries = " ".join(service("SystemCallFilter")).split()
    if any(entry.startswith("~") for entry in filter_entries):
        raise ValueError("a deny list is not mirrored here: %s" % filter_entries)
    calls = expand(filter_entries, syscall_groups(systemd_analyze))
    families = [str(int(getattr(socket, name)))
                for name in " ".join(service("RestrictAddressFamilies")).split()]
    prefix = [shutil.which("setpriv"), "--bounding-set=" + bounding, "--inh-caps=-all"]
    if service("NoNewPrivileges") == ["yes"]:
        prefix.append("--no-new-privs")
    line = prefix + [sys.executable, os.path.abspath(__file__),
                     "--syscalls", ",".join(sorted(calls)), "--families", ",".join(families),
                     "--umask", service("UMask")[0] if service("UMask") else "0022",
                     "--"] + list(words)
    if views is None:
        return line
    return [shutil.which("unshare"), "--mount", "--propagation", "private", sys.executable,
            os.path.abspath(__file__), "--views", json.dumps(views), "--"] + line


MS_RDONLY, MS_REMOUNT, MS_BIND, MS_REC = 1, 32, 4096, 16384
# The flags a bind remount keeps from what the mount has (statvfs tells them).
KEPT_FLAGS = 2 | 4 | 8 | 1024 | 2048  # nosuid, nodev, noexec, noatime, nodiratime


def mount(source, target, flags):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(source.encode() if source else None, target.encode(), None, flags, None) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), target)


def remount(target, writable):
    flags = MS_REMOUNT | MS_BIND | (os.statvfs(target).f_flag & KEPT_FLAGS)
    mount(None, target, flags | (0 if writable else MS_RDONLY))


def set_views(views):
    """Everything read-only but the API file systems, then each view in its order."""
    api = ("/dev", "/proc", "/sys")
    with open("/proc/self/mountinfo") as file:
        points = [line.split()[4].replace("\\040", " ") for line in file]
    for point in points:
        if not any(point == top or point.startswith(top + "/") for top in api):
            try:
                remount(point, False)
            except OSError:
                pass  # one hidden under another mount
    for path, writable in views:
        mount(path, path, MS_BIND | MS_REC)
        remount(path, writable)


def main():
    if sys.argv[1:2] == ["--views"]:
        set_views(json.loads(sys.argv[2]))
        program = sys.argv[4:] if sys.argv[3:4] == ["--"] else sys.argv[3:]
        os.execv(program[0], program)

    import seccomp  # Debian's python3-seccomp

    parser = argparse.ArgumentParser()
    parser.add_argument("--syscalls", required=True)
    parser.add_argument("--families", required=True)
    parser.add_argument("--umask", required=True)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    program = options.program[1:] if options.program[:1] == ["--"] else options.program

    rules = seccomp.SyscallFilter(defaction=seccomp.KILL_PROCESS)
    for call in options.syscalls.split(","):
        if call == "socket":
            continue
        try:
            rules.add_rule(seccomp.ALLOW, call)
        except (RuntimeError, ValueError, OSError):
            pass  # a call of another architecture, or one this libseccomp does not know
    for family in options.families.split(","):
        rules.add_rule(seccomp.ALLOW, "socket", seccomp.Arg(0, seccomp.EQ, int(family)))
    os.umask(int(options.umask, 8))
    # LeakSanitizer's check at exit stops the threads with ptrace from a cloned tracer, which the
    # unit's filter refuses (the process then spins for ever): a sanitized build runs here
    # without it.
    if "ASAN_OPTIONS" in os.environ:
        os.environ["ASAN_OPTIONS"] += ":detect_leaks=0"
    rules.load()
    os.execv(program[0], program)


if __name__ == "__main__":
    main()
