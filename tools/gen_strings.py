#!/usr/bin/env python3
"""Turns the string tables (app/resources/strings/*.json) into typed getters of AppStrings.

Usage: gen_strings.py <output dir> <table.json>...

Writes into <output dir>/kiv_strings/:
  app_strings_entries.inc   member declarations, included inside class AppStrings
  app_strings_<table>.cpp   per table file: its texts (UTF-16 arrays) and its member definitions
  app_strings_probes.inc    a key -> call table used by the tests only

A table file holds {"area", "tables", "latin", "entries": [...]}. Each entry has a "key", a
"kind", "params" ("name:type"), the texts and "origin" ("given" when the Arabic is prescribed,
"ours" when we wrote it). Kinds:
  plain       "en", "ar"
  message     "en", "ar" templates with {param} or {param|method} placeholders
  plural      "count" names the count parameter; "en_one" (count 1) and "en" (any other);
              "ar" and optionally "ar_one" (1), "ar_two" (2), "ar_few" (3 to 10)
  translator  "map": [[value, en, ar], ...]; an unknown value answers "fallback" (a parameter)
  list        "items": [[en, ar], ...], answered as a new QStringList
  recipe      declared here, written by hand (app/core/locale/app_strings_recipes.cpp)
"internal": true makes an entry a private piece for the hand-written recipes.
Every value a getter puts into an Arabic text sits in a Unicode isolate, so that a Latin name, an
address or an amount keeps its own direction inside the right-to-left sentence: numbers and
amounts (int and real values, a text value named as one, a money method) between LRI and PDI, any
other value between FSI and PDI, which takes the direction of the value's first letter. Screens
pass values bare. English texts get none: the Latin fonts have no glyph for the isolates, and the
fallback font Qt takes for them would make every such line taller.
In the Arabic texts <lrm> stands for one U+200E LEFT-TO-RIGHT MARK, and <lri> … <pdi> keep a
stretch of the sentence left to right as one piece (a value and its unit, "{n}%", "{a} / {b}").
Any fault in a table stops the build with a message naming the file and key.
"""

import json
import os
import re
import sys

LRM = "\u200e"
LRI, FSI, PDI = "\u2066", "\u2068", "\u2069"
BIDI_CONTROLS = {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", LRI, "\u2067", FSI, PDI}
# Text values that hold a number or an amount (already formatted by the caller), and the methods
# that format money: these read left to right in either language.
NUMBER_NAMES = {"amount", "cost", "price", "n", "total", "done", "pending", "sent", "received", "size", "ratio", "sheets",
                "ram", "data", "active", "validity"}
MONEY_METHODS = {"ovYer"}
MARKER_BASE = 0xE000

CPP_TYPES = {
    "int": "qint64",
    "text": "const QString&",
    "real": "double",
    "bool": "bool",
    "texts": "const QStringList&",
    "opttext": "const std::optional<QString>&",
    "autoconnect": "RouterAutoConnectResult",
}
RETURN_TYPES = {"text": "QString", "list": "QStringList", "real": "double", "opttext": "std::optional<QString>"}
KINDS = {"plain", "message", "plural", "translator", "list", "recipe"}
ORIGINS = {"given", "ours"}
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)(?:\|([A-Za-z][A-Za-z0-9]*))?\}")
KEY = re.compile(r"^[a-z][A-Za-z0-9]*$")


class TableError(Exception):
    pass


def fail(where, message):
    raise TableError(f"{where}: {message}")


def cpp_literal(text):
    out = ['u"']
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code > 0xFFFF:
            out.append(f"\\U{code:08X}")
        elif code >= 0xA0:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\x{code:02X}" + '""')  # stop the hex escape at once
    out.append('"')
    return "".join(out)


def parse_params(where, entry):
    params = []
    for spec in entry.get("params", []):
        if ":" not in spec:
            fail(where, f"parameter '{spec}' lacks a type")
        name, ptype = spec.split(":", 1)
        if ptype not in CPP_TYPES:
            fail(where, f"parameter '{name}' has an unknown type '{ptype}'")
        if any(p[0] == name for p in params):
            fail(where, f"parameter '{name}' given twice")
        params.append((name, ptype))
    return params


