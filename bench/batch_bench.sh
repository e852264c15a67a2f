#!/usr/bin/env bash
# Batch conversion throughput: files per second over 10,000 small builder
# documents and MB/s over a few large ones, with --output-dir at -j 1 and
# -j the number of cores; then --output-dir at -j 4 and -j 12 against the
# bare program of its file operations (bench/file_ops.cpp) at the same
# thread count, in turns, medians of ROUNDS.  A benchmark, not a test: it
# prints figures.
# Usage: batch_bench.sh ENWCONV MAKE_DOCUMENT_TREE [FORMAT]
# (the programs are in build/<preset>: enwconv, tools/enw_make_document_tree
# and bench/enw_file_ops; FILE_OPS=PATH names another; PIN=1 runs both
# sides of the comparison at -j N on cores 0 to N-1; BEFORE=ENWCONV2 adds a
# second enwconv to the comparison, and each round then runs the three in
# an order turned by one from the round before, so that each takes each
# place in a round equally often: the run after another's deletions is not
# the one after its own; COMPARE_ONLY=1 runs the comparison alone, without
# the throughputs at -j 1 and -j the number of cores before it)
set -eu
enwconv=$1
make_tree=$2
format=${3:-text}
file_ops=${FILE_OPS:-$(dirname "$enwconv")/bench/enw_file_ops}
cores=$(nproc)
ROUNDS=${ROUNDS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

SMALL=10000
LARGE=8
LARGE_RECORDS=200000
mkdir "$tmp/small" "$tmp/large"
"$make_tree" "$tmp/small" "$SMALL"
"$make_tree" "$tmp/large" "$LARGE" "$LARGE_RECORDS"
small_bytes=$(du -sb --apparent-size "$tmp/small" | cut -f1)
large_bytes=$(du -sb --apparent-size "$tmp/large" | cut -f1)

# seconds JOBS TREE: the best of three runs' wall time.
seconds() {
    local best=
    for _ in 1 2 3; do
        rm -rf "$tmp/out"
        local t0 t1
        t0=$(date +%s.%N)
        "$enwconv" -q --to "$format" -O "$tmp/out" -r -j "$1" "$2" 2>/dev/null || [ $? -le 3 ]
        t1=$(date +%s.%N)
        best=$(echo "$t0 $t1 $best" | awk '{d = $2 - $1; if ($3 == "" || d < $3) d = d; else d = $3; printf "%.4f", d}')
    done
    echo "$best"
}

# stream_seconds JOBS: the same for the small documents into one stream
# (standard output, in input order).
mapfile -t small_files < <(find "$tmp/small" -type f | sort)
stream_seconds() {
    local best=
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$enwconv" -q --to "$format" -j "$1" "${small_files[@]}" >/dev/null 2>&1 || [ $? -le 3 ]
        t1=$(date +%s.%N)
        best=$(echo "$t0 $t1 $best" | awk '{d = $2 - $1; if ($3 == "" || d < $3) d = d; else d = $3; printf "%.4f", d}')
    done
    echo "$best"
}

echo "cores: $cores, format: $format"
if [ "${COMPARE_ONLY:-0}" != 1 ]; then
echo "small: $SMALL documents, $((small_bytes / 1024)) KiB; large: $LARGE documents, $((large_bytes / 1048576)) MiB"
s1=$(seconds 1 "$tmp/small")
sn=$(seconds "$cores" "$tmp/small")
l1=$(seconds 1 "$tmp/large")
ln=$(seconds "$cores" "$tmp/large")
t1=$(stream_seconds 1)
tn=$(stream_seconds "$cores")
awk -v n="$SMALL" -v b="$large_bytes" -v c="$cores" -v s1="$s1" -v sn="$sn" -v l1="$l1" -v ln="$ln" \
    -v t1="$t1" -v tn="$tn" 'BEGIN {
    printf "| | -j 1 | -j %d | ratio | ratio / cores |\n|---|---|---|---|---|\n", c
    printf "| small documents, files/s | %.0f | %.0f | %.2f | %.2f |\n", n / s1, n / sn, s1 / sn, s1 / sn / c
    printf "| small documents into one stream, files/s | %.0f | %.0f | %.2f | %.2f |\n", n / t1, n / tn, t1 / tn, t1 / tn / c
    printf "| large documents, MB/s | %.1f | %.1f | %.2f | %.2f |\n", b / 1e6 / l1, b / 1e6 / ln, l1 / ln, l1 / ln / c
}'
fi

