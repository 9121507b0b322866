#!/usr/bin/env bash
# "kavdb dump" of a small table beside the sqlite3 shell's ".dump" of the same stored table, in
# demo services of two sizes (the certificates and what hangs on them; the dumped table,
# ZKKALAP.partnertipus, holds 3 rows at both sizes). Each side is a process of its own started
# cold; five rounds, the two sides interleaved (the order alternates), medians compared. Each
# side's output is counted once before timing, so a run that did less work fails instead of
# looking fast.
# Usage: kavdb_dump_bench [small large]   (certificates; run from the build's bin directory or
# give KAV_BIN_DIR)
set -euo pipefail

small=${1:-10000}
large=${2:-100000}
rounds=5
bin=${KAV_BIN_DIR:-$(cd "$(dirname "$0")" && pwd)}
sqlite=${SQLITE3:-/usr/bin/sqlite3}
for f in "$bin/kavdb" "$sqlite"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

# A data directory travels in 31 bytes: the path stays short.
work=$(mktemp -d /tmp/kdd.XXXXXX)
trap 'rm -rf "$work"' EXIT
export KAV_REGISTRY="$work/registry.reg"

fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs one side with its output thrown away; prints its milliseconds (the shell's own clock: no
# process of its own is timed beside the side's).
timed() {
  local t0 t1
  t0=$EPOCHREALTIME; "$@" > /dev/null 2>&1; t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '%-14s %12s %12s %8s\n' "certificates" "kavdb ms" "sqlite3 ms" "ratio"
declare -A engine plain
for n in "$small" "$large"; do
  data="$work/d$n"
  echo pw | "$bin/kavdb" demo --data-dir "$data" --certificates "$n" --password-stdin > /dev/null
  file="$data/vimorka.kdb"
  stored=$("$sqlite" "$file" \
    "SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 't%\_PARTNERTIPUS' ESCAPE '\\'")
  [ -n "$stored" ] || fail "no stored table of partnertipus in $file"
  kav=("$bin/kavdb" dump --data-dir "$data" --service vimorka ZKKALAP partnertipus)
  sql=("$sqlite" "$file" ".dump $stored")
  [ "$("${kav[@]}" | wc -l)" = 4 ] || fail "kavdb dump did not print a header and 3 rows"
  [ "$("${sql[@]}" | grep -c '^INSERT INTO')" = 3 ] || fail "sqlite3 did not dump 3 rows"
  e=() p=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      e+=("$(timed "${kav[@]}")"); p+=("$(timed "${sql[@]}")")
    else
      p+=("$(timed "${sql[@]}")"); e+=("$(timed "${kav[@]}")")
    fi
  done
  engine[$n]=$(median "${e[@]}")
  plain[$n]=$(median "${p[@]}")
  printf '%-14s %12s %12s %8s\n' "$n" "${engine[$n]}" "${plain[$n]}" \
    "$(ratio "${engine[$n]}" "${plain[$n]}")"
done
printf 'growth %s -> %s certificates: kavdb %sx, sqlite3 %sx\n' "$small" "$large" \
  "$(ratio "${engine[$large]}" "${engine[$small]}")" "$(ratio "${plain[$large]}" "${plain[$small]}")"
