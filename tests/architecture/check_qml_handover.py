#!/usr/bin/env python3
"""Every object a QML layout is handed is typed: runs qmllint over the QML of
src/ with the build's modules and fails on a property it cannot find on an
object handed in untyped (QObject) or on one of our own types, on a property
whose type it cannot resolve, unless that property is one of Qt's own types'
or of a type Qt's own descriptions leave out (QImage, qlonglong), on a type
name it finds in no imported module (misspelt, or not imported: the store's
type outside the shell), and on an object bound to a typed property of
another type. Such a warning means a layout reads what it likes off an object
no check can see, or takes another object than it declares. A layout that
declares an object property as a plain QtObject fails too, even when it only
passes the object on (qmllint then has no read to warn about).

Usage: check_qml_handover.py <source root> <build qml folder> <qmllint> [files...]
With files, only those are checked (the check's own test uses it).
"""

import json
import os
import re
import subprocess
import sys

# Property lookups on Qt's own types (a delegate's parent chain, a map of
# values) are no hand-over; on QObject or on one of our types they are.
QT_TYPE = re.compile(r'^(QQuick|QQml|QVariant|QString|QUrl|QWindow|QJS|Dialog|void\*)')
NOT_FOUND = re.compile(r'not found on type "([^"]*)"')
NO_TYPE = re.compile(r'^No type found for property "([^"]*)"')
# A type name no imported module has.
UNRESOLVED = re.compile(r'^(\S+) was not found\. Did you add all import paths\?')
# Another object bound to a typed property.
WRONG_OBJECT = re.compile(r'^Cannot assign binding of type (\S+) to (\S+)')
OUR_CXX_TYPE = re.compile(r'^jukora::')
QT_CXX_NAME = re.compile(r'^Q[A-Z]')


class OurTypes:
    """The QML types our modules export (C++ types with their properties'
    types, and layouts), read from the build's qml/ folder."""

    def __init__(self, qml_dir):
        self.layouts = set()
        self.cxx = {}       # exported name -> C++ name
        self.components = {}  # C++ name -> (prototype, {property: type})
        for folder, _, names in os.walk(qml_dir):
            for name in names:
                path = os.path.join(folder, name)
                if name == "qmldir":
                    with open(path, encoding="utf-8") as f:
                        for line in f:
                            parts = line.split()
                            if len(parts) == 3 and parts[2].endswith(".qml"):
                                self.layouts.add(parts[0])
                elif name.endswith(".qmltypes"):
                    with open(path, encoding="utf-8") as f:
                        self._read_qmltypes(f.read())

    def _read_qmltypes(self, text):
        for block in re.split(r'\n    Component \{', text)[1:]:
            head = re.search(r'^        name: "([^"]*)"', block, re.M)
            if not head:
                continue
            proto = re.search(r'^        prototype: "([^"]*)"', block, re.M)
            properties = {}
            for prop in re.finditer(r'Property \{\s*name: "([^"]*)";?\s*type: "([^"]*)"', block):
                properties[prop.group(1)] = prop.group(2)
            self.components[head.group(1)] = (proto.group(1) if proto else None, properties)
            exports = re.search(r'exports: \[([^\]]*)\]', block)
            for export in re.findall(r'"[^"/]*/(\w+) [\d.]+"', exports.group(1) if exports else ""):
                self.cxx[export] = head.group(1)

    def property_type(self, type_name, prop):
        cxx = self.cxx.get(type_name)
        while cxx in self.components:
            proto, properties = self.components[cxx]
            if prop in properties:
                return properties[prop]
            cxx = proto
        return None


def layout_lines(path):
    """The layout's lines, or None when it cannot be read."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().split("\n")
    except OSError:
        return None


def enclosing_type(path, line, column):
    """The type name of the object whose `{` holds the given place, or None."""
    lines = layout_lines(path)
    if lines is None:
        return None
    text = "\n".join(lines[:line - 1] + [lines[line - 1][:max(column - 1, 0)]]) if 0 < line <= len(lines) else ""
    opened = []
    i = 0
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = len(text) if end < 0 else end + 2
            continue
        if c in "\"'`":
            i += 1
            while i < len(text) and text[i] != c:
                i += 2 if text[i] == "\\" else 1
        elif c == "{":
            opened.append(i)
        elif c == "}" and opened:
            opened.pop()
        i += 1
    if not opened:
        return None
    match = re.search(r'([A-Za-z_][\w.]*)\s*(?:on\s+[\w.]+\s*)?$', text[:opened[-1]])
    return match.group(1).split(".")[-1] if match else None


def declares(path, line, prop):
    """Whether the layout's line declares the property (`property <Type> <name>`)."""
    lines = layout_lines(path) or []
    text = lines[line - 1] if 0 < line <= len(lines) else ""
    return re.search(r'\bproperty\s+[\w.<>]+\s+' + re.escape(prop) + r'\b', text) is not None


