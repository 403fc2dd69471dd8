#!/usr/bin/env bash
# Analytics through the real executable: the launcher's level starts land in the data directory's
# analytics file as JSON lines, and a file that cannot be written is logged without failing the run.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
valid_json_lines() {  # file what
    if ! command -v python3 >/dev/null; then pass "$2 (python3 missing, not parsed)"; return; fi
    if python3 -c 'import json,sys
for n, l in enumerate(open(sys.argv[1], encoding="utf-8"), 1):
    o = json.loads(l)
    assert isinstance(o["event"], str) and isinstance(o["params"], dict) and o["seq"] >= 1, l' "$1"; then
        pass "$2"
    else
        fail "$2"
    fi
}

# The first launch reports level 0, a later one level 8 (the city), appended to the same file.
D="$WORK/data"
"$GAME" --headless --frames 10 --data-dir "$D" >"$WORK/first.log" 2>&1 || fail "first launch"
"$GAME" --headless --frames 10 --autopilot --data-dir "$D" >"$WORK/city.log" 2>&1 || fail "city launch"
F="$D/analytics.jsonl"
[ -f "$F" ] && pass "analytics file written" || fail "no $F"
expect_in "$F" '"event":"StartLevel0"' "first launch reports StartLevel0"
expect_in "$F" '"event":"StartLevel8"' "city launch reports StartLevel8"
expect_in "$WORK/city.log" "Analytics: level start 8" "the level start is logged"
[ "$(grep -c '"event":"StartLevel' "$F")" -eq 2 ] && pass "one level start per launch" ||
    fail "level starts: $(grep -c '"event":"StartLevel' "$F")"
valid_json_lines "$F" "every line is one JSON object"

# A started scene has no launcher: no level start, and the run still writes its file.
S="$WORK/scene"
"$GAME" --headless --frames 10 --scene FreeMap --data-dir "$S" >"$WORK/scene.log" 2>&1 || fail "--scene run"
if grep -q '"event":"StartLevel' "$S/analytics.jsonl" 2>/dev/null; then fail "--scene FreeMap reported a level start"; else pass "--scene runs report no launcher level"; fi

# A directory where the file goes: the check fails, the run does not.
B="$WORK/blocked"
mkdir -p "$B/analytics.jsonl"
"$GAME" --headless --frames 10 --data-dir "$B" --set-pref FirstCome=int:1 >"$WORK/blocked.log" 2>&1
code=$?
[ "$code" -eq 0 ] && pass "an unwritable analytics file does not fail the run" || fail "blocked: exit code $code"
expect_in "$WORK/blocked.log" "Analytics unavailable: FileNotWritable" "the failed check names its reason"

finish analytics
