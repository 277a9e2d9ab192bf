#!/usr/bin/env python3
"""Runs clang-tidy over the translation units of a configured build whose source file matches a
pattern, in parallel, and fails on any finding.

With a cache folder, a unit that came out clean is remembered under a key of everything its
result depends on: the clang-tidy version, the .clang-tidy files, the unit's compile command and
its preprocessed text (so every header it reads), with the checkout's own path taken out so that
a fresh clone elsewhere finds the same keys. A unit whose key is remembered is not checked again.
A unit that cannot be preprocessed, or that has findings, is never remembered.
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def unit_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocess_arguments(args, clang, extra):
    out = [clang]
    skip = False
    for i, a in enumerate(args[1:], 1):
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c" or a.startswith("-o"):
            continue
        out.append(a)
    return out + extra + ["-E", "-Wno-unknown-warning-option", "-o", "-"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--pattern", required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--tidy", default="clang-tidy-14")
    p.add_argument("--clang", default="clang++-14")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--cache", default="")
    p.add_argument("--log", required=True)
    p.add_argument("--extra-arg", action="append", default=[],
                   help="an argument added to every compile (clang-tidy's -extra-arg)")
    o = p.parse_args()

    with open(os.path.join(o.build, "compile_commands.json")) as f:
        units = [e for e in json.load(f) if re.search(o.pattern, e["file"])]
    version = subprocess.run([o.tidy, "--version"], capture_output=True, text=True).stdout
    configs = ""
    for folder, _, files in sorted(os.walk(o.root)):
        if ".clang-tidy" in files and not os.path.relpath(folder, o.root).startswith("build"):
            with open(os.path.join(folder, ".clang-tidy")) as f:
                configs += os.path.relpath(folder, o.root) + "\n" + f.read()
    root = os.path.realpath(o.root)

    def key_of(entry):
        args = unit_arguments(entry)
        pre = subprocess.run(preprocess_arguments(args, o.clang, o.extra_arg), cwd=entry["directory"],
                             capture_output=True)
        if pre.returncode != 0:
            return None
        h = hashlib.sha256()
        for part in (version, configs, " ".join(args + o.extra_arg), entry["file"]):
            h.update(part.replace(root, "@").encode() + b"\0")
        h.update(pre.stdout.replace(root.encode(), b"@"))
        return h.hexdigest()

    def check(entry):
        key = key_of(entry) if o.cache else None
        if key and os.path.exists(os.path.join(o.cache, key)):
            return entry["file"], True, "", True
        r = subprocess.run([o.tidy, "-p", o.build, "--quiet"] +
                           ["-extra-arg=" + a for a in o.extra_arg] + [entry["file"]],
                           capture_output=True, text=True, errors="replace")
        text = r.stdout + r.stderr
        clean = r.returncode == 0 and not re.search(r"(warning|error):", r.stdout)
        if clean and key:
            with open(os.path.join(o.cache, key), "w"):
                pass
        return entry["file"], clean, text, False

    if o.cache:
        os.makedirs(o.cache, exist_ok=True)
    with ThreadPoolExecutor(max_workers=max(1, o.jobs)) as pool:
        results = list(pool.map(check, units))
    remembered = sum(1 for r in results if r[3])
    failed = [r for r in results if not r[1]]
    with open(o.log, "w") as log:
        for file, clean, text, _ in results:
            log.write(f"== {file}: {'clean' if clean else 'FINDINGS'}\n{text}\n")
    print(f"tidy: {len(units)} units, {remembered} known clean from the cache, "
          f"{len(units) - remembered} checked")
    if failed:
        lines = set()
        for _, _, text, _ in failed:
            lines.update(l for l in text.splitlines() if re.search(r"(warning|error):", l))
        for l in sorted(lines):
            print(l)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
