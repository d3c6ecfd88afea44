#!/usr/bin/env python3
"""Checks that every source file the given build folders compile in unity batches also compiles on its
own, as a build without batches compiles it: no file may rely on another file of its batch for a
declaration, a macro or a using-directive.

    tools/compile-alone.py [--all] [--update] [--list FILE] [-j N] BUILD_DIR...

Each file of a batch is compiled alone (syntax only) with its batch's own command, precompiled header
included, and so is each file whose object the build did not make (the fuzz targets outside a fuzzing
configuration). A file compiled by several folders is checked once, with the command of the first
folder that compiles it. Files a build compiled alone are left out; so is a file whose alone check passed
before on the same inputs: cmake/compiles-alone.txt lists the key of each passed check, a SHA-256 of
the command (the clone's and build folder's paths left out), the file and every file of the clone or
the build folder it may include, conditions ignored, each as a compiler reads it (comments and runs of
blanks left out: an edit of comments changes no key). --all checks every file; --update writes the
keys of every file that passes into that list (or the one --list names), and says when they changed.
The test command runs it with --update, so that the list it leaves is the one of the tree it checked.
Exits with 1 when a file does not compile alone.
"""

import argparse
import functools
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
MANIFEST = os.path.join(ROOT, "cmake", "compiles-alone.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


_texts = {}


def read(path):
    """A file's text, read once."""
    if path not in _texts:
        with open(path, "rb") as f:
            _texts[path] = f.read().decode("utf-8", "replace")
    return _texts[path]


class Build:
    def __init__(self, folder):
        self.folder = os.path.realpath(folder)
        path = os.path.join(self.folder, "compile_commands.json")
        if not os.path.exists(path):
            sys.exit(f"compile-alone: no {path}: configure and build {folder} first")
        with open(path) as f:
            self.entries = json.load(f)

    def normalise(self, text):
        return text.replace(self.folder, "@BUILD@").replace(ROOT, "@SOURCE@")

    def ours(self, path):
        return path.startswith(ROOT + os.sep) or path.startswith(self.folder + os.sep)


def include_dirs(args):
    dirs = []
    for i, arg in enumerate(args):
        for flag in ("-I", "-isystem", "-iquote"):
            if arg == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif arg.startswith(flag) and len(arg) > len(flag) and flag == "-I":
                dirs.append(arg[2:])
    return dirs


# What a compiler reads of a file's text: its comments and runs of blanks go, blank lines too, string
# and character literals stay as they are. A key hashes this, so that an edit of comments (a header
# many files include, its comments made true) leaves every key as it was.
CODE = re.compile(r"""
    (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=delim)")
  | (?P<string>"(?:\\.|\\\n|[^"\\\n])*")
  | (?P<char>'(?:\\.|[^'\\\n])*')
  | (?P<line>//(?:\\\n|\\.|[^\n\\])*)
  | (?P<block>/\*(?:.|\n)*?\*/)
  | (?P<blank>[ \t\r\f\v]+)
""", re.X)
_code = {}


def code(path):
    """A file's text as a compiler reads it: no comments, no runs of blanks, no blank lines."""
    if path not in _code:
        def keep(match):
            if match.group("raw") or match.group("string") or match.group("char"):
                return match.group(0)
            # A comment over lines still ends the line of a directive before it.
            return "\n" if match.group("block") and "\n" in match.group(0) else " "
        # Twice: the blanks either side of a comment become one.
        text = CODE.sub(keep, CODE.sub(keep, read(path)))
        lines = (line.strip() for line in text.split("\n"))
        _code[path] = "\n".join(line for line in lines if line)
    return _code[path]


_includes = {}


def includes(path):
    """The names a file includes, read once."""
    if path not in _includes:
        _includes[path] = INCLUDE.findall(read(path))
    return _includes[path]


@functools.lru_cache(maxsize=None)
def resolve_in(name, here, dirs):
    for folder in (here,) + dirs:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def resolve(name, here, dirs):
    return resolve_in(name, here, tuple(dirs))


def closure(build, start, dirs, forced):
    """The clone's and the build folder's files that start may include, conditions ignored."""
    seen, todo = set(), [start] + forced
    while todo:
        path = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        try:
            names = includes(path)
        except OSError:
            continue
        for name in names:
            found = resolve(name, os.path.dirname(path), dirs)
            if found and build.ours(found) and found not in seen:
                todo.append(found)
    return seen


def alone_command(args, batch, source):
    """The batch's command for one of its files, syntax only."""
    out, skip = [args[0], "-fsyntax-only"], False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        # Batches take this warning off for what their files share; a file alone keeps it.
        if arg in ("-MD", "-MMD", "-Wno-subobject-linkage"):
            continue
        out.append(source if arg == batch else arg)
    return out


def output_of(args):
    for i, arg in enumerate(args[:-1]):
        if arg == "-o":
            return args[i + 1]
    return None


def jobs_of(builds):
    """(key, source, command, folder) for each file to check, first folder first: each file of a batch,
    and each file that no target of the build compiled (its object is not there)."""
    jobs, done = [], set()

    def add(build, args, dirs, forced, source, replaced, folder):
        if source in done:
            return
        done.add(source)
        command = alone_command(args, replaced, source)
        digest = hashlib.sha256(build.normalise(shlex.join(command)).encode())
        for path in sorted(closure(build, source, dirs, forced)):
            digest.update(build.normalise(path).encode() + b"\0")
            digest.update(build.normalise(code(path)).encode() + b"\0")
        jobs.append((digest.hexdigest(), os.path.relpath(source, ROOT), command, folder))

    for build in builds:
        for entry in build.entries:
            folder = entry["directory"]
            path = os.path.realpath(os.path.join(folder, entry["file"]))
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            dirs = include_dirs(args)
            forced = [args[i + 1] for i, a in enumerate(args[:-1]) if a == "-include"]
            forced = [os.path.realpath(f) for f in forced if os.path.isfile(f)]
            if os.sep + "unity" + os.sep in path and path.startswith(build.folder):
                for name in INCLUDE.findall(read(path)):
                    source = resolve(name, os.path.dirname(path), dirs)
                    if source is None:
                        sys.exit(f"compile-alone: {path} includes {name}, which is nowhere")
                    add(build, args, dirs, forced, source, entry["file"], folder)
            else:
                output = output_of(args)
                if output and not os.path.exists(os.path.join(folder, output)):
                    add(build, args, dirs, forced, path, entry["file"], folder)
    return jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("builds", nargs="+", metavar="BUILD_DIR")
    parser.add_argument("--all", action="store_true", help="check every file, whatever the list says")
    parser.add_argument("--update", action="store_true", help="write the keys of the passed files into the list")
    parser.add_argument("--list", default=MANIFEST, help="the list of keys (default: cmake/compiles-alone.txt)")
    parser.add_argument("-j", type=int, default=os.cpu_count(), help="checks at once")
    options = parser.parse_args()

    jobs = jobs_of([Build(folder) for folder in options.builds])
    listed = set()
    if os.path.exists(options.list):
        listed = {line.split()[0] for line in open(options.list) if line.strip() and not line.startswith("#")}
    known = set() if options.all else listed
    todo = [job for job in jobs if job[0] not in known]

    def check(job):
        key, source, command, folder = job
        result = subprocess.run(command, cwd=folder, capture_output=True, text=True)
        return job, result.returncode, result.stderr

    failed = []
    with ThreadPoolExecutor(max(1, options.j)) as pool:
        for job, status, errors in pool.map(check, todo):
            if status:
                failed.append(job)
                print(f"compile-alone: {job[1]} does not compile on its own:\n{errors}", file=sys.stderr)

    print(f"compile-alone: {len(jobs)} files to check; {len(jobs) - len(todo)} passed alone before "
          f"on the same inputs; {len(todo)} compiled alone now, {len(failed)} failed")
    if options.update:
        failed_keys = {job[0] for job in failed}
        passed = sorted((job for job in jobs if job[0] not in failed_keys), key=lambda job: job[1])
        with open(options.list, "w") as f:
            f.write("# Written by tools/compile-alone.py --update (the test command runs it): the key of each file\n"
                    "# that compiled on its own.\n")
            for key, source, _, _ in passed:
                f.write(f"{key} {source}\n")
        new_keys = {job[0] for job in passed}
        if new_keys != listed:
            print(f"compile-alone: {os.path.relpath(options.list)} now holds the keys of this tree "
                  f"({len(new_keys - listed)} new, {len(listed - new_keys)} gone): commit it with the change")
    if failed:
        names = ", ".join(job[1] for job in failed)
        sys.exit(f"compile-alone: these files rely on another file of their batch: {names}")


if __name__ == "__main__":
    main()
