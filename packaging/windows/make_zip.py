#!/usr/bin/env python3
"""Writes the Windows zip: what a Windows user unpacks and runs, or builds against.

    make_zip.py --build BUILD --source SOURCE --version VERSION --output ZIP
                --objdump OBJDUMP --strip STRIP --dlltool DLLTOOL --system DIR
                --bundle LABEL=DIR=COPYRIGHT ...

The build is installed into a staging folder (bin/ with the tool and the DLLs, include/,
lib/ with the import libraries); then every DLL that the shipped programs and DLLs import is
looked up, recursively, in the --bundle folders and copied to bin/, and the copyright file of
its --bundle entry (COPYRIGHT "dpkg": the one of the Debian package that holds the DLL) goes to
licenses/LABEL.txt with the common licence texts it refers to. A DLL of the system's own (one of
--system, Wine's set of Windows DLLs) stays out; one found in neither fails the step. Everything
in bin/ is stripped. The C interface also gets an import library of the MSVC kind, made from
its DLL's export table.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

COMMON_LICENSES = "/usr/share/common-licenses"


def fail(message):
    print("make_zip: " + message, file=sys.stderr)
    sys.exit(1)


def imports(objdump, path):
    """The DLL names that a PE file's import table lists."""
    listing = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", listing, re.MULTILINE)


def exports(objdump, path):
    """The names in a DLL's export table."""
    listing = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                             text=True).stdout
    table = listing.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        fail("%s exports nothing" % path)
    names = []
    for line in table[1].splitlines()[1:]:
        if not line.strip():
            break
        names.append(line.split()[-1])
    return names


def files_by_name(folder):
    """The files of a folder by lower-case name: Windows finds DLLs whatever their case."""
    if not os.path.isdir(folder):
        return {}
    return {name.lower(): os.path.join(folder, name) for name in os.listdir(folder)}


def owning_package_copyright(path):
    owner = subprocess.run(["dpkg", "-S", os.path.realpath(path)], capture_output=True,
                           text=True)
    if owner.returncode != 0:
        fail("no Debian package holds %s, so its licence is unknown" % path)
    package = owner.stdout.split(":", 1)[0]
    return os.path.join("/usr/share/doc", package, "copyright")


def copy_licence(copyright_file, label, licences):
    """licenses/LABEL.txt from the copyright file, and each common licence it names."""
    if not os.path.isfile(copyright_file):
        fail("the copyright file %s is not there" % copyright_file)
    shutil.copyfile(copyright_file, os.path.join(licences, label + ".txt"))
    with open(copyright_file, encoding="utf-8", errors="replace") as file:
        named = set(re.findall(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9+.-]*[A-Za-z0-9+])",
                               file.read()))
    for name in sorted(named):
        text = os.path.join(COMMON_LICENSES, name)
        if os.path.isfile(text):
            os.makedirs(os.path.join(licences, "common"), exist_ok=True)
            shutil.copyfile(text, os.path.join(licences, "common", name + ".txt"))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--source", "--version", "--output", "--objdump", "--strip",
                   "--dlltool", "--system"):
        parser.add_argument(option, required=True)
    parser.add_argument("--bundle", action="append", default=[])
    args = parser.parse_args()

    top = "tls1-%s-win64" % args.version
    staging = os.path.join(args.build, "zip-staging")
    root = os.path.join(staging, top)
    shutil.rmtree(staging, ignore_errors=True)
    subprocess.run(["cmake", "--install", args.build, "--prefix", root], check=True,
                   stdout=subprocess.DEVNULL)
    bin_dir = os.path.join(root, "bin")
    licences = os.path.join(root, "licenses")
    os.makedirs(licences)
    shutil.copyfile(os.path.join(args.source, "LICENSE"), os.path.join(licences, "tls1.txt"))

    bundles = []
    for entry in args.bundle:
        label, folder, copyright_file = entry.split("=", 2)
        bundles.append((label, files_by_name(folder), copyright_file))
    system = files_by_name(args.system)

    # Breadth first over the import tables of what is shipped and of what joins it.
    shipped = {name.lower() for name in os.listdir(bin_dir)}
    pending = sorted(os.path.join(bin_dir, name) for name in os.listdir(bin_dir)
                     if name.lower().endswith((".exe", ".dll")))
    bundled, system_dlls, missing = [], set(), []
    while pending:
        path = pending.pop(0)
        for dll in imports(args.objdump, path):
            key = dll.lower()
            if key in shipped or key in system_dlls:
                continue
            found = next(((label, files[key], copyright_file)
                          for label, files, copyright_file in bundles if key in files), None)
            if found:
                label, source, copyright_file = found
                target = os.path.join(bin_dir, os.path.basename(source))
                shutil.copyfile(source, target)
                shipped.add(key)
                pending.append(target)
                bundled.append(os.path.basename(source))
                if copyright_file == "dpkg":
                    copyright_file = owning_package_copyright(source)
                copy_licence(copyright_file, label, licences)
            elif key in system:
                system_dlls.add(key)
            else:
                missing.append("%s (imported by %s)" % (dll, os.path.basename(path)))
    if missing:
        fail("DLLs found neither among the dependencies nor in the system: " +
             ", ".join(missing))

    for name in os.listdir(bin_dir):
        if name.lower().endswith((".exe", ".dll")):
            subprocess.run([args.strip, "--strip-unneeded", os.path.join(bin_dir, name)],
                           check=True)

    # An import library that MSVC's linker (and lld-link) takes, made from the DLL itself.
    c_dll = "vesmar_tls_certificates_c_1.3.dll"
    definition = os.path.join(root, "lib", "vesmar_tls_certificates_c_1.3.def")
    with open(definition, "w") as file:
        file.write("LIBRARY %s\nEXPORTS\n" % c_dll)
        for name in exports(args.objdump, os.path.join(bin_dir, c_dll)):
            file.write("    %s\n" % name)
    subprocess.run([args.dlltool, "-m", "i386:x86-64", "-d", definition, "-l",
                    os.path.join(root, "lib", "vesmar_tls_certificates_c_1.3.lib")], check=True)

    with open(os.path.join(args.source, "packaging", "windows", "README.txt")) as file:
        readme = file.read().replace("@VERSION@", args.version)
    with open(os.path.join(root, "README.txt"), "w", newline="\r\n") as file:
        file.write(readme)

    if os.path.exists(args.output):
        os.remove(args.output)
    with zipfile.ZipFile(args.output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for folder, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                archive.write(path, os.path.relpath(path, staging))

    print("%s: %d bytes" % (args.output, os.path.getsize(args.output)))
    for name in sorted(os.listdir(bin_dir)):
        note = " (bundled)" if name in bundled else ""
        print("  bin/%s: %d bytes%s" % (name, os.path.getsize(os.path.join(bin_dir, name)), note))
    print("  left to the system: " + ", ".join(sorted(system_dlls)))


if __name__ == "__main__":
    main()
