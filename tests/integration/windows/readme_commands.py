#!/usr/bin/env python3
"""Prints the command lines of a section of the zip's README.txt, as a user copies them: the
lines indented by four spaces, block after block (a blank line between blocks).

    readme_commands.py README SECTION [BLOCK]

BLOCK (from 1) picks one block of the section; without it, all of them. No such section or
block fails, so a README that loses its commands fails the zip test.
"""
import sys


def blocks_of(text, section):
    lines = text.replace("\r\n", "\n").split("\n")
    for index, line in enumerate(lines[:-1]):
        if line == section and set(lines[index + 1]) == {"-"}:
            break
    else:
        sys.exit("README.txt has no section %r" % section)
    blocks, current = [], []
    for line in lines[index + 2:]:
        if line and set(line) == {"-"}:
            break  # the next section's underline
        if line.startswith("    "):
            current.append(line[4:])
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def main():
    readme, section = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as file:
        blocks = blocks_of(file.read(), section)
    if len(sys.argv) > 3:
        number = int(sys.argv[3])
        if not 1 <= number <= len(blocks):
            sys.exit("section %r of README.txt has no block %d" % (section, number))
        blocks = [blocks[number - 1]]
    if not blocks:
        sys.exit("section %r of README.txt shows no command" % section)
    for block in blocks:
        print("\n".join(block))


if __name__ == "__main__":
    main()
