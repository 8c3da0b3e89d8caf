#!/usr/bin/env python3
"""Writes the QML face of the text catalog: a QObject class with one notifying property per fixed
text and one typed invokable per text with placeholders or a count.

moc reads no X-macro, so the lines it must see are written out here from app_text_catalog.h.
Usage: gen_app_texts.py <catalog> <output header>

Exits with status 1 (and names the entry) when an entry lacks a language or a form, when a key is
used twice or would hide a member of QObject, or when the forms of an entry disagree on their
placeholders; the compiler checks the same, this only says it first and in one line.
"""

import os
import re
import sys

FORMS = {"OXLEN_TEXT": 3, "OXLEN_FORMAT": 3, "OXLEN_PLURAL": 6}

# Names a property or method of the class must not take: QObject's own members, the QML object's
# attached names and the class's own members.
RESERVED = {
    "objectName", "parent", "children", "deleteLater", "destroyed", "objectNameChanged", "connect",
    "disconnect", "tr", "metaObject", "event", "eventFilter", "property", "setProperty", "signalsBlocked",
    "blockSignals", "thread", "moveToThread", "startTimer", "killTimer", "findChild", "findChildren",
    "setParent", "installEventFilter", "removeEventFilter", "dumpObjectInfo", "dumpObjectTree",
    "dynamicPropertyNames", "bindableObjectName", "isWidgetType", "isWindowType", "isQuickItemType",
    "inherits", "sender", "senderSignalIndex", "receivers", "isSignalConnected", "customEvent",
    "childEvent", "timerEvent", "connectNotify", "disconnectNotify", "toString",
    "language", "languageChanged", "setLanguage", "localizations",
}


class CatalogError(Exception):
    pass


def tokens(text):
    """C++ tokens of the catalog: identifiers, string literals (decoded), and punctuation; comments
    and preprocessor lines skipped. Each token is (kind, value, line)."""
    i, line, n = 0, 1, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                    line += 1
                i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise CatalogError(f"line {line}: unterminated comment")
            line += text.count("\n", i, end)
            i = end + 2
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word in ("u8", "u", "U", "L"):
                i = j
                continue  # an encoding prefix: the literal follows
            yield ("ident", word, line)
            i = j
            continue
        if c == '"':
            value, i, line = string_literal(text, i, line)
            yield ("string", value, line)
            continue
        yield ("punct", c, line)
        i += 1


