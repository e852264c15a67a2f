#!/usr/bin/env bash
# Every output format of enwconv on the plain and attribute-dense documents:
# the best of RUNS times (output to /dev/null), the throughput as a share of
# --to text's in the same run, and the peak RSS, as a Markdown table.
#   bench/formats.sh ENWCONV DOC_DIR [RUNS] [SIZE]
# DOC_DIR holds the documents of `enw_bench --write-docs DOC_DIR`; SIZE is
# their size in their names (default 64MiB).  Set CPU=N to pin to core N,
# and JOBS=1 to have odt and docx deflate on the converting thread (with
# CPU, the zip formats on one core).
set -eu
enwconv=$1
docs=$2
runs=${3:-5}
size=${4:-64MiB}
formats=$("$enwconv" --help | sed -n 's/.*--to FORMAT:{\(.*\)}.*/\1/p' | tr ',' ' ')
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
pin=()
if [ -n "${CPU:-}" ]; then pin=(taskset -c "$CPU"); fi
jobs=()
if [ -n "${JOBS:-}" ]; then jobs=(-j "$JOBS"); fi

# best_of DOC FORMAT: "SECONDS KB" of the fastest run, and its peak RSS.
best_of() {
    local best="" rss=0 t m
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -o "$tmp" -f "%e %M" "${pin[@]}" "$enwconv" "${jobs[@]}" --force --to "$2" "$1" >/dev/null 2>&1 || true
        read -r t m <"$tmp"
        if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
        if [ "$m" -gt "$rss" ]; then rss=$m; fi
    done
    echo "$best $rss"
}

echo "| document | format | best time | x text | peak RSS |"
echo "|---|---|---|---|---|"
for kind in plain attr; do
    doc="$docs/$kind-$size.enw"
    read -r textTime textRss < <(best_of "$doc" text)
    for f in $formats; do
        if [ "$f" = text ]; then t=$textTime rss=$textRss; else read -r t rss < <(best_of "$doc" "$f"); fi
        ratio=$(awk "BEGIN { printf \"%.2f\", $textTime / ($t > 0 ? $t : 0.01) }")
        label=$([ "$f" = text ] && echo "$kind $size" || echo "")
        printf '| %s | %s | %.2f s | %s | %.1f MB |\n' "$label" "$f" "$t" "$ratio" "$(awk "BEGIN { print $rss / 1000 }")"
    done
done
