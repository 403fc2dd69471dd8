#!/usr/bin/env bash
# The first start takes the player's language from the system locale and stores it; a locale the
# game has no texts for starts in English; a stored choice wins over the locale on later starts.
set -uo pipefail
GAME="$1"
LANGTOOL="$2"
LANGDIR="$3"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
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

# The translators' tool: the shipped files are complete; a retranslated line marked "-" is stamped and
# the files are complete again; an edited English text shows its translations as stale.
"$LANGTOOL" collect --dir "$LANGDIR" >"$WORK/check.txt" && pass "the shipped records are complete" || { fail "check"; cat "$WORK/check.txt"; }
cp -r "$LANGDIR" "$WORK/lang"
sed -i 's/^hub\.close\t[0-9a-f]*\t.*/hub.close\t-\tZumachen/' "$WORK/lang/hub/DE.txt"
"$LANGTOOL" stamp --dir "$WORK/lang" >"$WORK/stamp.txt" || fail "stamp exit code"
expect_in "$WORK/stamp.txt" "stamped hub/DE.txt hub.close" "a marked line is stamped"
"$LANGTOOL" collect --dir "$WORK/lang" >/dev/null && pass "complete after stamping" || fail "not complete after stamping"
expect_in "$WORK/lang/hub/DE.txt" $'\tZumachen' "the new text is kept"
sed -i 's/^hub\.close\t.*/hub.close\tShut/' "$WORK/lang/hub/ENG.txt"
"$LANGTOOL" collect --dir "$WORK/lang" >"$WORK/stale.txt"; rc=$?
[ "$rc" -eq 1 ] && pass "check fails on stale lines" || fail "check exit $rc on stale lines"
expect_in "$WORK/stale.txt" $'AR\tstale\thub.close' "the changed English marks its translations stale"

finish language
