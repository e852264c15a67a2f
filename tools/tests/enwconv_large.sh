#!/usr/bin/env bash
# Inputs past the format's reach: positions between 2 and 4 GiB, a document
# longer than 4 GiB, and an endless standard input.  Large files are sparse.
# Usage: enwconv_large.sh ENWCONV MAKE_LARGE_DOCUMENT EXAMPLES_DIR
set -u
enwconv=$1
make_large=$2
ex=$3
. "$(dirname "$0")/test_lib.sh"
GiB=$((1024 * 1024 * 1024))

# Past 2 GiB: a range read by paging equals the end of a straight conversion
# (a position above 2 GiB is not a negative offset), with the warning that
# rulers past 2 GiB are not restored.
"$make_large" "$tmp/big.enw" $((2 * GiB + 1024)) || fail "make_large_document"
"$enwconv" "$tmp/big.enw" >"$tmp/all.txt" || fail "2 GiB document: exit $?"
n=$(wc -l <"$tmp/all.txt")
[ "$(tail -n 2 "$tmp/all.txt")" = "$(printf 'Second\nThird')" ] || fail "2 GiB document: the last paragraphs"
"$enwconv" --paragraphs "$((n - 1))-" "$tmp/big.enw" >"$tmp/range.txt" 2>"$tmp/err"
rc=$?
[ $rc -eq 3 ] || fail "--paragraphs past 2 GiB: exit $rc: $(cat "$tmp/err")"
tail -n 2 "$tmp/all.txt" | cmp -s - "$tmp/range.txt" || fail "--paragraphs past 2 GiB: $(head -c 200 "$tmp/range.txt")"
grep -q "ruler past 2 GiB is not restored" "$tmp/err" || fail "--paragraphs past 2 GiB: no warning: $(cat "$tmp/err")"
rm -f "$tmp/big.enw"

# Past 4 GiB: paging is refused, never done wrongly; a straight conversion
# still converts what the document holds.
cp "$ex/letter.enw" "$tmp/huge.enw"
truncate -s $((4 * GiB + 1024)) "$tmp/huge.enw"
"$enwconv" --paragraphs 3 "$tmp/huge.enw" >"$tmp/out" 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] && [ ! -s "$tmp/out" ] || fail "--paragraphs past 4 GiB: exit $rc, $(wc -c <"$tmp/out") bytes out"
grep -q "longer than 4 GiB" "$tmp/err" || fail "--paragraphs past 4 GiB: $(cat "$tmp/err")"
"$enwconv" "$tmp/huge.enw" 2>/dev/null | cmp -s - "$ex/letter.txt" || fail "4 GiB document: straight conversion"
rm -f "$tmp/huge.enw"

# Endless standard input of something else: refused soon, with an error.
timeout 20 "$enwconv" - </dev/zero >/dev/null 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] && grep -q "standard input: not an Enable Word Processor 3.x document" "$tmp/err" ||
    fail "/dev/zero on standard input: exit $rc: $(cat "$tmp/err")"
# A document through a pipe still converts.
cat "$ex/report.enw" | "$enwconv" - | cmp -s - "$ex/report.txt" || fail "a document through a pipe"

finish enwconv_large