def check_text(where, text, field, arabic):
    if not isinstance(text, str) or text == "":
        fail(where, f"'{field}' is missing or empty")
    if LRM in text:
        fail(where, f"'{field}' holds a raw U+200E: write <lrm>")
    if not arabic and any(mark in text for mark in ("<lrm>", "<lri>", "<pdi>")):
        fail(where, f"'{field}' is English but holds a direction mark")
    if any(ch in BIDI_CONTROLS for ch in text):
        fail(where, f"'{field}' holds a raw embedding or isolate: values are isolated by the getter")
    if text.count("<lri>") != text.count("<pdi>"):
        fail(where, f"'{field}' opens and closes <lri> … <pdi> unevenly")
    for ch in text:
        if MARKER_BASE <= ord(ch) <= 0xF8FF:
            fail(where, f"'{field}' holds a private-use character")


class Template:
    """A text with its placeholders turned into markers. Marker i stands for exprs[i], the C++
    expression of a value; the expressions are shared by all texts of one entry (see Args)."""

    def __init__(self, where, text, params, field, arabic, args):
        check_text(where, text, field, arabic)
        text = text.replace("<lrm>", LRM).replace("<lri>", LRI).replace("<pdi>", PDI)
        types = dict(params)
        self.names = []
        pieces = []
        pos = 0
        for m in PLACEHOLDER.finditer(text):
            pieces.append(text[pos:m.start()])
            name, method = m.group(1), m.group(2)
            if name not in types:
                fail(where, f"'{field}' uses the unknown placeholder {{{name}}}")
            ptype = types[name]
            if method:
                expr = f"{method}({name})"
            elif ptype == "int":
                expr = f"QString::number({name})"
            elif ptype == "text":
                expr = name
            else:
                fail(where, f"'{field}': a {ptype} parameter needs a method to become text")
            ltr = ptype in ("int", "real") if not method else method in MONEY_METHODS
            ltr = ltr or (not method and ptype == "text" and name in NUMBER_NAMES)
            marker = chr(MARKER_BASE + args.index(expr))
            pieces.append((LRI if ltr else FSI) + marker + PDI if arabic else marker)
            self.names.append(name)
            pos = m.end()
        pieces.append(text[pos:])
        self.text = "".join(pieces)
        if "{" in self.text or "}" in self.text:
            fail(where, f"'{field}' holds a malformed placeholder")


class Args(list):
    """The value expressions of one entry, each computed once for whichever text is chosen."""

    def index(self, expr):
        if expr not in self:
            self.append(expr)
        return list.index(self, expr)

    def call(self, view):
        if not self:
            return f"text({view})"
        return f"fill({view}, {{{', '.join(self)}}})"


def signature(name, params, returns="text", owner=""):
    args = ", ".join(f"{CPP_TYPES[t]} {n}" for n, t in params)
    return f"{RETURN_TYPES[returns]} {owner}{name}({args}) const"


