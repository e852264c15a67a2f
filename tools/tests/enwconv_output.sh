#!/usr/bin/env bash
# enwconv -o: what the output name points at is never destroyed.
# Usage: enwconv_output.sh ENWCONV EXAMPLES_DIR
set -u
enwconv=$1
ex=$2
. "$(dirname "$0")/test_lib.sh"
letter=$ex/letter.enw
want=$ex/letter.txt
# No file but the ones a case made may be left in $tmp/d.
leftovers() {
    local args=() n
    for n in "$@"; do args+=(-e "$n"); done
    ls -A "$tmp/d" | grep -v -x "${args[@]}"
}

# A regular file, a symbolic link to one and a dangling link: each target is
# replaced with the output, each link stays a link.
mkdir "$tmp/d"
echo old >"$tmp/d/plain.txt"
echo old >"$tmp/d/target.txt"
ln -s target.txt "$tmp/d/link.txt"
ln -s new.txt "$tmp/d/dangling.txt"
for name in plain.txt link.txt dangling.txt; do
    "$enwconv" -o "$tmp/d/$name" "$letter" || fail "-o $name: exit $?"
done
cmp -s "$tmp/d/plain.txt" "$want" || fail "-o regular file: wrong content"
[ -L "$tmp/d/link.txt" ] || fail "-o symlink: the link was replaced"
cmp -s "$tmp/d/target.txt" "$want" || fail "-o symlink: the target does not hold the output"
[ -L "$tmp/d/dangling.txt" ] && cmp -s "$tmp/d/new.txt" "$want" || fail "-o dangling symlink: target not created"
[ -z "$(leftovers plain.txt target.txt link.txt new.txt dangling.txt)" ] || fail "temporary files left: $(ls -A "$tmp/d")"

# Permission bits: an old file's are kept; a new file gets the umask's.
echo old >"$tmp/d/private.txt"
chmod 0600 "$tmp/d/private.txt"
chmod 0750 "$tmp/d/plain.txt"
"$enwconv" -o "$tmp/d/private.txt" "$letter" && "$enwconv" -o "$tmp/d/plain.txt" "$letter" || fail "-o: exit $?"
[ "$(stat -c %a "$tmp/d/private.txt")" = 600 ] || fail "mode 0600 became $(stat -c %a "$tmp/d/private.txt")"
[ "$(stat -c %a "$tmp/d/plain.txt")" = 750 ] || fail "mode 0750 became $(stat -c %a "$tmp/d/plain.txt")"
(umask 027 && "$enwconv" -o "$tmp/d/fresh.txt" "$letter") || fail "-o new file"
[ "$(stat -c %a "$tmp/d/fresh.txt")" = 640 ] || fail "new file under umask 027: mode $(stat -c %a "$tmp/d/fresh.txt")"

# Targets that are not regular files are written through, never replaced.
mkfifo "$tmp/d/fifo"
timeout 20 cat "$tmp/d/fifo" >"$tmp/from-fifo" &
reader=$!
timeout 20 "$enwconv" -o "$tmp/d/fifo" "$letter" || fail "-o FIFO: exit $?"
wait "$reader"
[ -p "$tmp/d/fifo" ] || fail "-o FIFO: no longer a FIFO"
cmp -s "$tmp/from-fifo" "$want" || fail "-o FIFO: the reader did not get the output"
# A program that got this wrong would, as root, replace the system's
# /dev/null: as root the case writes to a null device node of its own.
null=/dev/null
if [ "$(id -u)" -eq 0 ]; then
    null=$tmp/d/null
    mknod "$null" c 1 3 2>/dev/null || null=
fi
if [ -n "$null" ]; then
    "$enwconv" -o "$null" "$letter" || fail "-o $null: exit $?"
    [ -c "$null" ] || fail "-o $null: no longer a character device"
else
    echo "SKIP: -o a null device (running as root where device nodes cannot be made)"
fi
# /dev/stdout is a link to /proc/self/fd/1; the case uses a link of its
# own to the same name, so that a program that got it wrong would replace
# that link and not the system's.
ln -s /proc/self/fd/1 "$tmp/d/stdout"
"$enwconv" -o "$tmp/d/stdout" "$letter" >"$tmp/stdout.txt" || fail "-o /dev/stdout: exit $?"
cmp -s "$tmp/stdout.txt" "$want" || fail "-o /dev/stdout: wrong content"
{ echo first; "$enwconv" -o "$tmp/d/stdout" "$letter"; } >"$tmp/appended.txt"
cmp -s "$tmp/appended.txt" <(echo first; cat "$want") || fail "-o /dev/stdout: not written at the descriptor's offset"
[ -L "$tmp/d/stdout" ] || fail "-o /dev/stdout: the link was replaced"
if command -v python3 >/dev/null; then
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(20); s.bind(sys.argv[1]); s.listen(1)
c, _ = s.accept()
with open(sys.argv[2], "wb") as out:
    while True:
        b = c.recv(65536)
        if not b: break
        out.write(b)
