#!/usr/bin/env bash
# enwconv's options, inputs and errors, on the sample documents.
# Usage: enwconv_cli.sh ENWCONV EXAMPLES_DIR
set -u
enwconv=$1
ex=$2
. "$(dirname "$0")/test_lib.sh"

# expect_exit CODE STDERR_PATTERN -- ARGS...: runs enwconv, checks its exit
# code and that its one-line message matches.
expect_exit() {
    local code=$1 pattern=$2
    shift 3
    "$enwconv" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
    local got=$?
    [ "$got" -eq "$code" ] || fail "enwconv $*: exit $got, wanted $code ($(head -c 300 "$tmp/err"))"
    if [ -n "$pattern" ]; then
        grep -q -- "$pattern" "$tmp/err" || fail "enwconv $*: stderr lacks '$pattern': $(head -c 300 "$tmp/err")"
    fi
}

# Help and version.
"$enwconv" --help >"$tmp/help" 2>&1 || fail "--help exits non-zero"
grep -q -- "--paragraphs" "$tmp/help" || fail "--help does not list --paragraphs"
[ "$("$enwconv" --version)" = "enwconv 1.0.0" ] || fail "--version: $("$enwconv" --version)"

# Usage errors: exit 2.
expect_exit 2 "" -- 
expect_exit 2 "" -- --frobnicate "$ex/letter.enw"
expect_exit 2 "" -- --to pdf "$ex/letter.enw"
expect_exit 2 "--paragraphs" -- --paragraphs 0-3 "$ex/letter.enw"
expect_exit 2 "--paragraphs" -- --paragraphs 5-2 "$ex/letter.enw"
expect_exit 2 "--paragraphs" -- --paragraphs x "$ex/letter.enw"
expect_exit 2 "unknown encoding" -- --encoding NO-SUCH-CODEPAGE "$ex/letter.enw"
expect_exit 2 "^enwconv: --jobs: Value 0 not in range 1 to 1024$" -- -j 0 "$ex/letter.enw"
expect_exit 2 "^enwconv: --to odt holds one document: give one input file$" -- --to odt "$ex/letter.enw" "$ex/report.enw"

# A zip package is not written to a terminal (exit 2, nothing written);
# text is, and a zip package redirected is.
on_terminal() {
    python3 - "$@" <<'PY'
import os, pty, subprocess, sys
master, slave = pty.openpty()
run = subprocess.run(sys.argv[1:], stdout=slave, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
os.close(slave)
os.set_blocking(master, False)
try:
    written = len(os.read(master, 65536))
except (BlockingIOError, OSError):
    written = 0
print(run.returncode, written, run.stderr.decode().strip())
PY
}
for to in odt docx; do
    got=$(on_terminal "$enwconv" --to "$to" "$ex/letter.enw")
    [ "$got" = "2 0 enwconv: --to $to writes a binary file: not to a terminal (give -o FILE, or redirect standard output)" ] ||
        fail "--to $to on a terminal: $got"
done
got=$(on_terminal "$enwconv" "$ex/letter.enw")
case $got in "0 "[1-9]*) ;; *) fail "text on a terminal: $got" ;; esac
"$enwconv" --to odt -o "$tmp/letter.odt" "$ex/letter.enw"
"$enwconv" --to odt "$ex/letter.enw" | cat >"$tmp/piped.odt"
same_entries "$tmp/piped.odt" "$tmp/letter.odt" || fail "--to odt into a pipe differs from -o letter.odt"

# Files that cannot be converted: one line naming the file and the cause.
printf 'EWP\006\000\100' >"$tmp/refused.enw"   # check byte 64
: >"$tmp/empty.enw"
expect_exit 1 "^enwconv: $tmp/missing.enw: No such file or directory$" -- "$tmp/missing.enw"
expect_exit 1 "^enwconv: $tmp/refused.enw: not an Enable Word Processor 3.x document: the header's check byte is 64 (64 or more)$" -- "$tmp/refused.enw"
expect_exit 1 "^enwconv: $tmp/empty.enw: not an Enable Word Processor 3.x document: empty$" -- "$tmp/empty.enw"
expect_exit 1 "^enwconv: $tmp: Is a directory$" -- "$tmp"
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "a directory gives more than one line on stderr"
expect_exit 1 "cannot load the filter" -- --filter "$tmp/missing.so" "$ex/letter.enw"

# Several inputs, standard input, -o.
# Documents told apart: in text a form feed line between them; in HTML a
# heading naming each file, and a title with the count; in Markdown a
# thematic break.  One input keeps the page of the samples.
# (The cut sample is damaged: exit status 3.)
"$enwconv" "$ex/letter.enw" "$ex/report.enw" "$ex/cut.enw" >"$tmp/three.txt" 2>/dev/null
[ $? -eq 3 ] || fail "three inputs"
{ cat "$ex/letter.txt"; printf '\f\n'; cat "$ex/report.txt"; printf '\f\n'; cat "$ex/cut.txt"; } |
    cmp -s - "$tmp/three.txt" || fail "three inputs: not the three texts with a form feed line between them"
