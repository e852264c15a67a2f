#!/usr/bin/env bash
# Loads the HTML of each sample in headless chromium and compares the text
# of its DOM, paragraph by paragraph, with the sample's expected text.
# Without chromium the test is skipped (exit 77), except under CI=true,
# where it fails.
# Usage: run.sh ENWCONV DOM_TEXT EXAMPLES_DIR SAMPLE...
set -u
enwconv=$1
dom_text=$2
ex=$3
shift 3

browser=""
for b in chromium chromium-browser google-chrome; do
    if command -v "$b" >/dev/null 2>&1; then
        browser=$b
        break
    fi
done
if [ -z "$browser" ]; then
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL: no chromium, and CI=true (scripts/install-deps installs it)"
        exit 1
    fi
    echo "SKIP: no chromium"
    exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
args=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
      --disable-sync --user-data-dir="$tmp/profile")
[ "$(id -u)" -eq 0 ] && args+=(--no-sandbox)

failures=0
for s in "$@"; do
    # 3: converted with a warning (the cut sample's damage).
    "$enwconv" --to html -o "$tmp/$s.html" "$ex/$s.enw" 2>/dev/null
    rc=$?
    [ $rc -eq 0 ] || [ $rc -eq 3 ] || { echo "FAIL: $s: enwconv"; failures=$((failures + 1)); continue; }
    if ! timeout 120 "$browser" "${args[@]}" --dump-dom "file://$tmp/$s.html" >"$tmp/$s.dom" 2>"$tmp/$s.log"; then
        echo "FAIL: $s: $browser did not load the page"
        tail -n 20 "$tmp/$s.log"
        failures=$((failures + 1))
        continue
    fi
    "$dom_text" <"$tmp/$s.dom" >"$tmp/$s.domtext"
    if ! diff -u "$ex/$s.txt" "$tmp/$s.domtext"; then
        echo "FAIL: $s: the browser's text differs from $s.txt"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "browser: all passed"
