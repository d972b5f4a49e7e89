#!/usr/bin/env python3
"""Prints what a coverage build's run of the tests (make coverage) never called in the product.

Reads the gcov counters (.gcda) of every object under the build folder (the library, the program and
its reference build, the tests, which also instantiate the headers), merges them per source line and
per function, and prints for src/ and app/ the functions called and lines executed, then each function
never called. Exit status 0 whatever the coverage: the list is for reading.

usage: uncalled.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor


def gcov_json(gcda):
    # One JSON document per data file, on standard output (gcc 9 or later).
    out = subprocess.run(["gcov", "--json-format", "--stdout", "--object-directory", os.path.dirname(gcda), gcda],
                         capture_output=True, text=True, cwd=os.path.dirname(gcda))
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]


def main():
    build, source = (os.path.realpath(a) for a in sys.argv[1:3])
    parts = ("src", "app")
    gcdas = [os.path.join(d, f) for d, _, fs in os.walk(build) for f in fs if f.endswith(".gcda")]
    if not gcdas:
        sys.exit("no .gcda files under %s: run the tests of a coverage build first (make coverage)" % build)
    functions = defaultdict(int)  # (file, start line, name) -> calls
    lines = defaultdict(int)      # (file, line) -> executions
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for docs in pool.map(gcov_json, gcdas):
            for doc in docs:
                for f in doc["files"]:
                    path = os.path.realpath(os.path.join(doc.get("current_working_directory", ""), f["file"]))
                    rel = os.path.relpath(path, source)
                    if rel.split(os.sep)[0] not in parts:
                        continue
                    for fn in f["functions"]:
                        functions[(rel, fn["start_line"], fn["demangled_name"])] += fn["execution_count"]
                    for ln in f["lines"]:
                        lines[(rel, ln["line_number"])] += ln["count"]
    for part in parts:
        fs = [k for k in functions if k[0].split(os.sep)[0] == part]
        ls = [k for k in lines if k[0].split(os.sep)[0] == part]
        called = sum(1 for k in fs if functions[k] > 0)
        run = sum(1 for k in ls if lines[k] > 0)
        print("%s/: functions called %d of %d (%.1f %%), lines executed %d of %d (%.1f %%)"
              % (part, called, len(fs), 100.0 * called / max(1, len(fs)), run, len(ls), 100.0 * run / max(1, len(ls))))
    never = sorted(k for k, n in functions.items() if n == 0)
    print("functions never called: %d" % len(never))
    for rel, line, name in never:
        print("  %s:%d  %s" % (rel, line, name))


if __name__ == "__main__":
    main()