"$enwconv" --to html "$ex/letter.enw" "$ex/report.enw" "$ex/cut.enw" >"$tmp/three.html" 2>/dev/null
[ $? -eq 3 ] || fail "three inputs, HTML"
grep -q '<title>3 documents</title>' "$tmp/three.html" || fail "three inputs, HTML: the title does not count them"
[ "$(grep -o '<h2 class="enw-name">[a-z]*\.enw</h2>' "$tmp/three.html" | tr '\n' ' ')" = \
  '<h2 class="enw-name">letter.enw</h2> <h2 class="enw-name">report.enw</h2> <h2 class="enw-name">cut.enw</h2> ' ] ||
    fail "three inputs, HTML: each article does not open with its file's name"
[ "$(grep -c '^<article' "$tmp/three.html")" -eq 3 ] || fail "three inputs, HTML: not three articles"
grep -v '<h2 class="enw-name">' "$tmp/three.html" | grep '^<p' | cmp -s - <(cat "$ex/letter.html" "$ex/report.html" "$ex/cut.html" | grep '^<p') ||
    fail "three inputs, HTML: the paragraphs are not those of each sample in turn"
[ "$("$enwconv" --to md "$ex/letter.enw" "$ex/report.enw" | grep -c '^---$')" -eq 1 ] ||
    fail "two inputs, Markdown: not one thematic break between them"
"$enwconv" - <"$ex/letter.enw" | cmp -s - "$ex/letter.txt" || fail "standard input from a file"
cat "$ex/report.enw" | "$enwconv" --to html - | cmp -s - <(sed 's|<title>report.enw|<title>-|' "$ex/report.html") ||
    fail "standard input from a pipe, HTML"
cat "$ex/report.enw" | "$enwconv" --paragraphs 5-6 - | cmp -s - <(sed -n 5,6p "$ex/report.txt") ||
    fail "--paragraphs on a pipe"
"$enwconv" -o "$tmp/letter.html" --to html "$ex/letter.enw" || fail "-o"
cmp -s "$tmp/letter.html" "$ex/letter.html" || fail "-o: wrong content"
echo keep >"$tmp/kept"
expect_exit 1 "missing.enw" -- -o "$tmp/kept" "$ex/letter.enw" "$tmp/missing.enw"
[ "$(cat "$tmp/kept")" = keep ] || fail "-o: a failed run replaced the output file"
[ "$(ls "$tmp" | grep -c '^kept')" -eq 1 ] || fail "-o: a temporary file was left behind"
expect_exit 1 "No such file or directory" -- -o "$tmp/no/such/dir/out.txt" "$ex/letter.enw"

# Code pages: CP437 by default, any iconv name, raw for the bytes unchanged.
"$enwconv" --encoding raw "$ex/letter.enw" | cmp -s - <(iconv -f UTF-8 -t CP437 "$ex/letter.txt") ||
    fail "--encoding raw is not the CP437 bytes of the text"
"$enwconv" --encoding ISO-8859-1 "$ex/letter.enw" | grep -q $'Dear Mr. M\xc2\x81ller,' ||
    fail "--encoding ISO-8859-1"
"$enwconv" --encoding UTF-8 "$ex/letter.enw" | grep -q $'Dear Mr. M\xef\xbf\xbdller,' ||
    fail "--encoding UTF-8: an undefined code is not U+FFFD"
"$enwconv" --encoding SHIFT_JIS "$ex/letter.enw" >/dev/null || fail "--encoding SHIFT_JIS (multi-byte)"

# The trace: one line per output call.
"$enwconv" --to trace "$ex/letter.enw" >"$tmp/trace" || fail "--to trace"
[ "$(sed -n 2p "$tmp/trace")" = "SoSection 0" ] || fail "trace: second line is not SoSection 0"
grep -qx "SoCharAttr 2 1" "$tmp/trace" || fail "trace: no SoCharAttr 2 1"
grep -qx "SoTabStop 1 0 0 5760" "$tmp/trace" || fail "trace: no tab stop at column 40"
[ "$(tail -n 1 "$tmp/trace")" = "SoBreak 2 0" ] || fail "trace: does not end with SoBreak 2 0"

# --filter with the library by its path.
lib="$(dirname "$enwconv")/libenwfilter.so.1"
if [ -e "$lib" ]; then
    "$enwconv" --filter "$lib" "$ex/letter.enw" | cmp -s - "$ex/letter.txt" || fail "--filter PATH"
fi

# Damaged documents: a valid header over arbitrary bytes, and every cut of a
# sample, convert without a crash and within the time limit.
{ printf 'EWP\006\000\000'; head -c 200000 "$enwconv"; } >"$tmp/noise.enw"
for to in text html trace; do
    timeout 60 "$enwconv" --force --to "$to" "$tmp/noise.enw" >/dev/null 2>"$tmp/err"
    rc=$?
    [ "$rc" -le 1 ] || [ "$rc" -eq 3 ] || fail "noise document, --to $to: exit $rc $(head -c 300 "$tmp/err")"
done
size=$(stat -c %s "$ex/report.enw")
for ((n = 0; n < size; n += 7)); do
    head -c "$n" "$ex/report.enw" >"$tmp/cut.enw"
    timeout 20 "$enwconv" --force --to html --paragraphs 2- "$tmp/cut.enw" >/dev/null 2>"$tmp/err"
    rc=$?
    [ "$rc" -le 1 ] || [ "$rc" -eq 3 ] || fail "report cut at $n bytes: exit $rc $(head -c 300 "$tmp/err")"
done

finish enwconv_cli
