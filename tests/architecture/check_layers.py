#!/usr/bin/env python3
"""Checks that every #include and Q_MOC_INCLUDE under src/ and service/ names a
header of its own folder or of a folder its library links, and that every QML
`import Jukora.…` under src/ names the module of its own folder or of a folder
its library links, as the layer table in docs/ARCHITECTURE.md ("Layers and
folders") lists them (a row's QML module is the `Jukora.…` name its Library
column gives).

    check_layers.py [ROOT]   (ROOT: the source tree, by default the one above)

Each table row names a folder (or one file) under the root and, in its Links
column, the folders its library links: "Qt only" for none, "everything" for
all, text in parentheses is a remark. A folder may include what the folders it
links may include, and its own headers; a file belongs to the row with the
longest path that holds it, so a row naming one file (the store's header) takes
that file out of its folder's row: only the rows that link it may include it.
Each screen family has a row of its own, so one family includes another only
when its row links it, and two families cannot link each other (the table may
not link in a circle).

Includes are resolved as the build resolves them: beside the file, then from
src/ and src/screens/; what resolves nowhere (Qt, the system, generated files)
is not checked. Prints every include and import that breaks the table and exits 1.
"""
import argparse
import os
import re
import sys

TABLE_HEADING = "## Layers and folders"
QML_IMPORT = re.compile(r'^\s*import\s+(Jukora(?:\.\w+)*)\b')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]|^\s*Q_MOC_INCLUDE\(\s*[<"]([^">]+)[">]\s*\)')


def read_table(doc_path):
    """Returns ({row key: set of linked row keys or None for everything},
    {QML module: row key})."""
    try:
        lines = open(doc_path, encoding="utf-8").read().splitlines()
    except OSError as error:
        sys.exit(f"{doc_path}: cannot read the layer table ({error.strerror})")
    try:
        start = lines.index(TABLE_HEADING)
    except ValueError:
        sys.exit(f"{doc_path}: no '{TABLE_HEADING}' section")
    rows = []
    header = None
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if header is not None and rows:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
            continue
        if set(line) <= set("|-: "):
            continue
        rows.append(dict(zip(header, cells)))
    if not header or "Folder" not in header or "Links" not in header:
        sys.exit(f"{doc_path}: the layer table needs the columns Folder and Links")
    table = {}
    modules = {}
    for row in rows:
        paths = re.findall(r"`([^`]+)`", row["Folder"])
        if len(paths) != 1:
            sys.exit(f"{doc_path}: a row of the layer table names one folder or file: {row['Folder']}")
        key = paths[0].removeprefix("src/").rstrip("/")
        for module in re.findall(r"QML `(Jukora(?:\.\w+)*)`", row.get("Library", "")):
            modules[module] = key
        links = re.sub(r"\([^)]*\)", "", row["Links"]).replace("`", "").strip()
        if links == "everything":
            table[key] = None
        elif links == "Qt only":
            table[key] = set()
        else:
            table[key] = {token.strip().removeprefix("src/").rstrip("/") for token in links.split(",") if token.strip()}
    for key, links in table.items():
        for link in links or ():
            if link not in table:
                sys.exit(f"{doc_path}: the row {key} links {link}, which has no row")
    return table, modules


def reachable(table):
    """Each row's own key and every row it links, directly or through others."""
    closure = {}

    def visit(key, path):
        if key in closure:
            return closure[key]
        if key in path:
            sys.exit("the layer table links in a circle: " + " -> ".join(path + [key]))
        links = table[key]
        found = set(table) if links is None else {key}
        for link in (links or set()) - {key}:
            found |= visit(link, path + [key])
        closure[key] = found
        return found

    for key in table:
        visit(key, [])
    return closure


def row_of(relative, table):
    """The row holding a path relative to the root (src/ dropped), or None."""
    best = None
    for key in table:
        if (relative == key or relative.startswith(key + "/")) and (best is None or len(key) > len(best)):
            best = key
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", ".."),
                        help="the source tree (default: the one holding this script)")
    root = os.path.abspath(parser.parse_args().root)
    table, modules = read_table(os.path.join(root, "docs", "ARCHITECTURE.md"))
    closure = reachable(table)
    src = os.path.join(root, "src")
    search = [src, os.path.join(src, "screens")]
    faults = []
    for top in ("src", "service"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root).removeprefix("src/")
                own = row_of(relative, table)
                if own is None:
                    faults.append(f"{os.path.relpath(path, root)}: no row of the layer table holds it")
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        included = match.group(1) or match.group(2)
                        for base in [folder] + search:
                            candidate = os.path.normpath(os.path.join(base, included))
                            if os.path.isfile(candidate):
                                break
                        else:
                            continue
                        target = os.path.relpath(candidate, root).removeprefix("src/")
                        theirs = row_of(target, table)
                        if theirs is None or theirs not in closure[own]:
                            faults.append(f"{os.path.relpath(path, root)}:{number}: includes {included} "
                                          f"({theirs or 'no row'}), which {own} does not link")
    # A layout imports only the QML modules of the folders its library links:
    # the store's module stays the shell's, a family's stays its own and its openers'.
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(".qml"):
                continue
            path = os.path.join(folder, name)
            own = row_of(os.path.relpath(path, src), table)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = QML_IMPORT.match(line)
                    if not match:
                        continue
                    module = match.group(1)
                    theirs = modules.get(module)
                    if theirs is None:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: imports {module}, "
                                      "which no row of the layer table names")
                    elif own is None:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: imports {module} "
                                      f"({theirs}), but no row of the layer table holds it")
                    elif theirs not in closure[own]:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: imports {module} "
                                      f"({theirs}), which {own} does not link")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) and import(s) against the layer table in docs/ARCHITECTURE.md")
        return 1
    print("every include follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