# enwconv -O against the bare file operations, at the same thread count, in
# turns so that both see the same machine.  The bare program writes as many
# bytes per file as enwconv's outputs hold on average.
# wall COMMAND...: its wall time in seconds.
wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true # a batch with damaged documents ends 1 or 3
    t1=$(date +%s.%N)
    echo "$t0 $t1" | awk '{printf "%.4f", $2 - $1}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
rm -rf "$tmp/out"
"$enwconv" -q --to "$format" -O "$tmp/out" -r -j 4 "$tmp/small" 2>/dev/null || [ $? -le 3 ]
out_bytes=$(( $(find "$tmp/out" -type f -printf '%s\n' | awk '{s += $1} END {print s}') / SMALL ))
echo
echo "-O against its file operations alone: $SMALL small documents, $out_bytes bytes an output, medians of $ROUNDS rounds"
if [ -n "${BEFORE:-}" ]; then
    printf '| -j | before, files/s | enwconv, files/s | file operations alone, files/s | before / alone | enwconv / alone |\n|---|---|---|---|---|---|\n'
else
    printf '| -j | enwconv, files/s | file operations alone, files/s | ratio |\n|---|---|---|---|\n'
fi
for j in 4 12; do
    : >"$tmp/enwconv.times"
    : >"$tmp/bare.times"
    : >"$tmp/before.times"
    pin=()
    [ "${PIN:-0}" = 1 ] && pin=(taskset -c "0-$((j - 1))")
    # run_one WHICH: one timed run of enwconv, the bare program or BEFORE,
    # after the last run's outputs are removed and that is written out, so
    # that no run's syncs write out the one before it.
    run_one() {
        rm -rf "$tmp/out" "$tmp/bare"
        sync
        case $1 in
        enwconv) wall "${pin[@]}" "$enwconv" -q --to "$format" -O "$tmp/out" -r -j "$j" "$tmp/small" ;;
        before) wall "${pin[@]}" "$BEFORE" -q --to "$format" -O "$tmp/out" -r -j "$j" "$tmp/small" ;;
        bare) wall "${pin[@]}" "$file_ops" "$tmp/small" "$tmp/bare" "$j" "$out_bytes" ;;
        esac >>"$tmp/$1.times"
        echo >>"$tmp/$1.times"
    }
    order=(enwconv bare)
    [ -n "${BEFORE:-}" ] && order=(before enwconv bare)
    for r in $(seq "$ROUNDS"); do
        for k in $(seq 0 $((${#order[@]} - 1))); do
            if [ -n "${BEFORE:-}" ]; then
                run_one "${order[$(((r + k) % ${#order[@]}))]}"
            else
                run_one "${order[$k]}"
            fi
        done
    done
    e=$(median <"$tmp/enwconv.times")
    b=$(median <"$tmp/bare.times")
    if [ -n "${BEFORE:-}" ]; then
        p=$(median <"$tmp/before.times")
        awk -v j="$j" -v n="$SMALL" -v e="$e" -v b="$b" -v p="$p" \
            'BEGIN {printf "| %d | %.0f | %.0f | %.0f | %.2f | %.2f |\n", j, n / p, n / e, n / b, b / p, b / e}'
    else
        awk -v j="$j" -v n="$SMALL" -v e="$e" -v b="$b" 'BEGIN {printf "| %d | %.0f | %.0f | %.2f |\n", j, n / e, n / b, b / e}'
    fi
done
