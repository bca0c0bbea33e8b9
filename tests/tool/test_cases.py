#!/usr/bin/env python3
"""Lists the test classes of the tool's test files, one "CLASS FILE" line each, for ctest.

A test class is a class defined at the top level of a *_test.py file with at least one method
whose name starts with "test" (a base class that only sets up, such as InTemporaryDirectory,
has none). The files are read, not run. A class name given twice fails: ctest names each test
after its class alone.
"""
import ast
import sys


def test_classes(path):
    with open(path, encoding="utf-8") as source:
        module = ast.parse(source.read(), filename=path)
    for node in module.body:
        if isinstance(node, ast.ClassDef) and any(
                isinstance(item, ast.FunctionDef) and item.name.startswith("test")
                for item in node.body):
            yield node.name


def main(paths):
    seen = {}
    for path in paths:
        for name in test_classes(path):
            if name in seen:
                sys.exit(f"test class {name} is defined in {seen[name]} and in {path}")
            seen[name] = path
            print(f"{name} {path}")


if __name__ == "__main__":
    main(sys.argv[1:])
