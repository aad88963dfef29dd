#!/usr/bin/env python3
"""The README's first programs run as printed: each program is shown whole, byte for byte
the file CTest builds and runs (example_fruit, example_pieces, example_stock), beside the
command that runs it and the output that the test compares.

The recipe for building one test program configures build/plain with the options
scripts/test.sh gives it, so that it builds the same tree.

Usage: readme_examples_test.py SOURCE-ROOT"""
import re
import sys
from pathlib import Path

root = Path(sys.argv[1])
readme = (root / "README.md").read_text()
failed = False


def check(condition, message):
    global failed
    if not condition:
        print("FAIL: " + message, file=sys.stderr)
        failed = True


for name, path in (("fruit", "examples/odbc/fruit.c"), ("pieces", "examples/odbc/pieces.c"),
                   ("stock", "examples/esql/stock.c")):
    source = (root / path).read_text()
    check("```c\n" + source + "```\n" in readme, f"the README does not show {path} whole, as it is")
    check(f"\n    scripts/example.sh {name}\n" in readme, f"the README does not show the command scripts/example.sh {name}")

# What each program prints, as the README shows it and CTest compares it.
for name in ("fruit", "pieces"):
    rows = (root / f"examples/odbc/{name}.expected").read_text().splitlines()
    check("".join("    " + row + "\n" for row in rows) in readme, f"the README does not show {name}'s lines as printed")
stock_row = (root / "examples/esql/stock.expected").read_text().strip()
check(f"prints `{stock_row}`" in readme, "the README does not show stock's row as printed")
# The options of test.sh's plain tree, and the README's one-program recipe for that tree
# (its lines joined, as the page shows them).
plain = re.search(r"^run build/plain (.*)$", (root / "scripts/test.sh").read_text(), re.M)
check(plain is not None, "scripts/test.sh has no line 'run build/plain ...'")
recipe = re.search(r"`(scripts/build\.sh build/plain [^`]*)`", readme)
check(recipe is not None, "the README has no recipe 'scripts/build.sh build/plain ...'")
if plain and recipe:
    options = recipe.group(1).split()[2:]
    options = options[:options.index("--")] if "--" in options else options
    check(sorted(options) == sorted(plain.group(1).split()),
          f"the README builds build/plain with {' '.join(options)}, scripts/test.sh with {plain.group(1)}")

sys.exit(1 if failed else 0)