' "$tmp/d/sock" "$tmp/from-sock" &
    listener=$!
    for _ in $(seq 50); do [ -S "$tmp/d/sock" ] && break; sleep 0.1; done
    timeout 20 "$enwconv" -o "$tmp/d/sock" "$letter" || fail "-o socket: exit $?"
    wait "$listener"
    cmp -s "$tmp/from-sock" "$want" || fail "-o socket: the listener did not get the output"
fi

# Refusals and errors name the cause; nothing is changed.
expect_error() { # EXIT PATTERN ARGS...
    local code=$1 pattern=$2
    shift 2
    "$enwconv" "$@" >/dev/null 2>"$tmp/err"
    local got=$?
    [ "$got" -eq "$code" ] || fail "enwconv $*: exit $got, wanted $code"
    grep -q -- "$pattern" "$tmp/err" || fail "enwconv $*: stderr lacks '$pattern': $(cat "$tmp/err")"
}
mkdir "$tmp/d/sub"
expect_error 1 "sub: is a directory" -o "$tmp/d/sub" "$letter"
expect_error 1 "/proc/version: cannot" -o /proc/version "$letter"
# A failed conversion leaves the old file as it was, with no temporary file.
echo old >"$tmp/d/kept.txt"
printf 'EWP\006\000\100' >"$tmp/refused.enw"
expect_error 1 "not an Enable" -o "$tmp/d/kept.txt" "$letter" "$tmp/refused.enw"
[ "$(cat "$tmp/d/kept.txt")" = old ] || fail "a failed conversion replaced the old file"
# An output that is an input (by its name, a link, a hard link or standard
# input) is refused, and the document is left as it was.
cp "$letter" "$tmp/d/doc.enw"
ln -s doc.enw "$tmp/d/doc-link.enw"
ln "$tmp/d/doc.enw" "$tmp/d/doc-hard.enw"
for out in doc.enw doc-link.enw doc-hard.enw; do
    expect_error 1 "^enwconv: $tmp/d/$out: is the input $tmp/d/doc.enw: its conversion would replace it$" \
        -o "$tmp/d/$out" "$tmp/d/doc.enw"
done
"$enwconv" -o "$tmp/d/doc.enw" - <"$tmp/d/doc.enw" 2>"$tmp/err"
[ $? -eq 1 ] && grep -q "is the input standard input" "$tmp/err" || fail "-o the file on standard input: $(cat "$tmp/err")"
cmp -s "$tmp/d/doc.enw" "$letter" || fail "an input named by -o was replaced"
[ -z "$(leftovers plain.txt target.txt link.txt new.txt dangling.txt private.txt fresh.txt fifo null stdout sock sub kept.txt doc.enw doc-link.enw doc-hard.enw)" ] ||
    fail "files left behind: $(ls -A "$tmp/d")"

# A read-only directory: exit 1, nothing made or changed in it.  Root
# writes into a directory of mode 0555 regardless, so as root the directory
# is made read-only by a read-only bind mount in a mount namespace of its
# own; where that is not allowed the case is skipped.
mkdir "$tmp/ro"
echo old >"$tmp/ro/out.txt"
ro_case='"$1" -o "$2/out.txt" "$3" 2>"$4"; echo $? >"$5"'
if [ "$(id -u)" -ne 0 ]; then
    chmod 0555 "$tmp/ro"
    bash -c "$ro_case" _ "$enwconv" "$tmp/ro" "$letter" "$tmp/err" "$tmp/rc"
    chmod 0755 "$tmp/ro"
elif unshare -rm true 2>/dev/null; then
    unshare -rm bash -c "mount --bind \"\$2\" \"\$2\" && mount -o remount,ro,bind \"\$2\" && $ro_case" \
        _ "$enwconv" "$tmp/ro" "$letter" "$tmp/err" "$tmp/rc"
else
    echo "SKIP: read-only directory (running as root, and no mount namespace to make one)"
    echo 1 >"$tmp/rc"
    echo "cannot create a temporary file" >"$tmp/err"
fi
[ "$(cat "$tmp/rc")" = 1 ] || fail "read-only directory: exit $(cat "$tmp/rc"), wanted 1"
grep -q "cannot create a temporary file in $tmp/ro" "$tmp/err" || fail "read-only directory: $(cat "$tmp/err")"
[ "$(ls -A "$tmp/ro")" = out.txt ] && [ "$(cat "$tmp/ro/out.txt")" = old ] || fail "read-only directory changed"

# Names of 249 to 255 bytes, the longest a directory takes, are written
# and replaced, with -o and under -O: the temporary name is short.
mkdir "$tmp/long"
for n in 249 255; do
    stem=$(printf 'l%.0s' $(seq $((n - 4))))
    for run in new again; do
        "$enwconv" -o "$tmp/long/$stem.txt" "$letter" 2>"$tmp/err" || fail "-o a name of $n bytes ($run): $(cat "$tmp/err")"
        cmp -s "$tmp/long/$stem.txt" "$want" || fail "-o a name of $n bytes ($run): wrong content"
    done
    cp "$letter" "$tmp/long/$stem.enw"
    for run in new again; do
        "$enwconv" -O "$tmp/long/out" "$tmp/long/$stem.enw" 2>"$tmp/err" ||
            fail "-O a name of $n bytes ($run): $(cat "$tmp/err")"
        cmp -s "$tmp/long/out/$stem.txt" "$want" || fail "-O a name of $n bytes ($run): wrong content"
    done
