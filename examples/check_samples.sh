#!/usr/bin/env bash
# The samples: the builder writes the committed documents byte for byte,
# enwconv gives the committed text, HTML, fodt and rtf of each (the same
# bytes every time) and the committed entries of its odt and docx, and a range of
# paragraphs read by jumping gives the same paragraphs as a straight
# conversion.
# Usage: check_samples.sh MAKE_SAMPLES ENWCONV EXAMPLES_DIR SAMPLE...
set -u
make_samples=$1
enwconv=$2
ex=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# exits CODE COMMAND...: the command's exit status is CODE.
exits() {
    local code=$1
    shift
    "$@"
    [ $? -eq "$code" ]
}

# same_entries A B: two zip packages hold the same entries, in the same
# order, of the same bytes.  Their deflate data may differ: it is zlib's or
# igzip's, as the build has it.
same_entries() {
    rm -rf "$tmp/a" "$tmp/b"
    cmp -s <(unzip -Z1 "$1") <(unzip -Z1 "$2") &&
        unzip -q "$1" -d "$tmp/a" && unzip -q "$2" -d "$tmp/b" && diff -r "$tmp/a" "$tmp/b" >/dev/null
}

"$make_samples" "$tmp" || fail "enw_make_samples"
for s in "$@"; do
    cmp "$tmp/$s.enw" "$ex/$s.enw" || fail "$s.enw differs from what the builder writes"
    # The cut sample converts with a warning of its damage: exit status 3.
    clean=0
    [ "$s" = cut ] && clean=3
    exits $clean "$enwconv" "$ex/$s.enw" >"$tmp/$s.txt" 2>/dev/null || fail "$s: --to text"
    diff -u "$ex/$s.txt" "$tmp/$s.txt" || fail "$s.txt"
    exits $clean "$enwconv" --to html "$ex/$s.enw" >"$tmp/$s.html" 2>/dev/null || fail "$s: --to html"
    diff -u "$ex/$s.html" "$tmp/$s.html" || fail "$s.html"
    for f in odt fodt docx rtf; do
        exits $clean "$enwconv" --to $f -o "$tmp/$s.$f" "$ex/$s.enw" 2>/dev/null || fail "$s: --to $f"
        case $f in
        odt | docx) same_entries "$ex/$s.$f" "$tmp/$s.$f" || fail "$s.$f's entries differ from the committed one's" ;;
        *) cmp "$ex/$s.$f" "$tmp/$s.$f" || fail "$s.$f differs from the committed one" ;;
        esac
    done

    # Ranges: the first, a middle, the last paragraph, open-ended, all.
    n=$(wc -l <"$ex/$s.txt")
    mid=$(( (n + 1) / 2 ))
    for range in 1-1 "2-$mid" "$mid-$n" "$n-$n" "$mid-" "1-$n" "$((n + 1))-$((n + 3))"; do
        a=${range%-*}
        b=${range#*-}
        [ -n "$b" ] || b=$n
        # A range past the last paragraph is a warning.
        want=$clean
        [ "$a" -gt "$n" ] && want=3
        exits $want "$enwconv" --paragraphs "$range" "$ex/$s.enw" >"$tmp/range.txt" 2>/dev/null ||
            fail "$s --paragraphs $range"
        sed -n "${a},${b}p" "$ex/$s.txt" | diff -u - "$tmp/range.txt" >/dev/null ||
            fail "$s --paragraphs $range: text differs from lines $a to $b"
        exits $want "$enwconv" --to html --paragraphs "$range" "$ex/$s.enw" >"$tmp/range.html" 2>/dev/null ||
            fail "$s --paragraphs $range, html"
        grep '^<p' "$ex/$s.html" | sed -n "${a},${b}p" | diff -u - <(grep '^<p' "$tmp/range.html") >/dev/null ||
            fail "$s --paragraphs $range: HTML paragraphs differ from paragraphs $a to $b"
    done
done

# Inside a region, the jump reopens it.
"$enwconv" --to html --paragraphs 5-6 "$ex/report.enw" | grep -q '<div class="region region-1">' ||
    fail "report --paragraphs 5-6: the region is not reopened"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "samples: all passed"
