#!/usr/bin/env bash
# The stores under the real executable: copies racing on one data directory, the directory lock, save
# files that cannot be read, non-regular files in their place, runs whose saves all fail and the
# read-only dump.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
chmod 755 "$WORK"  # the permission cases run as an unprivileged user when we are root
BUSY="is in use by another copy of the game"
# Prints the value of an int key from a dump, or nothing.
pref_of() { awk -F'\t' -v k="$2" '$1 == k && $2 == "int" { print $3 }' "$1"; }
corrupt_copies() { find "$1" -name '*.corrupt-*' | wc -l; }

# 1. Twenty rounds of four copies on one directory. Half the rounds wait long enough for every copy to
# get its turn, half do not wait at all so that some copies must refuse. A copy that exited 0 keeps
# its change; a refused copy says why, exits non-zero and writes nothing; the file is never damaged.
R="$WORK/race"
lost=0 refused=0 succeeded=0 unexplained=0 damaged=0 wrote=0
# Meanwhile a reader keeps dumping the file: it must never find it empty or damaged mid-race.
(
    reads=0 bad=0
    while [ ! -e "$WORK/race.stop" ]; do
        if [ -e "$R/prefs.dat" ]; then
            reads=$((reads + 1))
            if [ ! -s "$R/prefs.dat" ] || ! "$GAME" --dump-prefs --data-dir "$R" >/dev/null 2>"$WORK/watch.err"; then
                bad=$((bad + 1))
                cat "$WORK/watch.err"
            fi
        fi
    done
    echo "$reads $bad" >"$WORK/watch.result"
) &
watcher=$!
for round in $(seq 1 20); do
    wait_ms=$(((round % 2) * 30000))
    pids=()
    for k in 1 2 3 4; do
        OPENCITY_LOCK_WAIT_MS=$wait_ms "$GAME" --headless --frames 3 --set-pref "Key$k=int:$round" \
            --data-dir "$R" >"$WORK/race$k.log" 2>&1 &
        pids+=($!)
    done
    codes=()
    for k in 1 2 3 4; do
        wait "${pids[$((k - 1))]}"
        codes+=($?)
    done
    if [ ! -s "$R/prefs.dat" ] || ! "$GAME" --dump-prefs --data-dir "$R" >"$WORK/race.dump" 2>"$WORK/race.err"; then
        damaged=$((damaged + 1))
        cat "$WORK/race.err"
        continue
    fi
    for k in 1 2 3 4; do
        value=$(pref_of "$WORK/race.dump" "Key$k")
        if [ "${codes[$((k - 1))]}" -eq 0 ]; then
            succeeded=$((succeeded + 1))
            [ "$value" = "$round" ] || lost=$((lost + 1))
        else
            refused=$((refused + 1))
            grep -qF "$BUSY" "$WORK/race$k.log" || { unexplained=$((unexplained + 1)); cat "$WORK/race$k.log"; }
            [ "$value" = "$round" ] && wrote=$((wrote + 1))
        fi
    done
done
touch "$WORK/race.stop"
wait "$watcher"
read -r reads bad <"$WORK/watch.result"
echo "race: $succeeded changes kept by copies that exited 0, $refused copies refused, $reads reads beside them"
[ "$bad" -eq 0 ] && pass "a reader beside the copies never saw a damaged file" || fail "$bad of $reads reads saw damage"
[ "$lost" -eq 0 ] && pass "no change of a successful copy lost" || fail "$lost changes lost"
[ "$damaged" -eq 0 ] && pass "prefs.dat never empty or damaged" || fail "prefs.dat damaged after $damaged rounds"
[ "$(corrupt_copies "$R")" -eq 0 ] && pass "nothing moved aside" || { fail "files moved aside"; ls -la "$R"; }
[ "$unexplained" -eq 0 ] && pass "every refused copy said why" || fail "$unexplained copies failed without the message"
[ "$wrote" -eq 0 ] && pass "refused copies wrote nothing" || fail "$wrote refused copies wrote their change"
[ "$succeeded" -ge 40 ] && pass "waiting copies take their turn" || fail "only $succeeded copies ran"

# 2. The lock held elsewhere: a copy that cannot wait long enough refuses, one that can waits its turn.
L="$WORK/locked"
mkdir -p "$L"
# The holder keeps the lock until told to let go, so a slow start of the copies cannot outlast it.
flock "$L/lock" sh -c 'touch "$1/held"; while [ ! -e "$1/release" ]; do sleep 0.02; done' sh "$WORK" &
holder=$!
for _ in $(seq 500); do [ -e "$WORK/held" ] && break; sleep 0.02; done
OPENCITY_LOCK_WAIT_MS=100 "$GAME" --headless --frames 3 --set-pref Money=int:5 --data-dir "$L" >"$WORK/busy.log" 2>&1
code=$?
[ "$code" -ne 0 ] && pass "busy directory refused (exit $code)" || fail "busy directory exit 0"
expect_in "$WORK/busy.log" "$BUSY" "busy directory explained"
[ ! -e "$L/prefs.dat" ] && pass "refused copy wrote nothing" || fail "refused copy wrote prefs.dat"
"$GAME" --dump-prefs --data-dir "$L" >/dev/null 2>&1 && pass "dump reads while another copy runs" || fail "dump blocked by the lock"
( sleep 0.3; touch "$WORK/release" ) &
OPENCITY_LOCK_WAIT_MS=30000 "$GAME" --headless --frames 3 --set-pref Money=int:6 --data-dir "$L" >"$WORK/waited.log" 2>&1 ||
    fail "waiting copy exit code"