def qt_typing_gap(path, warning, prop, ours):
    """A property whose type Qt's own type descriptions leave out (QColor on
    a Basic style item, QLocale, a dialog's options, QImage, qlonglong): no
    hand-over. A property of one of our types whose type is ours, or one a
    layout declares, is."""
    if declares(path, warning.get("line", 0), prop):
        return False
    owner = enclosing_type(path, warning.get("line", 0), warning.get("column", 0))
    if owner is None:
        return False
    inline = set()
    try:
        with open(path, encoding="utf-8") as f:
            inline = set(re.findall(r'\bcomponent\s+(\w+)\s*:', f.read()))
    except OSError:
        pass
    folder_layouts = {n[:-4] for n in os.listdir(os.path.dirname(path) or ".") if n.endswith(".qml")}
    if owner in inline or owner in folder_layouts or owner in ours.layouts:
        return False
    if owner not in ours.cxx:
        return True
    declared = ours.property_type(owner, prop)
    return declared is not None and not OUR_CXX_TYPE.match(declared)


def handover_faults(report, ours):
    faults = []
    for entry in report.get("files", []):
        path = entry.get("filename", "")
        for warning in entry.get("warnings", []):
            message = warning.get("message", "")
            line = warning.get("line", 0)
            no_type = NO_TYPE.match(message)
            if no_type:
                if not qt_typing_gap(path, warning, no_type.group(1), ours):
                    faults.append((path, line, message))
                continue
            unresolved = UNRESOLVED.match(message)
            if unresolved:
                # Qt's own C++ names that its descriptions leave out (QQuickItem) are no hand-over.
                if not QT_CXX_NAME.match(unresolved.group(1)):
                    faults.append((path, line, message))
                continue
            wrong = WRONG_OBJECT.match(message)
            if wrong:
                # Between Qt's own types (QSizeF to QSize, an item's parent) it is none either.
                if OUR_CXX_TYPE.match(wrong.group(1)) or OUR_CXX_TYPE.match(wrong.group(2)):
                    faults.append((path, line, message))
                continue
            match = NOT_FOUND.search(message)
            if match and not QT_TYPE.match(match.group(1)):
                faults.append((path, line, message))
    return faults


# What a layout declares it is handed, untyped.
UNTYPED_DECLARATION = re.compile(r'^\s*(?:(?:required|readonly|default)\s+)*property\s+QtObject\s+(\w+)')
def untyped_declarations(path):
    faults = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = UNTYPED_DECLARATION.match(line)
            if match:
                faults.append((path, number, f'Property "{match.group(1)}" is declared as QtObject, not as the type handed in'))
    return faults


def lint(qmllint, qml_dir, files):
    out = subprocess.run([qmllint, "--json", "-", "-I", qml_dir, *files],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return json.loads(out.stdout)
    except json.JSONDecodeError:
        sys.stderr.write(out.stdout + out.stderr)
        raise SystemExit("qmllint gave no report")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    root, qml_dir, qmllint = sys.argv[1:4]
    chosen = sys.argv[4:]
    if chosen:
        files = [os.path.abspath(f) for f in chosen]
    else:
        # Every layout: each one is handed what it shows, none is exempt.
        files = []
        for folder, _, names in os.walk(os.path.join(root, "src")):
            for name in sorted(names):
                if name.endswith(".qml"):
                    files.append(os.path.abspath(os.path.join(folder, name)))

    faults = handover_faults(lint(qmllint, qml_dir, sorted(files)), OurTypes(qml_dir))
    for path in files:
        faults += untyped_declarations(path)
    for path, line, message in sorted(faults, key=lambda f: (os.path.abspath(f[0]), f[1], f[2])):
        print(f"{os.path.relpath(os.path.abspath(path), root)}:{line}: {message}")
    if faults:
        return 1
    print(f"{len(files)} QML files checked, every hand-over typed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
