#!/usr/bin/env bash
# The first start takes the player's language from the system locale and stores it; a locale the
# game has no texts for starts in English; a stored choice wins over the locale on later starts.
set -uo pipefail
GAME="$1"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect_in() {  # file needle what
    if grep -qF -- "$2" "$1"; then pass "$3"; else fail "$3 (no '$2' in $1)"; cat "$1"; fi
}
# start <name> <LANG value>: a headless run on data dir <name> with only LANG set among the locale vars.
start() {
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$2" "$GAME" --headless --frames 20 --data-dir "$WORK/$1" \
        >"$WORK/$1.log" 2>&1 || fail "$1: exit code $?"
    "$GAME" --dump-prefs --data-dir "$WORK/$1" >"$WORK/$1.prefs" || fail "$1: dump exit code"
}

start de de_DE.UTF-8
expect_in "$WORK/de.log" "First language DE" "a German locale starts German"
expect_in "$WORK/de.prefs" $'Language\tstring\tDE' "and stores DE"

start xx xx_XX
expect_in "$WORK/xx.log" "First language ENG" "an unknown locale starts English"
expect_in "$WORK/xx.prefs" $'Language\tstring\tENG' "and stores ENG"

# A later start under another locale keeps the stored German.
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=fr_FR.UTF-8 "$GAME" --headless --frames 5 --data-dir "$WORK/de" \
    >"$WORK/de2.log" 2>&1 || fail "second start exit code"
"$GAME" --dump-prefs --data-dir "$WORK/de" >"$WORK/de2.prefs"
expect_in "$WORK/de2.prefs" $'Language\tstring\tDE' "the stored language wins over the locale"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all language checks passed"
