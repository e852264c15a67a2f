# What enwconv's shell tests share; each sources it after `set -u`: a
# temporary folder removed at exit, fail() to count a failure and say it,
# and finish NAME for the closing line and the exit status.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1: all passed"
}