def string_literal(text, i, line):
    out = []
    i += 1
    start_line = line
    while True:
        if i >= len(text) or text[i] == "\n":
            raise CatalogError(f"line {start_line}: unterminated string")
        c = text[i]
        if c == '"':
            return "".join(out), i + 1, line
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = text[i + 1]
        simple = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "?": "?", "a": "\a",
                  "b": "\b", "f": "\f", "v": "\v"}
        if e in simple:
            out.append(simple[e])
            i += 2
        elif e in "uU":
            width = 4 if e == "u" else 8
            out.append(chr(int(text[i + 2:i + 2 + width], 16)))
            i += 2 + width
        elif e == "x":
            j = i + 2
            while j < len(text) and text[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(chr(int(text[i + 2:j], 16)))
            i = j
        elif e in "01234567":
            j = i + 1
            while j < len(text) and j < i + 4 and text[j] in "01234567":
                j += 1
            out.append(chr(int(text[i + 1:j], 8)))
            i = j
        else:
            raise CatalogError(f"line {line}: unknown escape \\{e}")


def entries(text):
    """The catalog's entries as (macro, key, [forms], line)."""
    toks = list(tokens(text))
    pos = 0

    def expect(kind, value=None):
        nonlocal pos
        if pos >= len(toks):
            raise CatalogError("unexpected end of the catalog")
        tok = toks[pos]
        if tok[0] != kind or (value is not None and tok[1] != value):
            raise CatalogError(f"line {tok[2]}: expected {value or kind}, found {tok[1]!r}")
        pos += 1
        return tok

    found = []
    while pos < len(toks):
        kind, value, line = toks[pos]
        if kind != "ident" or value not in FORMS:
            raise CatalogError(f"line {line}: expected an entry, found {value!r}")
        pos += 1
        expect("punct", "(")
        key = expect("ident")[1]
        forms = []
        while True:
            tok = expect("punct")
            if tok[1] == ")":
                break
            if tok[1] != ",":
                raise CatalogError(f"line {tok[2]}: expected ',' or ')' in {key}")
            parts = []
            while pos < len(toks) and toks[pos][0] == "string":
                parts.append(toks[pos][1])
                pos += 1
            if not parts:
                raise CatalogError(f"line {tok[2]}: {key}: expected a text")
            forms.append("".join(parts))
        found.append((value, key, forms, line))
    return found


PLACEHOLDER = re.compile(r"\{(\d|n|n:grouped)\}")


def positional(text):
    return sorted({int(m.group(1)) for m in PLACEHOLDER.finditer(text) if m.group(1).isdigit()})


def check(entries_):
    seen = {}
    for macro, key, forms, line in entries_:
        where = f"line {line}: {key}"
        if len(forms) != FORMS[macro]:
            raise CatalogError(f"{where}: {macro} needs {FORMS[macro]} texts (every language), has {len(forms)}")
        if not re.fullmatch(r"[a-z][A-Za-z0-9]*", key):
            raise CatalogError(f"{where}: a key is lowerCamelCase")
        if key in RESERVED:
            raise CatalogError(f"{where}: the key hides a member of the texts object")
        if key in seen:
            raise CatalogError(f"{where}: the key is already used on line {seen[key]}")
        seen[key] = line
        if any(not f for f in forms):
            raise CatalogError(f"{where}: a text is empty")
        masks = [positional(f) for f in forms]
        if any(m != masks[0] for m in masks):
            raise CatalogError(f"{where}: the languages disagree on their placeholders")
        if masks[0] != list(range(len(masks[0]))):
            raise CatalogError(f"{where}: placeholders must be {{0}} .. {{k-1}} without gaps")
        if macro == "OXLEN_TEXT" and "{" in "".join(forms):
            raise CatalogError(f"{where}: a fixed text holds a brace")
        if macro == "OXLEN_FORMAT" and any(m.group(1) in ("n", "n:grouped") for f in forms
                                           for m in PLACEHOLDER.finditer(f)):
            raise CatalogError(f"{where}: a count outside a plural entry")


def header(entries_):
    props, members, invokables = [], [], []
    for macro, key, forms, _ in entries_:
        count = len(positional(forms[0]))
        if macro == "OXLEN_TEXT":
            props.append(f"    Q_PROPERTY(QString {key} READ {key} NOTIFY languageChanged)")
            members.append(f"    QString {key}() const {{ return l10n_->{key}(); }}")
            continue
        params = [f"const QString& a{i}" for i in range(count)]
        args = [f"a{i}" for i in range(count)]
        if macro == "OXLEN_PLURAL":
            params.insert(0, "int count")
            args.insert(0, "count")
        invokables.append(f"    Q_INVOKABLE QString {key}({', '.join(params)}) const {{\n"
                          f"        return l10n_->{key}({', '.join(args)});\n    }}")
    return "\n".join([
        "// Written by scripts/gen_app_texts.py from app/l10n/app_text_catalog.h: do not edit.",
        "#pragma once",
        "",
        '#include "l10n/app_localizations.h"',
        "",
        "#include <QObject>",
        "#include <QString>",
        "",
        "namespace oxlen {",
        "",
        "// The catalog as seen from QML: a property per fixed text, an invokable per text with",
        "// placeholders or a count; all of them change with languageChanged.",
        "class AppTextsBase : public QObject {",
        "    Q_OBJECT",
        "    Q_PROPERTY(QString language READ language NOTIFY languageChanged)",
        *props,
        "",
        "public:",
        "    // \"tr\", \"en\" or \"de\".",
        "    QString language() const { return l10n_->localeName(); }",
        *members,
        "",
        *invokables,
        "",
        "Q_SIGNALS:",
        "    void languageChanged();",
        "",
        "protected:",
        "    explicit AppTextsBase(const AppLocalizations& l10n, QObject* parent) : QObject(parent), l10n_(&l10n) {}",
        "",
        "    const AppLocalizations* l10n_;",
        "};",
        "",
        "}  // namespace oxlen",
        "",
    ])


def main(argv):
    if len(argv) != 3:
        print("usage: gen_app_texts.py <catalog> <output header>", file=sys.stderr)
        return 2
    catalog, output = argv[1], argv[2]
    try:
        with open(catalog, encoding="utf-8") as f:
            found = entries(f.read())
        check(found)
    except CatalogError as e:
        print(f"{catalog}: {e}", file=sys.stderr)
        return 1
    text = header(found)
    # Rewritten only when it changes, so that an unchanged catalog recompiles nothing.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
