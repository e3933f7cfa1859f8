#!/usr/bin/env python3
"""The entries of a Wine suite for CTest: the unittest classes of the file that hold cases of their own or
inherited, one name a line, read from the source (importing a suite would start Wine):
  wine_entries.py SUITE.py"""
import ast
import sys

tree = ast.parse(open(sys.argv[1], encoding="utf-8").read())
classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def bases(node):
    return [base.id if isinstance(base, ast.Name) else ast.unparse(base) for base in node.bases]


def is_test_case(name, seen=()):
    node = classes.get(name)
    if node is None:
        return name in ("unittest.TestCase", "TestCase")
    return any(is_test_case(base, seen + (name,)) for base in bases(node) if base not in seen)


def has_cases(name):
    node = classes.get(name)
    if node is None:
        return False
    own = any(isinstance(item, ast.FunctionDef) and item.name.startswith("test") for item in node.body)
    return own or any(has_cases(base) for base in bases(node))


for name, node in classes.items():
    if is_test_case(name) and has_cases(name):
        print(name)