class Generator:
    def __init__(self):
        self.public_decls = []
        self.private_decls = []
        self.probes = []
        self.keys = {}
        self.files = {}  # area -> (English texts, Arabic texts, definitions)

    def begin(self, area):
        if area in self.files:
            fail(area, "two tables share this area name")
        self.en, self.ar, self.defs = [], [], []
        self.files[area] = (self.en, self.ar, self.defs)

    def add_en(self, text):
        self.en.append(text)
        return len(self.en) - 1

    def add_ar(self, text):
        self.ar.append(text)
        return len(self.ar) - 1

    def entry(self, path, entry):
        key = entry.get("key")
        where = f"{os.path.basename(path)}: {key}"
        if not isinstance(key, str) or not KEY.match(key):
            fail(where, "the key must be a lowerCamelCase name")
        if key in self.keys:
            fail(where, f"the key is also in {self.keys[key]}")
        self.keys[key] = os.path.basename(path)
        kind = entry.get("kind")
        if kind not in KINDS:
            fail(where, f"unknown kind '{kind}'")
        if entry.get("origin") not in ORIGINS:
            fail(where, "origin must be 'given' or 'ours'")
        params = parse_params(where, entry)
        internal = bool(entry.get("internal", False))
        getattr(self, "kind_" + kind)(where, key, entry, params, internal)

    def declare(self, decl, internal, comment=None):
        target = self.private_decls if internal else self.public_decls
        target.append(f"    {decl};")

    def probe(self, key, kind, params, returns="text"):
        if returns != "text" or any(t not in ("int", "text", "real", "bool") for _, t in params):
            return
        conv = []
        for i, (_, t) in enumerate(params):
            a = f"a.value({i})"
            conv.append({"int": f"{a}.toLongLong()", "text": a, "real": f"{a}.toDouble()",
                         "bool": f"({a} == QLatin1String(\"true\"))"}[t])
        types = ",".join(t for _, t in params)
        self.probes.append(
            f'    {{"{key}", "{kind}", "{types}", [](const AppStrings& s, const QStringList& a) '
            f'{{ Q_UNUSED(a); return s.{key}({", ".join(conv)}); }}}},')

    def kind_plain(self, where, key, entry, params, internal):
        if params:
            fail(where, "a plain entry takes no parameters")
        e = self.add_en(Template(where, entry.get("en"), [], "en", False, Args()).text)
        a = self.add_ar(Template(where, entry.get("ar"), [], "ar", True, Args()).text)
        self.declare(signature(key, []), internal)
        self.defs.append(f"{signature(key, [], owner='AppStrings::')} {{ return text(choose(kEn[{e}], kAr[{a}])); }}")
        if not internal:
            self.probe(key, "plain", params)

    def kind_message(self, where, key, entry, params, internal):
        if not params:
            fail(where, "a message entry takes parameters")
        args = Args()
        en = Template(where, entry.get("en"), params, "en", False, args)
        ar = Template(where, entry.get("ar"), params, "ar", True, args)
        e, a = self.add_en(en.text), self.add_ar(ar.text)
        self.declare(signature(key, params), internal)
        self.defs.append(
            f"{signature(key, params, owner='AppStrings::')}\n{{\n"
            f"    return {args.call(f'choose(kEn[{e}], kAr[{a}])')};\n}}")
        if not internal:
            self.probe(key, "message", params)

    def kind_plural(self, where, key, entry, params, internal):
        count = entry.get("count")
        if count not in dict(params) or dict(params)[count] != "int":
            fail(where, "'count' must name an int parameter")
        args = Args()
        en_one = self.add_en(Template(where, entry.get("en_one"), params, "en_one", False, args).text)
        en = self.add_en(Template(where, entry.get("en"), params, "en", False, args).text)
        ar = self.add_ar(Template(where, entry.get("ar"), params, "ar", True, args).text)
        forms = {}
        for field in ("ar_one", "ar_two", "ar_few"):
            if field in entry:
                forms[field] = self.add_ar(Template(where, entry[field], params, field, True, args).text)
        # The Arabic form by the count (one, two, three to ten, any other), else the English one.
        ar_expr = str(ar)
        if "ar_few" in forms:
            ar_expr = f"({count} >= 3 && {count} <= 10 ? {forms['ar_few']} : {ar_expr})"
        if "ar_two" in forms:
            ar_expr = f"({count} == 2 ? {forms['ar_two']} : {ar_expr})"
        if "ar_one" in forms:
            ar_expr = f"({count} == 1 ? {forms['ar_one']} : {ar_expr})"
        view = f"choose(kEn[{count} == 1 ? {en_one} : {en}], kAr[{ar_expr}])"
        self.declare(signature(key, params), internal)
        self.defs.append(f"{signature(key, params, owner='AppStrings::')}\n{{\n    return {args.call(view)};\n}}")
        if not internal:
            self.probe(key, "plural", params)

    def kind_translator(self, where, key, entry, params, internal):
        if not params or params[0][1] != "text":
            fail(where, "a translator takes the value as its first (text) parameter")
        fallback = entry.get("fallback", params[0][0])
        if fallback not in dict(params):
            fail(where, "'fallback' must name a parameter")
        value = params[0][0]
        lines = [f"{signature(key, params, owner='AppStrings::')}\n{{"]
        rows = entry.get("map") or fail(where, "a translator needs its 'map'")
        seen = set()
        for row in rows:
            if len(row) != 3:
                fail(where, "each map row is [value, English, Arabic]")
            v, en, ar = row
            if v in seen:
                fail(where, f"the value '{v}' is mapped twice")
            seen.add(v)
            e = self.add_en(Template(where, en, [], f"map {v} en", False, Args()).text)
            a = self.add_ar(Template(where, ar, [], f"map {v} ar", True, Args()).text)
            lines.append(f"    if ({value} == QStringView({cpp_literal(v)}))\n        return text(choose(kEn[{e}], kAr[{a}]));")
        lines.append(f"    return {fallback};\n}}")
        self.declare(signature(key, params), internal)
        self.defs.append("\n".join(lines))
        if not internal:
            self.probe(key, "translator", params)

    def kind_list(self, where, key, entry, params, internal):
        if params:
            fail(where, "a list takes no parameters")
        items = entry.get("items") or fail(where, "a list needs its 'items'")
        picks = []
        for i, (en, ar) in enumerate(items):
            e = self.add_en(Template(where, en, [], f"item {i} en", False, Args()).text)
            a = self.add_ar(Template(where, ar, [], f"item {i} ar", True, Args()).text)
            picks.append(f"text(choose(kEn[{e}], kAr[{a}]))")
        self.declare(signature(key, [], "list"), internal)
        self.defs.append(f"{signature(key, [], 'list', 'AppStrings::')}\n{{\n    return {{{', '.join(picks)}}};\n}}")

    def kind_recipe(self, where, key, entry, params, internal):
        returns = entry.get("returns", "text")
        if returns not in RETURN_TYPES:
            fail(where, f"unknown return type '{returns}'")
        self.declare(signature(key, params, returns), internal)
        if not internal:
            self.probe(key, "recipe", params, returns)

    def write(self, out_dir):
        os.makedirs(out_dir, exist_ok=True)
        banner = "// Generated by tools/gen_strings.py from app/resources/strings: do not edit.\n"
        entries = (banner + "public:\n" + "\n".join(self.public_decls) + "\n\nprivate:\n"
                   + "\n".join(self.private_decls) + "\n\npublic:\n")
        write_if_changed(os.path.join(out_dir, "app_strings_entries.inc"), entries)
        # One source per table, so that the tables compile in parallel and a change to one
        # table recompiles only that one.
        for area, (en, ar, defs) in self.files.items():
            data = [banner, '#include "core/locale/app_strings.h"\n',
                    '#include "core/domain/router_session/router_auto_connect_result.h"\n\nnamespace kiv {\n',
                    "namespace {\nconstexpr QStringView kEn[] = {"]
            data += [f"    {cpp_literal(t)}," for t in en] or ["    {},"]
            data.append("};\n\nconstexpr QStringView kAr[] = {")
            data += [f"    {cpp_literal(t)}," for t in ar] or ["    {},"]
            data.append("};\n}  // namespace\n")
            data += [d + "\n" for d in defs]
            data.append("}  // namespace kiv\n")
            write_if_changed(os.path.join(out_dir, f"app_strings_{area}.cpp"), "\n".join(data))
        probes = (banner + "// Every public entry that answers a text, callable by key with its values as texts:\n"
                  + "// {key, kind, parameter types, call}.\n"
                  + "\n".join(self.probes) + "\n")
        write_if_changed(os.path.join(out_dir, "app_strings_probes.inc"), probes)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = os.path.join(argv[1], "kiv_strings")
    gen = Generator()
    try:
        for path in sorted(argv[2:]):
            with open(path, encoding="utf-8") as f:
                try:
                    table = json.load(f)
                except json.JSONDecodeError as e:
                    fail(os.path.basename(path), f"not valid JSON: {e}")
            gen.begin(os.path.splitext(os.path.basename(path))[0])
            for entry in table.get("entries", []):
                gen.entry(path, entry)
    except TableError as e:
        print(f"string tables: {e}", file=sys.stderr)
        return 1
    gen.write(out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