done
[ "$(ls -A "$tmp/long" | wc -l)" -eq 5 ] && [ "$(ls -A "$tmp/long/out" | wc -l)" -eq 2 ] || fail "long names: left $(ls -A "$tmp/long" "$tmp/long/out")"

# -o - is standard output; no file named "-" is made.
(cd "$tmp" && "$enwconv" -o - "$letter" >"$tmp/dash.txt") && cmp -s "$tmp/dash.txt" "$want" && [ ! -e "$tmp/-" ] ||
    fail "-o -: not standard output"

# A file-size limit makes a write fail, as a full disk does: exit 1, the
# old file as it was, no temporary file left; -o and -O alike.
big=()
for _ in $(seq 8); do big+=("$ex/report.enw"); done
mkdir "$tmp/limit"
echo old >"$tmp/limit/out.txt"
(ulimit -f 16 && "$enwconv" --to trace -j 1 -o "$tmp/limit/out.txt" "${big[@]}") 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] && grep -q "out.txt: cannot write: File too large" "$tmp/err" && [ "$(cat "$tmp/limit/out.txt")" = old ] ||
    fail "-o past the file-size limit: exit $rc: $(cat "$tmp/err")"
(ulimit -f 4 && "$enwconv" --to trace -O "$tmp/limit/dir" "$ex/report.enw" "$letter") 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] && grep -q "report.trace: cannot write: File too large" "$tmp/err" && [ "$(ls -A "$tmp/limit/dir")" = letter.trace ] ||
    fail "-O past the file-size limit: exit $rc: $(cat "$tmp/err"); left $(ls -A "$tmp/limit/dir")"
[ "$(ls -A "$tmp/limit")" = "$(printf 'dir\nout.txt')" ] || fail "file-size limit: left $(ls -A "$tmp/limit")"

# The temporary files process PID holds open in directory DIR (unnamed
# ones show as "DIR/#INODE (deleted)"), one line each.
temporaries() { # PID DIR
    local fd
    for fd in /proc/"$1"/fd/*; do readlink "$fd"; done 2>/dev/null | grep -e "^$2/#" -e "^$2/\.enwconv-"
}

# SIGTERM and SIGINT while the temporary file is being written leave
# nothing: enough output to leave the write buffer, then a standard input
# that never ends.
for sig in TERM INT; do
    mkfifo "$tmp/stdin"
    inputs=()
    for _ in $(seq 20); do inputs+=("$ex/report.enw"); done
    # With job control on, since a background job ignores SIGINT otherwise.
    set -m
    "$enwconv" --to trace -o "$tmp/d/killed.txt" "${inputs[@]}" - <"$tmp/stdin" &
    pid=$!
    set +m
    exec {hold}>"$tmp/stdin"
    for _ in $(seq 100); do
        [ -n "$(temporaries "$pid" "$tmp/d")" ] && break
        sleep 0.05
    done
    [ -n "$(temporaries "$pid" "$tmp/d")" ] || fail "SIG$sig: no temporary file while converting"
    kill -s "$sig" "$pid"
    wait "$pid" 2>/dev/null
    exec {hold}>&-
    rm -f "$tmp/stdin"
    ! compgen -G "$tmp/d/killed.txt*" >/dev/null && ! compgen -G "$tmp/d/.enwconv-*" >/dev/null ||
        fail "SIG$sig: left $(ls -A "$tmp/d" | grep -e killed -e enwconv)"
done

# With every one of those signals ignored (as a caller may start it),
# enwconv still converts and ends.
( trap '' TERM INT HUP QUIT; timeout 20 "$enwconv" -o "$tmp/d/ignored.txt" "$letter" ) &&
    cmp -s "$tmp/d/ignored.txt" "$want" || fail "with the signals ignored"
rm -f "$tmp/d/ignored.txt"

# The same for a batch: outputs staged for their group's sync are removed.
mkfifo "$tmp/stdin"
set -m
"$enwconv" -O "$tmp/batch" -j 2 "$letter" "$ex/report.enw" "$ex/cut.enw" - <"$tmp/stdin" 2>/dev/null &
pid=$!
set +m
exec {hold}>"$tmp/stdin"
for _ in $(seq 100); do
    [ "$(temporaries "$pid" "$tmp/batch" | wc -l)" -ge 3 ] && break
    sleep 0.05
done
[ "$(temporaries "$pid" "$tmp/batch" | wc -l)" -ge 3 ] || fail "batch: no staged outputs while converting"
kill -s TERM "$pid"
wait "$pid" 2>/dev/null
exec {hold}>&-
[ -z "$(ls -A "$tmp/batch")" ] || fail "batch SIGTERM: left $(ls -A "$tmp/batch")"

finish enwconv_output
