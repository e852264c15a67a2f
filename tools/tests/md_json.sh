#!/usr/bin/env bash
# --to md and --to json over the samples and a set of builder documents,
# read back by pandoc and checked against the schema (check_md_json.py).
# Usage: md_json.sh ENWCONV WRITE_FORMAT_DOCS SCHEMA EXAMPLES_DIR
set -eu
enwconv=$1
write_docs=$2
schema=$3
ex=$4
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$write_docs" "$tmp"
exec /usr/bin/python3 "$here/check_md_json.py" "$enwconv" "$schema" "$ex"/*.enw "$tmp"/*.enw
