#!/usr/bin/env bash
# The manual page renders without warnings, and names every option that
# `enwconv --help` prints.
# Usage: man_page.sh ENWCONV MANPAGE
set -euo pipefail
enwconv=$1
page=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

groff -man -Tutf8 -ww -z "$page" 2>"$tmp/warnings"
if [ -s "$tmp/warnings" ]; then
    echo "FAIL: $page renders with warnings:"; cat "$tmp/warnings"; exit 1
fi
# Plain text, with no bold or underline by overstriking.
groff -man -Tutf8 -P-cbou "$page" >"$tmp/page.txt"
grep -q '^EXIT STATUS' "$tmp/page.txt" || { echo "FAIL: $page has no EXIT STATUS"; exit 1; }

# The option column of --help: each line that starts with a dash, up to the
# first two spaces; "-o,--output FILE" gives -o and --output.
"$enwconv" --help | sed -n 's/^ \{1,\}\(-[^ ]*\).*/\1/p' | tr ',' '\n' | sed 's/[:=].*//' >"$tmp/options"
[ -s "$tmp/options" ] || { echo "FAIL: no options in enwconv --help"; exit 1; }

# Each option heads an entry of OPTIONS: a line indented as a heading (the
# entries' text is indented further), holding the option as a word.
sed -n '/^OPTIONS/,/^[A-Z]/p' "$tmp/page.txt" | grep -E '^ {7}-' >"$tmp/headings" || true
missing=0
while read -r option; do
    if ! grep -qE -- "(^|[^-[:alnum:]])${option}([^-[:alnum:]]|\$)" "$tmp/headings"; then
        echo "FAIL: $option is in enwconv --help but heads no entry of OPTIONS in $page"
        missing=1
    fi
done <"$tmp/options"
[ "$missing" -eq 0 ] || exit 1
echo "man page: all $(wc -l <"$tmp/options") options described"
