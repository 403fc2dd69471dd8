#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and ASan+UBSan (the code under test instrumented
# too) into build-fuzz/, and runs every target for SECONDS each, FUZZ_JOBS of them at a time (default:
# all cores; each fuzzer takes a core and up to about half a gigabyte). Each target starts
# from its committed seed corpus (fuzz/corpus/<target>/), with the wire format's separators and key
# names from fuzz/<target>.dict where there is one, and grows a working corpus in
# build-fuzz/corpus/<target>/; a crash, leak, sanitizer report or timeout leaves its input in
# build-fuzz/findings/<target>/ and makes the script exit non-zero. Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${FUZZ_JOBS:-$(nproc)}"
out=build-fuzz

scripts/deps.sh
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOPENCITY_FUZZ=ON \
  -DOPENCITY_BUILD_TESTS=OFF -DOPENCITY_BUILD_BENCH=OFF -DOPENCITY_WINDOW=OFF -DOPENCITY_BUILD_SERVER=OFF \
  >/dev/null
ninja -C "$out" -j "$jobs" fuzzers

mapfile -t targets < "$out/fuzz/targets.txt"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each run leaves its exit status in a file, so the pool can start the next as soon as one ends.
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  rm -f "$out/findings/$t.status"
  echo "fuzzing $t for ${seconds}s"
  dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="fuzz/$t.dict"); fi
  (
    status=0
    "$out/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$out/findings/$t/" "$out/corpus/$t" "fuzz/corpus/$t" >"$out/findings/$t.log" 2>&1 || status=$?
    echo "$status" >"$out/findings/$t.status"
  ) &
  running=$((running + 1))
done
wait

failed=()
for t in "${targets[@]}"; do
  if [ "$(cat "$out/findings/$t.status" 2>/dev/null || echo missing)" != "0" ]; then failed+=("$t"); fi
done
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/findings/$t.log" | grep -o '[0-9]*$' || true)
  echo "$t: ${runs:-?} runs, corpus $(ls "$out/corpus/$t" | wc -l) inputs"
done
if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    echo "FINDING in $t (log: $out/findings/$t.log):"
    ls "$out/findings/$t"
    grep -m5 -E 'ERROR|runtime error|SUMMARY|deadly signal' "$out/findings/$t.log" || true
  done
  exit 1
fi
echo "no findings"
