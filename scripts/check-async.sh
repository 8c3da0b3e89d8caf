#!/bin/bash
# Every QFuture continuation under app/ names where it runs: a `.then(` whose only argument is the
# continuation runs on whichever thread completes the future, where it must not touch state of the
# UI thread. Such calls take a context object (or thenOn), or a launch policy when the continuation
# touches nothing but its promise. A deliberate exception carries the comment
# "// then-without-context: <why>" on its line or the line before. Prints every call left and fails
# when there is one. An argument names another folder to check instead of app/.
set -u
cd "$(dirname "$0")/.." || exit 2

exec python3 - "${1:-app}" <<'EOF'
import os
import re
import sys

root = sys.argv[1]
marker = re.compile(r"//\s*then-without-context:\s*\S")


def blank_comments_and_literals(text):
    """The text with comments, string and character literals replaced by spaces (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "'" and i > 0 and text[i - 1].isdigit():  # a digit separator
            out.append(c)
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def first_argument_is_all(code, open_at):
    """True when the call whose "(" is at open_at has a single argument (or starts with a lambda)."""
    depth = 0
    i = open_at
    start = None
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
            if depth == 1 and c == "(":
                start = i + 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return True
        elif c == "," and depth == 1:
            return code[start:i].lstrip().startswith("[")
        i += 1
    return True


found = []
for folder, _, files in os.walk(root):
    for name in sorted(files):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = blank_comments_and_literals(text)
        lines = text.split("\n")
        for m in re.finditer(r"(\.|->)\s*then\s*\(", code):
            if not first_argument_is_all(code, m.end() - 1):
                continue
            line = code.count("\n", 0, m.start())
            if marker.search(lines[line]) or (line > 0 and marker.search(lines[line - 1])):
                continue
            found.append(f"  {path}:{line + 1}: {lines[line].strip()}")

if found:
    print("check-async: QFuture::then without a context object or a launch policy:")
    print("\n".join(found))
    print('check-async: pass a context (or use thenOn), a launch policy, or mark the call with '
          '"// then-without-context: <why>"')
    sys.exit(1)
print("check-async: ok")
EOF
