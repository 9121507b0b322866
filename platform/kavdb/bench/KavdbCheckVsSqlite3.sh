#!/usr/bin/env bash
# "kavdb check" beside the sqlite3 shell's "pragma integrity_check" on the same demo service file,
# at two sizes (certificates and what hangs on them). Both sides read the whole file once with
# SQLite's full integrity check; kavdb then reads its small catalogue. Each side is a process of
# its own, the file in the page cache; nine rounds ($ROUNDS), the two sides interleaved (the order
# alternates), medians of wall and of CPU time (user + system) compared. Each side's verdict is
# checked once before timing, so a run that did less work fails instead of looking fast.
# Usage: kavdb_check_bench [small large]   (certificates; run from the build's bin directory or
# give KAV_BIN_DIR)
set -euo pipefail

small=${1:-10000}
large=${2:-100000}
rounds=${ROUNDS:-9}
bin=${KAV_BIN_DIR:-$(cd "$(dirname "$0")" && pwd)}
sqlite=${SQLITE3:-/usr/bin/sqlite3}
for f in "$bin/kavdb" "$sqlite"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

# Short: a connection carries a data directory of at most 31 bytes.
work=$(mktemp -d /tmp/kcb.XXXXXX)
trap 'rm -rf "$work"' EXIT
export KAV_REGISTRY="$work/registry.reg"

fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs one side with its output thrown away; prints its wall and CPU milliseconds.
timed() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time "$@" > /dev/null 2>&1; } 2>&1)
  awk -v t="$t" 'BEGIN { split(t, v, " "); printf "%.0f %.0f\n", v[1] * 1000, (v[2] + v[3]) * 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf '%-13s %8s %10s %10s %10s %10s %7s %7s\n' "certificates" "MB" "kavdb ms" "sqlite3 ms" \
  "kavdb cpu" "sqlite3 cpu" "wall x" "cpu x"
declare -A kwall kcpu swall scpu
for n in "$small" "$large"; do
  data="$work/d$n"
  echo pw | "$bin/kavdb" demo --data-dir "$data" --certificates "$n" --password-stdin > /dev/null
  file="$data/vimorka.kdb"
  kav=("$bin/kavdb" check --data-dir "$data" --service vimorka)
  sql=("$sqlite" "$file" "pragma integrity_check")
  "${kav[@]}" | grep -q "passes its check" || fail "kavdb check did not pass $file"
  [ "$("${sql[@]}")" = ok ] || fail "sqlite3 did not pass $file"
  kw=() kc=() sw=() sc=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      read -r w c < <(timed "${kav[@]}"); kw+=("$w"); kc+=("$c")
      read -r w c < <(timed "${sql[@]}"); sw+=("$w"); sc+=("$c")
    else
      read -r w c < <(timed "${sql[@]}"); sw+=("$w"); sc+=("$c")
      read -r w c < <(timed "${kav[@]}"); kw+=("$w"); kc+=("$c")
    fi
  done
  kwall[$n]=$(median "${kw[@]}") kcpu[$n]=$(median "${kc[@]}")
  swall[$n]=$(median "${sw[@]}") scpu[$n]=$(median "${sc[@]}")
  printf '%-13s %8s %10s %10s %10s %10s %7s %7s\n' "$n" "$(($(stat -c %s "$file") / 1000000))" \
    "${kwall[$n]}" "${swall[$n]}" "${kcpu[$n]}" "${scpu[$n]}" \
    "$(ratio "${kwall[$n]}" "${swall[$n]}")" "$(ratio "${kcpu[$n]}" "${scpu[$n]}")"
done
printf 'growth %s -> %s certificates (CPU): kavdb %sx, sqlite3 %sx\n' "$small" "$large" \
  "$(ratio "${kcpu[$large]}" "${kcpu[$small]}")" "$(ratio "${scpu[$large]}" "${scpu[$small]}")"
