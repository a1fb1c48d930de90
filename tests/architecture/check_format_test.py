#!/usr/bin/env python3
"""scripts/check-format on a small repository as CI's fresh clone sees it
(main is the submitted head): a line laid out otherwise in the first of two
commits since the recorded base fails the check, also when the last commit
is clean, and so does a new file's first line; a line older than the base
(also beside a clean line added next to it), a line kept between
`// clang-format off` and `on` and a file that is not C++ do not.

    check_format_test.py SOURCE_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

CLEAN = "int sum(int a, int b)\n{\n    return a + b;\n}\n"


def git(cwd, *args):
    return subprocess.run(["git", *args], cwd=cwd, check=True, stdout=subprocess.PIPE, text=True,
                          env={**os.environ, "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@t",
                               "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@t"}).stdout.strip()


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def commit(root, message):
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", message)
    return git(root, "rev-parse", "HEAD")


def check(clone):
    run = subprocess.run([os.path.join(clone, "scripts", "check-format")], cwd=clone,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return run.returncode, run.stdout


def main():
    source = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="check-format-test.") as scratch:
        origin = os.path.join(scratch, "origin")
        os.makedirs(os.path.join(origin, "scripts"))
        shutil.copy(os.path.join(source, "scripts", "check-format"), os.path.join(origin, "scripts"))
        shutil.copy(os.path.join(source, ".clang-format"), origin)
        git(origin, "init", "-q", "-b", "main")
        # Older than the base: laid out otherwise, and left so.
        write(origin, "src/Old.cpp", "int old( int a ){ return a; }\n")
        write(origin, "src/Sum.cpp", CLEAN)
        write(origin, "scripts/format-base", "# the base\n0000000\n")
        base = commit(origin, "base")
        write(origin, "scripts/format-base", f"# the base\n{base}\n")
        # The first commit of the submission: a line laid out otherwise, and a
        # line kept by hand under its reason.
        write(origin, "src/Sum.cpp", CLEAN + "int twice(int a) {   return 2*a; }\n"
              "// a table, one case a line\n// clang-format off\nint table[] = { 1,2,   3 };\n// clang-format on\n")
        # A new file laid out otherwise from its first line, a clean line
        # added beside the older one, and a text that is no C++.
        write(origin, "src/Half.cpp", "int half( int a ){ return a/2; }\n")
        write(origin, "src/Old.cpp", "int old( int a ){ return a; }\nint zero();\n")
        write(origin, "src/notes.txt", "int notes( int a ){ return a; }\n")
        commit(origin, "first")
        # The last commit: clean.
        write(origin, "src/Product.cpp", "int product(int a, int b)\n{\n    return a * b;\n}\n")
        commit(origin, "last")

        clone = os.path.join(scratch, "clone")
        git(scratch, "clone", "-q", origin, clone)
        status, out = check(clone)
        if status != 1:
            problems.append(f"a fresh clone with a fault in its first commit: exit {status}, not 1")
        if "+++ b/src/Sum.cpp" not in out or "twice(int a)" not in out:
            problems.append("the fault of the first commit is not named")
        if "+++ b/src/Half.cpp" not in out:
            problems.append("the new file's first line is not named")
        if "Old.cpp" in out or "table[]" in out or "Product.cpp" in out or "notes" in out:
            problems.append("an older line, a kept line, a clean file or a text is named")

        # Laid out, the same clone passes.
        write(clone, "src/Sum.cpp", CLEAN + "int twice(int a)\n{\n    return 2 * a;\n}\n"
              "// a table, one case a line\n// clang-format off\nint table[] = { 1,2,   3 };\n// clang-format on\n")
        write(clone, "src/Half.cpp", "int half(int a)\n{\n    return a / 2;\n}\n")
        status, again = check(clone)
        if status != 0:
            problems.append(f"the laid-out clone fails (exit {status}):\n{again}")
    if problems:
        print("\n".join(problems))
        print("--- the check's output on the clone:")
        print(out, end="")
        return 1
    print("the check names the first commit's line in a fresh clone, and nothing older or kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
