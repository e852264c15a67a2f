#!/usr/bin/env bash
# enwconv --identify, the refusal of files that are not documents, the
# warnings of damage and the exit statuses.
# Usage: enwconv_identify.sh ENWCONV EXAMPLES_DIR
set -u
enwconv=$1
ex=$2
. "$(dirname "$0")/test_lib.sh"

printf '%%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%%%EOF\n' >"$tmp/memo.pdf"
# A program of the system's: enwconv's own bytes change with every build,
# and whether a walk of their first 64 KiB refuses them can go either way.
cp "$(command -v cmake)" "$tmp/program"
{ cat "$ex/letter.enw"; printf 'left over'; } >"$tmp/longer.enw"
head -c 300 "$ex/report.enw" >"$tmp/short.enw"

# One line per file, in the manner of file(1).
"$enwconv" --identify "$ex/letter.enw" "$ex/cut.enw" "$tmp/memo.pdf" "$tmp/program" "$tmp/longer.enw" \
    >"$tmp/id" || fail "--identify: exit $?"
expect_line() { grep -q -x -- "$1" "$tmp/id" || fail "--identify: no line '$1' in: $(cat "$tmp/id")"; }
expect_line "$ex/letter.enw: document: 17 line records to the end-of-text record at byte 452; .*"
expect_line "$ex/cut.enw: damaged document: the data ends at byte 164 before the end of the text; .*"
expect_line "$tmp/memo.pdf: not a document: the first line record would lie at byte 11590, past the end .*"
expect_line "$tmp/program: not a document: .*"
expect_line "$tmp/longer.enw: damaged document: 9 bytes after the end-of-text record at byte 452.*"
[ "$(wc -l <"$tmp/id")" -eq 5 ] || fail "--identify: not one line per file"

# --json: one object per file, read back by Python's own parser.
"$enwconv" --identify --json "$ex/letter.enw" "$ex/cut.enw" "$tmp/memo.pdf" >"$tmp/json" || fail "--json: exit $?"
python3 - "$tmp/json" <<'EOF' || fail "--json"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
assert [r["verdict"] for r in rows] == ["document", "damaged document", "not a document"], rows
assert rows[0]["size"] == 452 and rows[0]["text_length"] > 0 and rows[0]["paragraphs"] is None, rows[0]
assert all(0 <= r["confidence"] <= 1 and r["reasons"] for r in rows), rows
assert rows[1]["name"].endswith("cut.enw"), rows[1]
EOF

# expect CODE STDERR OUTPUT -- ARGS: exit status, the whole of stderr
# (a pattern) and standard output compared with a file ("" for none).
expect() {
    local code=$1 err=$2 out=$3
    shift 4
    "$enwconv" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
    local got=$?
    [ "$got" -eq "$code" ] || fail "enwconv $*: exit $got, wanted $code: $(head -c 300 "$tmp/err")"
    if [ -z "$err" ]; then
        [ ! -s "$tmp/err" ] || fail "enwconv $*: unexpected stderr: $(head -c 300 "$tmp/err")"
    else
        [ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q -x -- "$err" "$tmp/err" ||
            fail "enwconv $*: stderr is not '$err': $(head -c 300 "$tmp/err")"
    fi
    if [ -n "$out" ]; then cmp -s "$tmp/out" "$out" || fail "enwconv $*: output differs from $out"; fi
}
refused="not an Enable Word Processor 3.x document"
expect 0 "" "$ex/letter.txt" -- "$ex/letter.enw"
# A refusal gives identification's main reason; the size it quotes is the
# input's.
past_end="the first line record would lie at byte 11590, past the end of the data (77 bytes)"
expect 1 "enwconv: $tmp/memo.pdf: $refused: $past_end" "" -- "$tmp/memo.pdf"
expect 1 "enwconv: $tmp/program: $refused: .*" /dev/null -- "$tmp/program"
"$enwconv" --force "$tmp/program" >/dev/null 2>&1
rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || fail "--force on a program: exit $rc"
# Damage: what was decoded is written, with one warning line, exit 3.
expect 3 "enwconv: $ex/cut.enw: damaged: the data ends at byte 164 before the end of the text" "$ex/cut.txt" \
    -- "$ex/cut.enw"
expect 3 "enwconv: $tmp/longer.enw: damaged: 9 bytes after the end of the text at byte 452" "$ex/letter.txt" \
    -- "$tmp/longer.enw"
expect 3 "enwconv: $tmp/short.enw: damaged: the data ends at byte 300 before the end of the text" "" \
    -- --to html "$tmp/short.enw"
expect 3 "enwconv: $ex/letter.enw: --paragraphs 999: the document has 12 paragraphs" /dev/null \
    -- --paragraphs 999 "$ex/letter.enw"
# A failure among warnings: 1.
expect 1 "enwconv: $tmp/memo.pdf: $refused: $past_end" "" -- "$tmp/memo.pdf" "$ex/letter.enw"
# --strict: warnings fail, and with -o nothing is written.
echo old >"$tmp/kept.txt"
expect 1 "enwconv: $ex/cut.enw: damaged: .*" "" -- --strict -o "$tmp/kept.txt" "$ex/letter.enw" "$ex/cut.enw"
[ "$(cat "$tmp/kept.txt")" = old ] || fail "--strict -o: the output was written"
expect 3 "enwconv: $ex/cut.enw: damaged: .*" "" -- -o "$tmp/kept.txt" "$ex/cut.enw"
cmp -s "$tmp/kept.txt" "$ex/cut.txt" || fail "-o with a warning: the output was not written"
expect 0 "" "" -- --strict "$ex/letter.enw"
# The statuses are in --help.
"$enwconv" --help | grep -q "Exit status: 0 .*1 .*2 .*3 " || fail "--help does not give the exit statuses"

finish enwconv_identify
