#!/usr/bin/env python3
"""Reads the include lines and a few calls of app/ and fails on any that breaks the house rules.

Usage: check_house_rules.py <checkout> [--exceptions FILE]

Rules (each finding names the file, the line and the rule):
  upward-include   an include that points up the layers: core <- features <- providers <-
                   shared widgets <- screens. A file under a folder named screens, widgets or
                   dialogs is UI (kiv_ui); app/widgets and app/core/widgets are the shared
                   widgets, every other UI file is a screen.
  locator          in UI code: `X::instance()`, `getIt()` or a static read of `RbacSession`
                   (its constants, kSomething, are fine). Screens get what they need by constructor.
  foreign-changed  `changed()` emitted on another object: only a holder emits its own (`emit
                   changed()`, `this->changed()`, or `self->changed()` in the holder's coroutines).
  colour           a literal colour in UI code: QColor(...)/QColor{...} or QColor::fromRgb...(...)
                   built from numbers or a string, a 0xAARRGGBB literal, Qt's named colours
                   (Qt::white ...), or a hex colour / rgb() / rgba() in a string. The theme
                   (app/core/theme) holds every colour; QColor::fromRgba(value) of data is fine.

The exceptions file lists known findings still waiting for their fix, one "path rule" a line
("#" starts a comment). A listed pair that no longer breaks its rule is an error too, so the
list only shrinks. The layers and the colour rule take no exceptions.
"""

import os
import re
import sys

RULES = ("upward-include", "locator", "foreign-changed", "colour")
NO_EXCEPTIONS = {"upward-include", "colour"}

CORE, FEATURES, PROVIDERS, SHARED_WIDGETS, SCREENS = range(5)
LAYER_NAMES = ["core", "features", "providers", "shared widgets", "screens"]
UI_FOLDER = re.compile(r"(^|/)(screens|widgets|dialogs)/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LOCATOR = [
    # Qt's own (QCoreApplication::instance()) is no locator.
    (re.compile(r"\b(?!Q[A-Z])([A-Za-z_]\w*)::instance\s*\(\s*\)"), "{0}::instance()"),
    (re.compile(r"\bgetIt\s*(<[^>]*>)?\s*\("), "getIt()"),
    (re.compile(r"\bRbacSession::(?!k[A-Z])([A-Za-z_]\w*)"), "RbacSession::{0}"),
]
# `Toast* Toast::instance() { ... }` defines the accessor rather than reading it.
INSTANCE_DEFINITION = re.compile(r"^\s*[\w:<>]+\s*[&*]?\s*\w+::instance\s*\(\s*\)\s*(\{.*)?$")
EMITTED_CHANGED = re.compile(r"([A-Za-z_][\w\.\->\[\]]*?)\s*(\.|->)\s*changed\s*\(\s*\)")
OWN_CHANGED = {"this", "self"}

_NUMBER = r"(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d*)?[fFuU]?)"
COLOUR = [
    # QColor(1, 2, 3) / QColor{...} / QColor name(0x12, ...) / QColor("#123456")
    re.compile(r"\bQColor\s*(?:[A-Za-z_]\w*\s*)?[({]\s*(?:" + _NUMBER + r"\s*[,)}]|\"|QStringLiteral|u\"|Qt::)"),
    re.compile(r"\bQColor::fromRgb[AF]?\w*\s*\(\s*" + _NUMBER),
    re.compile(r"\bQColor::fromHs[lv]\w*\s*\(\s*" + _NUMBER),
    re.compile(r"\b0[xX][Ff][Ff][0-9A-Fa-f]{6}[uU]?\b"),
    re.compile(r"\bQt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|"
               r"darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)\b"),
]
STRING_LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')
COLOUR_IN_TEXT = re.compile(r"#[0-9A-Fa-f]{3}(?:[0-9A-Fa-f]{3})?(?:[0-9A-Fa-f]{2})?\b|\brgba?\s*\(")
THEME = "app/core/theme/"


