#!/usr/bin/env bash
# The viewer's browser test: installs puppeteer-core from the lock file when
# it is missing, makes the builder documents with the native build, and runs
# viewer_test.js on them and on the samples.
# Usage: run.sh VIEWER_DIR NATIVE_BUILD_DIR EXAMPLES_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
viewer="$1" native="$2" examples="$3"
enwconv="$native/enwconv"
maker="$native/tests/web/enw_make_web_documents"
for tool in "$enwconv" "$maker"; do
  if [ ! -x "$tool" ]; then
    echo "viewer test: $tool: missing; build the default preset first" >&2
    exit 1
  fi
done
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --ignore-scripts)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$maker" "$work"
WORK_DIR="$work" node "$here/viewer_test.js" "$viewer" "$enwconv" \
  "$examples"/*.enw "$work"/*.enw "$work/notes.txt"
