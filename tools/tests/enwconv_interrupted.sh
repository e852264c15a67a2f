#!/usr/bin/env bash
# A batch over a tree of a few thousand entries (documents, damaged
# documents, foreign files, documents of one stem, odd names, an unreadable
# folder, links and FIFOs), interrupted at random by SIGINT or SIGTERM and
# resumed with --skip-existing until a run ends by itself.  Then: every
# document is converted once (an output, once there, is never written
# again) and as an uninterrupted run converts it, every other entry is in
# the report with a reason, no temporary file is left, every report of
# every run parses line by line and each of its lines stands for a
# finished input, and the last run exits as the uninterrupted one did.
# Usage: enwconv_interrupted.sh ENWCONV MAKE_DOCUMENT_TREE EXAMPLES_DIR
set -u
enwconv=$1
make_tree=$2
ex=$3
. "$(dirname "$0")/test_lib.sh"

DOCUMENTS=3000
MAX_RUNS=40 # interrupted runs at most, before one is let end

tree=$tmp/tree
mkdir "$tree"
"$make_tree" "$tree" "$DOCUMENTS" || fail "make_document_tree"
mkdir -p "$tree/foreign" "$tree/stems" "$tree/odd" "$tree/locked" "$tree/specials"
for f in "$ex"/*.txt "$ex"/*.html "$ex"/*.docx "$ex"/*.rtf; do cp "$f" "$tree/foreign/"; done
cp "$enwconv" "$tree/foreign/program"
# One stem: two documents and a foreign file.
cp "$ex/letter.enw" "$tree/stems/memo.enw"
cp "$ex/report.enw" "$tree/stems/memo.doc"
cp "$ex/letter.txt" "$tree/stems/memo.txt"
python3 - "$tree/odd" "$ex/letter.enw" <<'EOF' || fail "odd names"
import os, shutil, sys
d = os.fsencode(sys.argv[1])
for name in (b"new\nline.enw", b"latin-\xe9.enw", b"  spaced  .enw", b"l" * 251 + b".enw", "ünï.enw".encode()):
    shutil.copy(sys.argv[2], os.path.join(d, name))
EOF
cp "$ex/letter.enw" "$tree/locked/doc.enw"
ln -s nowhere "$tree/specials/dangling.enw"
ln -s ../stems "$tree/specials/folder-link"
ln -s ../stems/memo.enw "$tree/specials/file-link.enw"
mkfifo "$tree/specials/fifo.enw"
# Root reads a folder of mode 0 regardless: as root every run is made as
# nobody, where that can be done.
as=()
if [ "$(id -u)" -eq 0 ]; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$enwconv" 2>/dev/null; then
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        chmod 0755 "$tmp"
        touch "$tmp/as-nobody"
    else
        echo "SKIP: the unreadable folder (running as root, and cannot run as nobody); enwconv_batch tests one another way"
    fi
fi
chmod 0 "$tree/locked"
[ "$(id -u)" -eq 0 ] && [ ${#as[@]} -eq 0 ] && chmod 0755 "$tree/locked"
mkdir "$tmp/runs" "$tmp/reference" "$tmp/out"
chmod 0777 "$tmp/runs" "$tmp/reference" "$tmp/out"

batch() { # OUT REPORT [OPTIONS...]
    local out=$1 report=$2
    shift 2
    "${as[@]}" "$enwconv" -q -r -j 4 -O "$out" --report "$report" "$@" "$tree"
}

batch "$tmp/reference" "$tmp/runs/reference.jsonl" 2>/dev/null
want_rc=$?
[ $want_rc -eq 1 ] || fail "the uninterrupted run: exit $want_rc, wanted 1 (foreign files)"

# Interrupted runs, each resuming the last, until one ends by itself.
runs=0 interrupted=0
for ((run = 1; run <= MAX_RUNS; ++run)); do
    sig=$([ $((RANDOM % 2)) -eq 0 ] && echo INT || echo TERM)
    set -m # so a background job takes SIGINT
    # exec: the signal goes to enwconv, not to a shell around it
    (exec "${as[@]}" "$enwconv" -q -r -j 4 -O "$tmp/out" --report "$tmp/runs/$run.jsonl" --skip-existing "$tree" 2>/dev/null) &
    pid=$!
    set +m
    sleep "$(printf "0.%03d" $((RANDOM % 300)))"
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    runs=$run
    (cd "$tmp/out" && find . -type f -printf '%i %T@ %p\0') >"$tmp/runs/$run.files"
    [ $rc -le 3 ] && break # it ended before the signal
    ((++interrupted))
done
batch "$tmp/out" "$tmp/runs/final.jsonl" --skip-existing 2>/dev/null
final_rc=$?
((++runs))
(cd "$tmp/out" && find . -type f -printf '%i %T@ %p\0') >"$tmp/runs/$runs.files"
cp "$tmp/runs/final.jsonl" "$tmp/runs/$runs.jsonl"
[ $final_rc -eq $want_rc ] || fail "the resumed run: exit $final_rc, wanted $want_rc as the uninterrupted run"
echo "$interrupted of $runs runs interrupted"

[ -z "$(find "$tmp/out" -name '.enwconv-*')" ] || fail "temporary files left: $(find "$tmp/out" -name '.enwconv-*')"
diff -r "$tmp/reference" "$tmp/out" >/dev/null || fail "the resumed outputs differ from the uninterrupted run's"

python3 - "$tmp" "$runs" <<'EOF' || fail "the reports"
import json, os, sys
tmp, runs = os.fsencode(sys.argv[1]), int(sys.argv[2])
def report(path):
    with open(path, encoding="utf-8") as f: # valid UTF-8, or this fails
        return [json.loads(line) for line in f.read().split("\n")[:-1]]
def name(row, key):
    return bytes.fromhex(row[key + "_bytes"]) if key + "_bytes" in row else os.fsencode(row[key])
reference = report(tmp + b"/runs/reference.jsonl")
final = report(tmp + b"/runs/final.jsonl")
inputs = [name(r, "input") for r in reference]
assert len(set(inputs)) == len(inputs) == len(final), "an entry is listed twice, or not in every run"
assert [name(r, "input") for r in final] == inputs, "the resumed run lists other entries"
for a, b in zip(reference, final):
    assert (a["verdict"], a["warnings"], a["errors"] if a["status"] == "failed" else []) == \
        (b["verdict"], b["warnings"], b["errors"] if b["status"] == "failed" else []), (a, b)
    assert (b["status"] == "failed") == (a["status"] == "failed"), (a, b)
    if a["status"] == "failed":
        assert a["errors"] and a["output"] is None, a
kinds = {"converted": 0, "converted with warnings": 0, "failed": 0}
for r in reference:
    kinds[r["status"]] += 1
assert kinds["converted"] > 2000 and kinds["converted with warnings"] > 100 and kinds["failed"] > 10, kinds
reasons = {r["errors"][0].split(":")[0] for r in reference if r["status"] == "failed"}
for why in ("not an Enable Word Processor 3.x document", "a symbolic link to nothing", "a FIFO",
            "a symbolic link to a folder"):
    assert why in reasons, (why, reasons)
if os.geteuid() != 0 or os.path.exists(tmp + b"/as-nobody"):
    assert "cannot read the folder" in reasons, reasons

# Every line of an interrupted run stands for a finished input: its output
# is there, whole, as the uninterrupted run made it.  And an output, once
# there, is never written again.
seen = {}
for run in range(1, runs + 1):
    path = tmp + b"/runs/%d.jsonl" % run
    for r in report(path) if os.path.exists(path) else []:
        if r["status"] in ("converted", "converted with warnings", "skipped"):
            out = name(r, "output")
            ref = out.replace(tmp + b"/out/", tmp + b"/reference/", 1)
            with open(out, "rb") as a, open(ref, "rb") as b:
                assert a.read() == b.read(), out
    for line in open(tmp + b"/runs/%d.files" % run, "rb").read().split(b"\0")[:-1]:
        inode, mtime, file = line.split(b" ", 2)
        assert seen.setdefault(file, (inode, mtime)) == (inode, mtime), b"written again: " + file
EOF
chmod 0755 "$tree/locked" 2>/dev/null

finish enwconv_interrupted