wait "$holder"
"$GAME" --dump-prefs --data-dir "$L" >"$WORK/waited.dump"
expect_in "$WORK/waited.dump" $'Money\tint\t6' "waiting copy ran after the lock was released"

# 3. Files that are there but cannot be read are left alone and the game refuses to start instead of
# playing a first run over them; the read-only dump refuses the same way and never hangs.
RUN_AS=()
[ "$(id -u)" -eq 0 ] && RUN_AS=(setpriv --reuid=65534 --regid=65534 --clear-groups)
check_refused() {  # dir file what
    local code
    for mode in run dump; do
        if [ $mode = run ]; then
            timeout 10 "${RUN_AS[@]}" "$GAME" --headless --frames 3 --data-dir "$1" >"$WORK/refused.log" 2>&1
        else
            timeout 10 "${RUN_AS[@]}" "$GAME" --dump-prefs --data-dir "$1" >"$WORK/refused.log" 2>&1
        fi
        code=$?
        [ "$code" -ne 0 ] && [ "$code" -ne 124 ] && pass "$3: $mode refused (exit $code)" ||
            fail "$3: $mode exit $code (124: hung)"
        expect_in "$WORK/refused.log" "$2" "$3: $mode names the file"
    done
    [ "$(corrupt_copies "$1")" -eq 0 ] && pass "$3: nothing moved aside" || fail "$3: moved aside"
}
mk_case() { mkdir -p "$WORK/$1" && chmod 777 "$WORK/$1" && echo "$WORK/$1"; }
F=$(mk_case fifo-prefs) && mkfifo "$F/prefs.dat" && check_refused "$F" prefs.dat "FIFO as prefs.dat"
[ -p "$F/prefs.dat" ] && pass "FIFO left in place" || fail "FIFO removed"
F=$(mk_case fifo-secrets) && mkfifo "$F/secrets.dat"
timeout 10 "${RUN_AS[@]}" "$GAME" --headless --frames 3 --data-dir "$F" >"$WORK/refused.log" 2>&1
code=$?
[ "$code" -ne 0 ] && [ "$code" -ne 124 ] && pass "FIFO as secrets.dat refused (exit $code)" || fail "FIFO as secrets.dat exit $code"
expect_in "$WORK/refused.log" "secrets.dat" "FIFO as secrets.dat named"
F=$(mk_case dir-prefs) && mkdir "$F/prefs.dat" && check_refused "$F" prefs.dat "directory as prefs.dat"
P=$(mk_case unreadable)
"$GAME" --headless --frames 30 --set-pref Money=int:1234 --data-dir "$P" >/dev/null 2>&1
cp "$P/prefs.dat" "$WORK/unreadable.orig"
chmod 000 "$P/prefs.dat"
check_refused "$P" prefs.dat "unreadable prefs.dat"
cmp -s "$P/prefs.dat" "$WORK/unreadable.orig" && pass "unreadable prefs.dat untouched" || fail "unreadable prefs.dat changed"

# 4. The dump is read-only: a damaged file is reported with a non-zero exit and stays where it is.
G=$(mk_case damaged)
printf 'opencity-prefs 1\ni\tMoney\t5\n' >"$G/prefs.dat"
"$GAME" --dump-prefs --data-dir "$G" >"$WORK/damaged.out" 2>"$WORK/damaged.err"
code=$?
[ "$code" -ne 0 ] && pass "dump of a damaged file exits $code" || fail "dump of a damaged file exits 0"
expect_in "$WORK/damaged.err" "prefs.dat" "dump names the damaged file"
[ "$(cat "$G/prefs.dat")" = "$(printf 'opencity-prefs 1\ni\tMoney\t5')" ] && [ "$(corrupt_copies "$G")" -eq 0 ] &&
    pass "dump left the damaged file in place" || { fail "dump moved or changed the damaged file"; ls -la "$G"; }

# 5. A run whose saves all fail (here: no file may grow, as on a full disk) says so once and exits
# non-zero; the same run with room to write exits 0.
S=$(mk_case nospace)
(
    ulimit -f 0
    trap '' XFSZ
    exec "$GAME" --headless --frames 400 --data-dir "$S"
) 2>&1 | cat >"$WORK/nospace.log"
code=${PIPESTATUS[0]}
[ "$code" -ne 0 ] && pass "failed saves exit $code" || fail "failed saves exit 0"
expect_in "$WORK/nospace.log" "were not saved" "lost changes reported at exit"
n=$(grep -c "Cannot save" "$WORK/nospace.log")
[ "$n" -eq 1 ] && pass "the save failure is logged once" || { fail "save failure logged $n times"; cat "$WORK/nospace.log"; }
"$GAME" --headless --frames 400 --data-dir "$S" >/dev/null 2>&1 && pass "same run with room exits 0" || fail "run with room failed"

finish stores
