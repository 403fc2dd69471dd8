#!/usr/bin/env bash
# --platform through the real executable: each device's answers are logged, a phone turns on the touch
# controls, and an unknown device is refused.
set -uo pipefail
GAME="$1"
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"

while read -r name answer; do
    "$GAME" --headless --frames 5 --scene FreeMap --platform "$name" --data-dir "$WORK/$name" \
        >"$WORK/$name.log" 2>&1 || fail "--platform $name run"
    expect_in "$WORK/$name.log" "Platform: $name ($answer)" "--platform $name answers"
done <<'CASES'
linux mobile no, Android no, iOS no
android mobile yes, Android yes, iOS no
ios mobile yes, Android no, iOS yes
web mobile no, Android no, iOS no
CASES

"$GAME" --headless --frames 5 --platform symbian --data-dir "$WORK/bad" >"$WORK/bad.log" 2>&1
code=$?
[ "$code" -eq 2 ] && pass "an unknown platform is refused" || fail "--platform symbian: exit code $code"
expect_in "$WORK/bad.log" "--platform" "the refusal names the option"

finish platform
