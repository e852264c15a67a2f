#!/usr/bin/env bash
# enwconv --output-dir: a tree of builder documents, some damaged, some
# foreign files, converted on four threads with a report; every output
# against a conversion of its input alone; then a resumed run that writes
# nothing; then -j into one stream against one input after another.
# Usage: enwconv_batch.sh ENWCONV MAKE_DOCUMENT_TREE EXAMPLES_DIR
set -u
enwconv=$1
make_tree=$2
ex=$3
. "$(dirname "$0")/test_lib.sh"

tree=$tmp/tree
mkdir "$tree"
"$make_tree" "$tree" 300 || fail "make_document_tree"
cp "$ex/letter.txt" "$tree/letters/readme.txt"
cp "$enwconv" "$tree/reports/program"
head -c 5000 /dev/zero >"$tree/zeros.bin"
cp "$ex/cut.enw" "$tree/letters/1989/cut.enw"

"$enwconv" -O "$tmp/out" -r -j 4 --report "$tmp/report.jsonl" "$tree" 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] || fail "batch with foreign files: exit $rc, wanted 1"

# Each input alone, for comparison: its output, exit status and messages.
(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/inputs"
while read -r rel; do
    mkdir -p "$tmp/single/$(dirname "$rel")"
    "$enwconv" "$tree/$rel" >"$tmp/single/$rel.out" 2>"$tmp/single/$rel.err"
    echo $? >"$tmp/single/$rel.rc"
done <"$tmp/inputs"

python3 - "$tree" "$tmp/out" "$tmp/single" "$tmp/inputs" "$tmp/report.jsonl" "$tmp/err" <<'EOF' || fail "report and outputs"
import json, os, sys
tree, out, single, inputs, report, err = sys.argv[1:]
rels = open(inputs).read().split()
rows = [json.loads(line) for line in open(report)]
assert [os.path.relpath(r["input"], tree) for r in rows] == sorted(rels, key=lambda p: os.path.join(tree, p)), \
    "the report does not list every input once, in order"
STATUS = {0: "converted", 3: "converted with warnings", 1: "failed"}
stderr = open(err).read().splitlines()
seen = set()
for r in rows:
    rel = os.path.relpath(r["input"], tree)
    base = os.path.join(single, rel)
    rc = int(open(base + ".rc").read())
    messages = [line.split(": ", 2)[2] for line in open(base + ".err").read().splitlines()]
    assert r["status"] == STATUS[rc], (rel, r, rc)
    assert r["warnings"] + r["errors"] == messages, (rel, r, messages)
    assert isinstance(r["seconds"], float) and r["bytes_read"] == os.path.getsize(r["input"]), (rel, r)
    assert r["verdict"] in ("document", "damaged document", "not a document"), r
    for m in messages:
        assert "enwconv: %s: %s" % (r["input"], m) in stderr, (rel, m)
    want = os.path.join(out, os.path.splitext(rel)[0] + ".txt")
    if rc == 1:
        assert r["output"] is None and not os.path.exists(want), (rel, r)
        continue
    assert r["output"] == want, (rel, r, want)
    assert r["paragraphs"] is not None and r["paragraphs"] >= 0, r
    with open(want, "rb") as a, open(base + ".out", "rb") as b:
        assert a.read() == b.read(), "%s: differs from its conversion alone" % rel
    seen.add(want)
written = {os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs}
assert written == seen, sorted(written ^ seen)
statuses = [r["status"] for r in rows]
assert statuses.count("converted") > 200 and "converted with warnings" in statuses and "failed" in statuses, statuses
EOF

# Resumed: nothing is written again, the report says skipped.
(cd "$tmp/out" && find . -type f -printf '%p %i %T@\n' | sort) >"$tmp/before"
"$enwconv" -O "$tmp/out" -r -j 4 --skip-existing --report "$tmp/again.jsonl" "$tree" 2>/dev/null
rc=$?
[ $rc -eq 1 ] || fail "--skip-existing: exit $rc, wanted 1 (the foreign files fail again)"
(cd "$tmp/out" && find . -type f -printf '%p %i %T@\n' | sort) | cmp -s - "$tmp/before" ||
    fail "--skip-existing: an output was written again"
python3 - "$tmp/report.jsonl" "$tmp/again.jsonl" <<'EOF' || fail "--skip-existing: the report"
import json, sys
first = [json.loads(l) for l in open(sys.argv[1])]
again = [json.loads(l) for l in open(sys.argv[2])]
assert len(first) == len(again)
for a, b in zip(first, again):
    assert b["status"] == ("failed" if a["status"] == "failed" else "skipped"), (a, b)
    assert (b["verdict"], b["warnings"], b["paragraphs"]) == (a["verdict"], a["warnings"], a["paragraphs"]), (a, b)
EOF
# A resumed run exits with the status of a whole run: 3 for a damaged
# document's warnings, 1 with --strict.
"$enwconv" -O "$tmp/resumed" "$ex/letter.enw" "$ex/cut.enw" 2>/dev/null
for strict in "" --strict; do
    want=3
    [ -n "$strict" ] && want=1
    # shellcheck disable=SC2086
    "$enwconv" -O "$tmp/resumed" --skip-existing $strict "$ex/letter.enw" "$ex/cut.enw" 2>"$tmp/err"
    rc=$?
    [ $rc -eq $want ] && grep -q "cut.enw: damaged" "$tmp/err" || fail "resumed ${strict:-run}: exit $rc, wanted $want: $(cat "$tmp/err")"
done

# Few descriptors (a hard limit of 48): staged outputs are closed rather
# than kept open, and every output is still written.
(ulimit -n 48 && "$enwconv" -O "$tmp/few" -r -j 8 "$tree") 2>"$tmp/err"
[ $? -eq 1 ] && ! grep -q "Too many open files" "$tmp/err" && diff -r "$tmp/out" "$tmp/few" >/dev/null ||
    fail "-j 8 with 48 descriptors: $(grep -m3 "Too many" "$tmp/err")"

# Without foreign files the status says the worst of what happened: 3.
"$enwconv" -O "$tmp/out2" -j 4 "$ex/letter.enw" "$ex/cut.enw" 2>/dev/null
rc=$?
[ $rc -eq 3 ] || fail "batch with a damaged document: exit $rc, wanted 3"
cmp -s "$tmp/out2/cut.txt" "$ex/cut.txt" && cmp -s "$tmp/out2/letter.txt" "$ex/letter.txt" ||
    fail "batch: the outputs of the samples"
"$enwconv" -O "$tmp/out3" --strict "$ex/letter.enw" "$ex/cut.enw" 2>/dev/null
[ $? -eq 1 ] && [ -e "$tmp/out3/letter.txt" ] && [ ! -e "$tmp/out3/cut.txt" ] ||
    fail "--strict with --output-dir: the damaged document's output was written"
"$enwconv" -O "$tmp/out4" --to html "$ex/letter.enw" && cmp -s "$tmp/out4/letter.html" "$ex/letter.html" ||
    fail "--output-dir --to html: the extension or the page"
"$enwconv" -O "$tmp/out5" "$ex" 2>"$tmp/err"
[ $? -eq 1 ] && grep -q "is a directory (-r reads" "$tmp/err" || fail "a folder without -r: $(cat "$tmp/err")"

# Names settled after identification.  Beside cut.enw, the foreign
# cut.docx and cut.txt take no name from it: it is converted to cut.txt.  Two documents that would share a name
# both keep their whole name before the extension, and two of one name
# from different folders get a mark of their path: the same names and
# bytes whatever the order of the inputs; the report says what changed.
mkdir "$tmp/stems"
cp "$ex/cut.enw" "$ex/cut.docx" "$ex/cut.txt" "$tmp/stems/"
"$enwconv" -r -O "$tmp/stems-out" "$tmp/stems" 2>"$tmp/err"
[ $? -eq 1 ] && cmp -s "$tmp/stems-out/cut.txt" "$ex/cut.txt" && [ "$(ls "$tmp/stems-out")" = cut.txt ] &&
    grep -q "cut.docx: not an Enable" "$tmp/err" && ! grep -q -e "also the output" -e "written as" "$tmp/err" ||
    fail "a document beside foreign files of its stem: $(cat "$tmp/err")"
mkdir -p "$tmp/same/a" "$tmp/same/b"
cp "$ex/letter.enw" "$tmp/same/a/doc.enw"
cp "$ex/report.enw" "$tmp/same/a/doc.doc"
cp "$ex/cut.enw" "$tmp/same/b/doc.enw"
cp "$ex/letter.txt" "$tmp/same/a/doc.txt" # foreign: takes no name
same=("$tmp/same/a/doc.enw" "$tmp/same/a/doc.doc" "$tmp/same/b/doc.enw" "$tmp/same/a/doc.txt")
"$enwconv" -O "$tmp/same1" --report "$tmp/same1.jsonl" "${same[@]}" 2>/dev/null
rc1=$?
"$enwconv" -O "$tmp/same2" --report "$tmp/same2.jsonl" "${same[3]}" "${same[2]}" "${same[1]}" "${same[0]}" 2>/dev/null
rc2=$?
[ $rc1 -eq 1 ] && [ $rc2 -eq 1 ] || fail "clashing names: exit $rc1 and $rc2, wanted 1 (doc.txt is refused)"
diff -r "$tmp/same1" "$tmp/same2" >/dev/null || fail "clashing names: the outputs depend on the order of the inputs"
python3 - "$tmp/same1.jsonl" "$tmp/same1" "$ex" <<'EOF2' || fail "clashing names: the report"
import json, os, sys
rows = {os.path.relpath(r["input"], os.path.dirname(os.path.dirname(r["input"]))): r for r in map(json.loads, open(sys.argv[1]))}
out, ex = sys.argv[2], sys.argv[3]
got = {k: (os.path.basename(r["output"]) if r["output"] else None, r["renamed_from"]) for k, r in rows.items()}
a, b = rows["a/doc.enw"]["output"], rows["b/doc.enw"]["output"]
assert got["a/doc.doc"] == ("doc.doc.txt", os.path.join(out, "doc.txt")), got
assert got["a/doc.txt"][0] is None and rows["a/doc.txt"]["status"] == "failed", got
for k, sample in (("a/doc.enw", "letter.txt"), ("b/doc.enw", "cut.txt")):
    name, was = got[k]
    assert name.startswith("doc.enw-") and name.endswith(".txt") and was == os.path.join(out, "doc.txt"), got
    assert open(rows[k]["output"], "rb").read() == open(os.path.join(ex, sample), "rb").read(), k
assert a != b
assert sorted(os.listdir(out)) == sorted(n for n, _ in got.values() if n), os.listdir(out)
EOF2

# --report - is standard output.
"$enwconv" -O "$tmp/dash" --report - "$ex/letter.enw" >"$tmp/dash.jsonl" &&
    python3 -c 'import json, sys; assert json.loads(open(sys.argv[1]).read())["status"] == "converted"' "$tmp/dash.jsonl" &&
    [ ! -e "$tmp/dash/-" ] && [ ! -e ./- ] || fail "--report -: $(cat "$tmp/dash.jsonl")"

# An output that would be the input itself is refused, the document left
# as it was; with --skip-existing it is left alone.
mkdir -p "$tmp/self"
cp "$ex/letter.enw" "$tmp/self/doc.txt"
"$enwconv" -O "$tmp/self" "$tmp/self/doc.txt" 2>"$tmp/err"
[ $? -eq 1 ] && cmp -s "$tmp/self/doc.txt" "$ex/letter.enw" && grep -q "is this input: its conversion would replace it" "$tmp/err" ||
    fail "an output that is its input: $(cat "$tmp/err")"
"$enwconv" -O "$tmp/self" --skip-existing "$tmp/self/doc.txt" 2>"$tmp/err"
[ $? -eq 0 ] && cmp -s "$tmp/self/doc.txt" "$ex/letter.enw" || fail "--skip-existing, an output that is its input: $(cat "$tmp/err")"

# Set-up errors: one message, exit 2, nothing converted or changed.  The
# report may be neither an input nor an output (by its name, a link or a
# hard link), and DIR must be a folder.
mkdir -p "$tmp/setup/in" "$tmp/setup/out"
cp "$ex/letter.enw" "$ex/report.enw" "$tmp/setup/in/"
echo old >"$tmp/setup/out/letter.txt"
ln -s out/letter.txt "$tmp/setup/to-output"
ln -s out/report.txt "$tmp/setup/to-new-output"
ln "$tmp/setup/in/report.enw" "$tmp/setup/hard-input"
echo file >"$tmp/setup/file"
(cd "$tmp/setup" && find . -printf '%p %s %T@\n' | sort) >"$tmp/setup.before"
while IFS='|' read -r what args; do
    # shellcheck disable=SC2086
    (cd "$tmp/setup" && "$enwconv" $args) >/dev/null 2>"$tmp/err"
    rc=$?
    [ $rc -eq 2 ] && [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "set-up error, $what: exit $rc: $(cat "$tmp/err")"
    (cd "$tmp/setup" && find . -printf '%p %s %T@\n' | sort) | cmp -s - "$tmp/setup.before" ||
        fail "set-up error, $what: something changed"
done <<'CASES'
report is an input|-O out --report in/letter.enw in/letter.enw in/report.enw
report is an input by a hard link|-O out --report hard-input in/letter.enw in/report.enw
report is an input under -r|-O out -r --report in/report.enw in
report is an output|-O out --report out/report.txt in/letter.enw in/report.enw
report is an output by a link|-O out --report to-output in/letter.enw
report is an output not made yet, by a link|-O out --report to-new-output in/report.enw
report is an output, named another way|-O out --report ./out/../out/report.txt in/report.enw
report is a folder|-O out --report in in/letter.enw
DIR is a file|-O file in/letter.enw
CASES

# Under -O, a symbolic link planted at an output's name is replaced, not
# followed: the file it points at stays as it was.
mkdir -p "$tmp/planted"
echo victim >"$tmp/victim"
ln -s "$tmp/victim" "$tmp/planted/letter.txt"
"$enwconv" -O "$tmp/planted" "$ex/letter.enw" || fail "-O with a link planted at the output: exit $?"
[ "$(cat "$tmp/victim")" = victim ] && [ ! -L "$tmp/planted/letter.txt" ] && cmp -s "$tmp/planted/letter.txt" "$ex/letter.txt" ||
    fail "-O followed a link planted at the output's name"

# ... nor is one planted at a folder under DIR.
mkdir -p "$tmp/planted-in/sub" "$tmp/elsewhere"
cp "$ex/letter.enw" "$tmp/planted-in/sub/"
ln -s "$tmp/elsewhere" "$tmp/planted/sub"
"$enwconv" -r -O "$tmp/planted" "$tmp/planted-in" 2>"$tmp/err"
[ $? -eq 1 ] && [ -z "$(ls -A "$tmp/elsewhere")" ] && grep -q "planted/sub: a symbolic link in the output folder: not followed" "$tmp/err" ||
    fail "-O followed a link planted at a folder: $(cat "$tmp/err")"

# The output folder inside the input tree is never an input: a second run
# reads the same inputs as the first.
mkdir -p "$tmp/nest/docs"
cp "$ex/letter.enw" "$ex/report.enw" "$tmp/nest/docs/"
for run in 1 2; do
    "$enwconv" -r -O "$tmp/nest/out" --report "$tmp/nest$run.jsonl" "$tmp/nest" || fail "-O inside the tree, run $run: exit $?"
done
[ "$(find "$tmp/nest/out" -type f | wc -l)" -eq 2 ] &&
    [ "$(sed 's/"seconds":[0-9.]*//' "$tmp/nest1.jsonl")" = "$(sed 's/"seconds":[0-9.]*//' "$tmp/nest2.jsonl")" ] ||
    fail "-O inside the tree: the second run read its outputs: $(find "$tmp/nest/out")"

# -r lists every entry under a folder: each one it does not read (an
# unreadable folder, a dangling link, a link to a folder, a FIFO, a socket)
# gets a message and a report line by its own path, and the walk goes on
# past it.  Root reads a folder of mode 0 regardless, so as root the run
# is made as nobody.  A folder too deep for its path to be opened is
# unreadable to root too.
walk=$tmp/walk
mkdir -p "$walk/in/a" "$walk/in/locked" "$walk/in/z" "$walk/out"
cp "$ex/letter.enw" "$walk/in/a/doc.enw"
cp "$ex/letter.enw" "$walk/in/locked/doc.enw"
cp "$ex/report.enw" "$walk/in/z/doc.enw"
ln -s nowhere "$walk/in/dangling.enw"
ln -s a "$walk/in/folder-link"
ln -s a/doc.enw "$walk/in/file-link.enw"
mkfifo "$walk/in/fifo.enw"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$walk/in/socket.enw"
deep=$walk/in/deep
long=$(printf 'd%.0s' $(seq 250))
mkdir "$deep"
(cd "$deep" && for _ in $(seq 17); do mkdir "$long" && cd "$long" || exit 1; done && cp "$ex/letter.enw" doc.enw) ||
    fail "making a deep tree"
chmod 0 "$walk/in/locked"
chmod 0755 "$tmp"
chmod 0777 "$walk/out"
as=()
if [ "$(id -u)" -eq 0 ]; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null &&
        setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$enwconv"; then
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
        echo "SKIP: an unreadable folder (running as root, and cannot run as nobody); the deep folder stands for it"
        chmod 0755 "$walk/in/locked"
    fi
fi
"${as[@]}" "$enwconv" -r -O "$walk/out" --report "$walk/out/report.jsonl" "$walk/in" 2>"$walk/err"
rc=$?
chmod 0755 "$walk/in/locked"
[ $rc -eq 1 ] || fail "-r over entries it does not read: exit $rc, wanted 1"
python3 - "$walk" "$deep" "${#as[@]}" <<'EOF2' || fail "-r over entries it does not read: $(cat "$walk/err")"
import json, os, sys
walk, deep, as_nobody = sys.argv[1], sys.argv[2], sys.argv[3] != "0"
i = walk + "/in/"
rows = {r["input"]: r for r in map(json.loads, open(walk + "/out/report.jsonl"))}
err = open(walk + "/err").read().splitlines()
want = {
    i + "dangling.enw": "a symbolic link to nothing: not read",
    i + "folder-link": "a symbolic link to a folder: not followed",
    i + "fifo.enw": "a FIFO: not read",
    i + "socket.enw": "a socket: not read",
}
too_long = [p for p, r in rows.items() if r["errors"] == ["cannot read the folder: File name too long"]]
assert len(too_long) == 1 and too_long[0].startswith(deep) and len(too_long[0]) >= 4096, too_long
want[too_long[0]] = rows[too_long[0]]["errors"][0]
if as_nobody or os.geteuid() != 0:
    want[i + "locked"] = "cannot read the folder: Permission denied"
for path, why in want.items():
    assert rows[path]["status"] == "failed" and rows[path]["errors"] == [why] and rows[path]["output"] is None, rows.get(path)
    assert "enwconv: %s: %s" % (path, why) in err, (path, err)
for path in ("a/doc.enw", "z/doc.enw", "file-link.enw"):
    assert rows[i + path]["status"] == "converted", rows[i + path]
assert os.path.exists(walk + "/out/z/doc.txt") and os.path.exists(walk + "/out/file-link.txt")
assert not os.path.exists(walk + "/out/locked/doc.txt") or not (as_nobody or os.geteuid() != 0)
EOF2
# --identify -r walks folders as a conversion does.
"$enwconv" --identify -r "$walk/in/a" "$walk/in/z" >"$walk/id" 2>&1
[ $? -eq 0 ] && [ "$(cut -d: -f1,2 "$walk/id")" = "$walk/in/a/doc.enw: document
$walk/in/z/doc.enw: document" ] || fail "--identify -r: $(cat "$walk/id")"
"$enwconv" --identify "$walk/in/a" >/dev/null 2>"$walk/err"
[ $? -eq 1 ] && grep -q "in/a: is a directory (-r reads" "$walk/err" || fail "--identify a folder without -r: $(cat "$walk/err")"

# A generator that fails (fodt with no temporary file for its body) fails
# its input: exit 1, no output, the cause in the message and the report; a
# refused input's report line gives identification's reasons.
mkdir "$tmp/gen"
TMPDIR=$tmp/gen/none "$enwconv" --to fodt -O "$tmp/gen/out" --report "$tmp/gen/report.jsonl" "$ex/letter.enw" "$ex/cut.docx" 2>"$tmp/err"
rc=$?
python3 - "$tmp/gen/report.jsonl" <<'EOF' || fail "a generator that fails: exit $rc: $(cat "$tmp/err")"
import json, sys
letter, docx = [json.loads(l) for l in open(sys.argv[1])]
assert letter["status"] == "failed" and letter["output"] is None and "no temporary file" in letter["errors"][0], letter
assert docx["status"] == "failed" and docx["reasons"] and docx["errors"][0].endswith(docx["reasons"][0]), docx
EOF
[ $rc -eq 1 ] && [ -z "$(ls -A "$tmp/gen/out")" ] && grep -q "letter.enw: .*letter.fodt: no temporary file" "$tmp/err" ||
    fail "a generator that fails: exit $rc, $(ls -A "$tmp/gen/out"): $(cat "$tmp/err")"

# The progress bar, on a terminal (script's): each state drawn once, and
# the line ended with a newline, also when SIGINT ends the run.  A standard
# input held open keeps the batch going past the second it waits to show.
if script -qec true /dev/null >/dev/null 2>&1; then
    for end in done INT; do
        rm -f "$tmp/slow-in" "$tmp/pid"
        mkfifo "$tmp/slow-in"
        (exec 3>"$tmp/slow-in"; sleep 4) &
        writer=$!
        script -qec "sh -c 'echo \$\$ >$tmp/pid; exec $enwconv -j 2 -O $tmp/bar $ex/letter.enw - <$tmp/slow-in'" /dev/null \
            >"$tmp/bar.txt" 2>&1 &
        term=$!
        if [ $end = INT ]; then
            for _ in $(seq 100); do # until the bar is on the line
                grep -q "files/s" "$tmp/bar.txt" 2>/dev/null && break
                sleep 0.05
            done
            kill -INT "$(cat "$tmp/pid")"
        fi
        wait $term
        kill $writer 2>/dev/null
        wait $writer 2>/dev/null
        python3 - "$tmp/bar.txt" $end <<'EOF' || fail "the progress bar ($end): $(cat -v "$tmp/bar.txt")"
import sys
text = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n")
assert text.endswith(b" left\n"), text[-40:] # the bar, and its line ended
bars = [part for part in text.split(b"\r") if part.startswith(b"[")]
assert bars and all(a != b for a, b in zip(bars, bars[1:])), bars # each state drawn once
EOF
    done
else
    echo "SKIP: the progress bar (no script(1) to make a terminal)"
fi

# A name that is not UTF-8 and holds a newline: the report and
# --identify --json stay valid UTF-8 JSON, one line per input, with the
# exact name in NAME_bytes; no message or identification line is forged.
mkdir -p "$tmp/odd/in"
python3 -c 'import os, shutil, sys; shutil.copy(sys.argv[1], os.path.join(os.fsencode(sys.argv[2]), b"odd\nenwconv: forged\xff.enw"))' \
    "$ex/letter.enw" "$tmp/odd/in"
cp "$ex/report.enw" "$tmp/odd/in/plain.enw"
"$enwconv" -r -O "$tmp/odd/out" --report "$tmp/odd/report.jsonl" "$tmp/odd/in" 2>"$tmp/odd/err" &&
    "$enwconv" --identify --json -r "$tmp/odd/in" >"$tmp/odd/id.jsonl" &&
    "$enwconv" --identify -r "$tmp/odd/in" >"$tmp/odd/id.txt" ||
    fail "an odd name: exit $?: $(cat "$tmp/odd/err")"
"$enwconv" -r -O "$tmp/odd/out" "$tmp/odd/in/missing" "$tmp/odd/in" 2>"$tmp/odd/err" # messages with the odd name
python3 - "$tmp/odd" <<'EOF' || fail "an odd name: the report, --identify or a message"
import json, os, sys
d = os.fsencode(sys.argv[1])
odd = d + b"/in/odd\nenwconv: forged\xff.enw"
report = open(d + b"/report.jsonl", encoding="utf-8").read().splitlines()
ids = open(d + b"/id.jsonl", encoding="utf-8").read().splitlines()
assert len(report) == 2 and len(ids) == 2, (report, ids)
rows = [json.loads(line) for line in report]
odd_row = [r for r in rows if "input_bytes" in r]
assert len(odd_row) == 1 and bytes.fromhex(odd_row[0]["input_bytes"]) == odd, rows
assert bytes.fromhex(odd_row[0]["output_bytes"]) == d + b"/out/odd\nenwconv: forged\xff.txt", rows
assert os.path.exists(bytes.fromhex(odd_row[0]["output_bytes"]))
assert sum(bytes.fromhex(json.loads(l).get("name_bytes", "")) == odd for l in ids) == 1, ids
for f in (b"/id.txt", b"/err"):
    assert not any(line.startswith(b"enwconv: forged") for line in open(d + f, "rb").read().splitlines()), f
EOF

# -j bounds the cores: at -j 1 a zip package deflates on the thread that
# converts, so while enwconv waits for its input it runs as many threads
# for docx as for text (the converting one and the one that takes
# signals, and whatever a sanitizer adds), with -o and with -O alike.
mkfifo "$tmp/slow"
threads_while_waiting() { # ARGS...: the threads of enwconv ARGS - while it waits for standard input
    "$enwconv" "$@" - <"$tmp/slow" 2>/dev/null &
    local pid=$! hold threads=
    exec {hold}>"$tmp/slow"
    for _ in $(seq 50); do
        [ -n "$(sed -n 's/^Threads:\t*//p' /proc/$pid/status 2>/dev/null)" ] && break
        sleep 0.1
    done
    sleep 0.5
    threads=$(sed -n 's/^Threads:\t*//p' /proc/$pid/status 2>/dev/null)
    exec {hold}>&-
    wait $pid
    echo "$threads"
}
for out in "-o $tmp/one" "-O $tmp/many"; do
    # shellcheck disable=SC2086
    text=$(threads_while_waiting --to text -j 1 $out.txt)
    # shellcheck disable=SC2086
    docx=$(threads_while_waiting --to docx -j 1 $out.docx)
    [ -n "$text" ] && [ "$docx" = "$text" ] || fail "-j 1 $out: $docx threads for docx, $text for text"
done

# And for one input: at -j 2 a long docx deflates on at most one thread
# beside the converting one, however many cores there are.  The threads are
# sampled while it converts, so a count can only come out low.
"$make_tree" "$tmp/long" 1 60000 || fail "make_document_tree: long"
most_threads() { # ARGS...: the most threads seen while enwconv ARGS runs
    "$enwconv" "$@" 2>/dev/null &
    local pid=$! most=0 n
    while kill -0 $pid 2>/dev/null; do
        n=$(sed -n 's/^Threads:\t*//p' /proc/$pid/status 2>/dev/null)
        [ -n "$n" ] && [ "$n" -gt "$most" ] && most=$n
    done
    wait $pid
    echo "$most"
}
one=$(most_threads --to docx -j 1 -o "$tmp/long1.docx" "$tmp/long/doc-000.enw")
two=$(most_threads --to docx -j 2 -o "$tmp/long2.docx" "$tmp/long/doc-000.enw")
[ "$two" -le $((one + 1)) ] || fail "-j 2, one input: $two threads for docx, $one at -j 1"
same_entries "$tmp/long1.docx" "$tmp/long2.docx" || fail "-j 2, one input: not the package of -j 1"

# -j 4 into one stream: the same stdout, messages and exit status as one
# input after another, for every format that holds several documents,
# with the foreign files first, amid the documents, or alone; and with -o
# the same file, or none.
mapfile -t docs < <(grep -v -e '^reports/' -e '^zeros.bin$' "$tmp/inputs" | head -n 40 | sed "s|^|$tree/|")
foreign=("$tree/zeros.bin" "$tree/reports/program")
declare -A sets=(
    [mixed]="${foreign[0]} ${docs[*]:0:20} ${foreign[1]} ${docs[*]:20} $ex/cut.enw"
    [clean]="${docs[*]:0:12} $ex/cut.enw ${docs[*]:12:12}"
    [foreign]="${foreign[*]}"
)
for to in text html md json "json --json-lines" trace; do
    for set in "${!sets[@]}"; do
        read -r -a files <<<"${sets[$set]}"
        for j in 1 4; do
            # shellcheck disable=SC2086
            "$enwconv" --to $to -j $j "${files[@]}" >"$tmp/j$j.out" 2>"$tmp/j$j.err"
            echo $? >"$tmp/j$j.rc"
            rm -f "$tmp/o$j"
            # shellcheck disable=SC2086
            "$enwconv" --to $to -j $j -o "$tmp/o$j" "${files[@]}" 2>"$tmp/o$j.err"
            echo $? >>"$tmp/j$j.rc"
            sed "s|$tmp/o$j|OUT|" "$tmp/o$j.err" >>"$tmp/j$j.err"
            [ -e "$tmp/o$j" ] && cat "$tmp/o$j" >>"$tmp/j$j.rc"
        done
        for part in out err rc; do
            cmp -s "$tmp/j1.$part" "$tmp/j4.$part" || fail "-j 4 --to $to, $set inputs: the $part differs from -j 1"
        done
    done
done

finish enwconv_batch
