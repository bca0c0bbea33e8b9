#!/usr/bin/env python3
"""Fails when one GoogleTest suite name is used by two test programs.

Reads the tests ctest knows (ctest --show-only=json-v1, CTEST and BUILD_DIR given), takes each
GoogleTest case's program and suite from its command (the program is the argument before
--gtest_filter=SUITE.CASE), and lists every suite found in more than one program: a name then
selects cases of several programs (ctest -R), and a fixture of one is mistaken for the other's.
"""
import collections
import json
import subprocess
import sys


def suites_by_program(ctest, build_dir):
    listed = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build_dir],
                            capture_output=True, check=True, timeout=120)
    programs = collections.defaultdict(set)
    for test in json.loads(listed.stdout)["tests"]:
        command = test.get("command", [])
        for index, argument in enumerate(command):
            if argument.startswith("--gtest_filter=") and index > 0:
                suite = argument[len("--gtest_filter="):].split(".", 1)[0]
                programs[suite].add(command[index - 1])
                break
    return programs


def main(ctest, build_dir):
    programs = suites_by_program(ctest, build_dir)
    if len(programs) < 10:
        sys.exit(f"only {len(programs)} suites found: the listing was not read")
    shared = {suite: sorted(paths) for suite, paths in programs.items() if len(paths) > 1}
    for suite, paths in sorted(shared.items()):
        print(f"suite {suite} is in {len(paths)} programs: {', '.join(paths)}")
    if shared:
        sys.exit(1)
    print(f"{len(programs)} suites, each in one program")


if __name__ == "__main__":
    main(*sys.argv[1:])