def strip_comments(text):
    """The source with comments blanked (line numbers kept); string literals stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("R\"", i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append(text[i:end])
            i = end
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def layer_of(rel):
    """The layer of a path relative to the checkout (app/...), or None outside the layers."""
    if not rel.startswith("app/"):
        return None
    inner = rel[len("app/"):]
    if UI_FOLDER.search(inner):
        if inner.startswith("widgets/") or inner.startswith("core/widgets/"):
            return SHARED_WIDGETS
        return SCREENS
    if inner.startswith("core/"):
        return CORE
    if inner.startswith("features/") or inner.startswith("services/"):
        return FEATURES
    if inner.startswith("providers/"):
        return PROVIDERS
    return None


def resolve(root, rel, target):
    """The checkout-relative path an include names, or None when it is not one of ours."""
    for base in ("app", os.path.dirname(rel)):
        candidate = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def findings_of(root, rel, text):
    layer = layer_of(rel)
    ui = layer in (SHARED_WIDGETS, SCREENS)
    code = strip_comments(text)
    found = []
    for number, line in enumerate(code.split("\n"), 1):
        m = INCLUDE.match(line)
        if m and layer is not None:
            target = resolve(root, rel, m.group(1))
            target_layer = layer_of(target) if target else None
            if target_layer is not None and target_layer > layer:
                found.append((rel, number, "upward-include",
                              f"{LAYER_NAMES[layer]} includes {LAYER_NAMES[target_layer]}: {target}"))
            continue
        if ui and not INSTANCE_DEFINITION.match(line):
            for pattern, label in LOCATOR:
                for hit in pattern.finditer(line):
                    found.append((rel, number, "locator", label.format(*[g or "" for g in hit.groups()])))
        for hit in EMITTED_CHANGED.finditer(line):
            owner = hit.group(1)
            if owner not in OWN_CHANGED:
                found.append((rel, number, "foreign-changed", f"{owner}{hit.group(2)}changed()"))
        if ui and not rel.startswith(THEME):
            hits = [h.group(0) for p in COLOUR for h in p.finditer(line)]
            for literal in STRING_LITERAL.finditer(line):
                hits += [h.group(0) for h in COLOUR_IN_TEXT.finditer(literal.group(0))]
            for h in hits:
                found.append((rel, number, "colour", h.strip()))
    return found


def scan(root):
    found = []
    app = os.path.join(root, "app")
    for folder, _, files in os.walk(app):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                found += findings_of(root, rel, f.read())
    return sorted(found)


def read_exceptions(path):
    allowed = {}
    errors = []
    if not path or not os.path.isfile(path):
        return allowed, errors
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            where = f"{os.path.basename(path)}:{number}"
            if len(parts) != 2 or parts[1] not in RULES:
                errors.append(f"{where}: expected '<path> <rule>' with a rule of {', '.join(RULES)}")
            elif parts[1] in NO_EXCEPTIONS:
                errors.append(f"{where}: the {parts[1]} rule takes no exceptions")
            else:
                allowed[(parts[0], parts[1])] = where
    return allowed, errors


def check(root, exceptions_path):
    """The lines to print and whether the checkout keeps the rules."""
    allowed, errors = read_exceptions(exceptions_path)
    found = scan(root)
    seen = set()
    out = list(errors)
    for rel, number, rule, what in found:
        if (rel, rule) in allowed:
            seen.add((rel, rule))
            continue
        out.append(f"{rel}:{number}: [{rule}] {what}")
    for key, where in sorted(allowed.items(), key=lambda kv: kv[1]):
        if key not in seen:
            out.append(f"{where}: {key[0]} no longer breaks '{key[1]}': remove it from the list")
    return out, not out


def main(argv):
    args = argv[1:]
    exceptions = None
    if "--exceptions" in args:
        i = args.index("--exceptions")
        exceptions = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    if exceptions is None:
        exceptions = os.path.join(root, "tools", "house_rules_exceptions.txt")
    lines, ok = check(root, exceptions)
    for line in lines:
        print(line)
    if not ok:
        print(f"house rules: {len(lines)} problem(s)", file=sys.stderr)
        return 1
    print("house rules: kept")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
