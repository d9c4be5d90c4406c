#!/usr/bin/env bash
# Runs the fuzz targets one after the other, each for SECONDS, and reports the
# executions and crashes of each.
#
#   fuzz/run-fuzzers.sh BUILD SECONDS [TARGET...]     (default: every target)
#
# BUILD is a fuzz build folder (make fuzz makes one). Each target starts from
# its seeds in fuzz/corpus/<target>/ and from what it found in earlier runs
# (BUILD/fuzz-corpus/<target>/). An input that crashes a target, trips a
# sanitizer or breaks a property is kept in BUILD/fuzz-crashes/<target>/.
# Every run appends a line to BUILD/fuzz-history.tsv (date, target, seconds,
# executions, crashes); the totals per target over all runs close the report.
# The fuzzers run at the lowest priority (FUZZ_NICE, default 19), so they take
# only the processor time nothing else wants.
# Exit code 1 when a target crashed.
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: run-fuzzers.sh BUILD SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)
nice_level=${FUZZ_NICE:-19}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$here"/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

history="$build/fuzz-history.tsv"
[ -f "$history" ] || printf 'date\ttarget\tseconds\texecutions\tcrashes\n' >"$history"

# Inputs kept for a crash, a sanitizer report, a broken property, a leak, a
# time-out or running out of memory (not the slow-unit-* notes).
kept() { find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l; }

report=()
crashed=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/$t"
  if [ ! -x "$exe" ]; then
    echo "run-fuzzers: no fuzz target $exe (build it with make fuzz)" >&2
    exit 2
  fi
  work="$build/fuzz-corpus/$t"
  crashes="$build/fuzz-crashes/$t"
  logs="$build/fuzz-logs"
  mkdir -p "$work" "$crashes" "$logs"
  log="$logs/$t-$(date +%Y%m%d-%H%M%S).log"
  before=$(kept "$crashes")
  args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$crashes/")
  [ -f "$here/dict/$t.dict" ] && args+=(-dict="$here/dict/$t.dict")
  # The workbook reader reads in child processes, where FreeXL's reads past
  # its buffers are contained; symbolizing each child's silenced report would
  # cost a second an input. A crash of the target itself is kept as usual; run
  # its input again to see the report with names.
  options=${ASAN_OPTIONS:-}
  [ "$t" = fuzz_workbook_xls ] && options="symbolize=0${options:+:$options}"
  echo "== $t: $seconds s (log $log)"
  started=$(date +%s)
  set +e
  ASAN_OPTIONS=$options nice -n "$nice_level" "$exe" "${args[@]}" "$work" "$here/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  ran=$(( $(date +%s) - started ))  # shorter than asked when a crash ended it
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$execs" ]; then
    # Ended by a crash before its final statistics: the last progress line.
    execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  execs=${execs:-0}
  found=$(( $(kept "$crashes") - before ))
  if [ "$rc" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi
  [ "$found" -gt 0 ] && crashed=1
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -Iseconds)" "$t" "$ran" "$execs" "$found" >>"$history"
  report+=("$(printf '%-20s %8s s %14s executions %3s crashes' "$t" "$ran" "$execs" "$found")")
  if [ "$found" -gt 0 ]; then
    grep -m1 -E 'ERROR: |property broken|runtime error' "$log" || true
    echo "   inputs kept in $crashes"
  fi
done

echo
echo "== this run"
printf '%s\n' "${report[@]}"
echo
echo "== all runs in $build (fuzz-history.tsv)"
awk -F'\t' 'NR > 1 { s[$2] += $3; e[$2] += $4; c[$2] += $5 }
  END { for (t in s) printf "%-20s %8d s %14d executions %3d crashes\n", t, s[t], e[t], c[t] }' \
  "$history" | sort
exit "$crashed"
