# shellcheck shell=bash
# The checks of the executable's script tests (sourced): a work folder removed on exit, "ok:" and
# "FAIL:" lines with the failures counted, and the closing count as the exit code.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
expect_in() { # file needle what
    if grep -qF -- "$2" "$1"; then
        pass "$3"
    else
        fail "$3 (no '$2' in $1)"
        tail -n 40 "$1"
    fi
}
expect_code() { # expected actual what logfile
    if [ "$2" -eq "$1" ]; then
        pass "$3"
    else
        fail "$3 (exit code $2, expected $1)"
        [ -n "${4:-}" ] && tail -5 "$4"
    fi
}
value() { # dump key -> value
    awk -F'\t' -v k="$2" '$1 == k { print $3 }' "$1"
}
# finish NAME: the count of failures, and the exit code 1 if there were any.
finish() {
    echo "$1: $failures failed"
    exit $((failures > 0))
}
