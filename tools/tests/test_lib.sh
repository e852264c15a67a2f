# What enwconv's shell tests share; each sources it after `set -u`: a
# temporary folder removed at exit, fail() to count a failure and say it,
# same_entries() to compare two zip packages, and finish NAME for the
# closing line and the exit status.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# same_entries A B: whether two packages hold the same entries, in the same
# order and with the same bytes.  Their deflate data are compared by no test:
# igzip's are not always the same bytes from one process to the next.
same_entries() {
    [ "$(unzip -Z1 "$1")" = "$(unzip -Z1 "$2")" ] && cmp -s <(unzip -p "$1") <(unzip -p "$2")
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1: all passed"
}
