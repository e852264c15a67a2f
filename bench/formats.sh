#!/usr/bin/env bash
# Every output format of enwconv on the plain and attribute-dense documents,
# in rounds: each round times every format beside a text run of its own,
# text first in one round and the format first in the next, so that a
# format and the text it is set against run within a second of each other.
# A format's share of text's throughput is taken from each pair, and the
# median of the rounds' shares is printed, with each format's fastest run
# and its peak RSS, as a Markdown table; text's own row sets text against
# itself, so it shows how far the pairs stray.  (A machine whose speed
# drifts over minutes moves the fastest runs of formats timed minutes
# apart, but not the shares taken from pairs.)
#   bench/formats.sh ENWCONV DOC_DIR [ROUNDS] [SIZE]
# DOC_DIR holds the documents of `enw_bench --write-docs DOC_DIR`; SIZE is
# their size in their names (default 64MiB).  Set CPU=N to pin to core N,
# and JOBS=1 to have odt and docx deflate on the converting thread (with
# CPU, the zip formats on one core).  Every output goes to /dev/null, or
# with SINK=file to a file in the temporary directory (removed at the end),
# the same sink for text and for the format set against it.
set -eu
enwconv=$1
docs=$2
rounds=${3:-5}
size=${4:-64MiB}
formats=$("$enwconv" --help | sed -n 's/.*--to FORMAT:{\(.*\)}.*/\1/p' | tr ',' ' ')
tmp=$(mktemp)
out=$(mktemp)
trap 'rm -f "$tmp" "$out"' EXIT
pin=()
if [ -n "${CPU:-}" ]; then pin=(taskset -c "$CPU"); fi
jobs=()
if [ -n "${JOBS:-}" ]; then jobs=(-j "$JOBS"); fi
case ${SINK:-null} in
null) sink=/dev/null ;;
file) sink=$out ;;
*) echo "formats.sh: SINK: null or file" >&2; exit 2 ;;
esac

# run DOC FORMAT: "SECONDS KB", the run's wall time (to the nanosecond
# clock's resolution) and its peak RSS.
run() {
    local start end m
    start=$(date +%s%N)
    /usr/bin/time -o "$tmp" -f "%M" "${pin[@]}" "$enwconv" "${jobs[@]}" -q --force --to "$2" "$1" >"$sink" 2>/dev/null || true
    end=$(date +%s%N)
    read -r m <"$tmp"
    echo "$(awk "BEGIN { print ($end - $start) / 1e9 }") $m"
}

# keep FORMAT SECONDS KB: the format's fastest run and largest peak RSS so far.
keep() {
    if [ -z "${best[$1]:-}" ] || awk "BEGIN { exit !($2 < ${best[$1]}) }"; then best[$1]=$2; fi
    if [ -z "${rss[$1]:-}" ] || [ "$3" -gt "${rss[$1]}" ]; then rss[$1]=$3; fi
}

echo "| document | format | fastest | x text (median of $rounds rounds) | peak RSS |"
echo "|---|---|---|---|---|"
for kind in plain attr; do
    doc="$docs/$kind-$size.enw"
    declare -A best=() rss=() shares=()
    for ((r = 0; r < rounds; r++)); do
        for f in $formats; do
            if [ $((r % 2)) -eq 0 ]; then
                read -r tt mt < <(run "$doc" text)
                read -r tf mf < <(run "$doc" "$f")
            else
                read -r tf mf < <(run "$doc" "$f")
                read -r tt mt < <(run "$doc" text)
            fi
            keep text "$tt" "$mt"
            keep "$f" "$tf" "$mf"
            shares[$f]="${shares[$f]:-} $(awk "BEGIN { print $tt / ($tf > 0 ? $tf : 0.001) }")"
        done
    done
    for f in $formats; do
        median=$(echo "${shares[$f]}" | tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
        label=$([ "$f" = text ] && echo "$kind $size" || echo "")
        printf '| %s | %s | %.3f s | %s | %.1f MB |\n' "$label" "$f" "${best[$f]}" "$median" "$(awk "BEGIN { print ${rss[$f]} / 1000 }")"
    done
    unset best rss shares
done
