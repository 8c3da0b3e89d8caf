#!/bin/bash
# Every C++ file of the repository follows .clang-format; `make format` fixes what this lists.
set -u
cd "$(dirname "$0")/.." || exit 2
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)"
    exit 1
fi
unformatted=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 50 -P "$(nproc)" clang-format --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    echo "check-format: these files differ from .clang-format (run make format):"
    echo "$unformatted" | sed 's/^/  /'
    exit 1
fi
echo "check-format: ok"
