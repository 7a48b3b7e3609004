#!/usr/bin/env bash
# Builds the fuzz targets (CMake preset "fuzz": clang, libFuzzer, ASan, UBSan)
# and runs each one after the other for SECONDS (default 600).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 60 speech_text
#
# Seeds come from fuzz/corpus/<target>/ and fuzz/regressions/<target>/; what
# a run learns stays in build/fuzz/corpus/<target>/. A crash, leak, time-out
# or sanitizer report is written to build/fuzz/crashes/<target>/: copy it to
# fuzz/regressions/<target>/ once fixed, so the test suite replays it.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    [ "$name" = replay_test ] || targets+=("$name")
  done
fi

cmake --preset fuzz >/dev/null || exit 2
cmake --build build/fuzz --target quorvel_fuzzers || exit 2

status=0
for t in "${targets[@]}"; do
  work=build/fuzz/corpus/$t
  crashes=build/fuzz/crashes/$t
  mkdir -p "$work" "$crashes"
  case $t in
    content_loader) max_len=65536 ;;
    speech_text) max_len=16384 ;;
    *) max_len=8192 ;;
  esac
  seeds=()
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  echo "== $t: ${seconds}s"
  build/fuzz/bin/fuzz_"$t" "$work" "${seeds[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$crashes/" 2>&1 | tee "build/fuzz/$t.log" | grep -E '^(#[0-9]+ +(INITED|DONE)|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units|artifact_prefix|Test unit written)'
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "   $t: finding, see build/fuzz/$t.log and $crashes/"
    status=1
  fi
done
exit $status
