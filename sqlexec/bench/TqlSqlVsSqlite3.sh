#!/usr/bin/env bash
# TqlSql beside the sqlite3 shell, in one run on the same machine: the same 100k rows inserted in
# one transaction, then all of them selected and printed, on tables of the same shape (a unique
# integer key, two texts, a number). Both print to a file; each side's output is counted before
# its figure is reported, so a run that did less work shows up as a failure, not as a fast time.
# Usage: TqlSqlVsSqlite3.sh [rows]   (run from the build's bin directory or give KAV_BIN_DIR)
set -euo pipefail

rows=${1:-100000}
bin=${KAV_BIN_DIR:-$(cd "$(dirname "$0")" && pwd)}
sqlite=${SQLITE3:-/usr/bin/sqlite3}
schema_src=${KAV_SCHEMA_DIR:-@KAV_SOURCE_SCHEMA_DIR@}
for f in "$bin/TqlSql" "$bin/kavdb" "$sqlite" "$schema_src/sysdb.tsd"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tqlsql_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export KAV_REGISTRY="$work/registry.reg" KAV_DATA_DIR="$work/data"
mkdir -p "$work/schema" "$KAV_DATA_DIR"
cp "$schema_src/sysdb.tsd" "$work/schema/"
cat > "$work/schema/bench.tsd" <<'TSD'
tablespace BENCH 30
version 1 0 0 1
table rec
  field id     l  unique
  field name   c 24
  field city   c 24
  field amount l
TSD
"$bin/kavdb" create --schema "$work/schema" --service bench > /dev/null
password=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" | "$bin/kavdb" adduser --service bench bench > /dev/null
"$bin/kavdb" connection --service bench BENCH > /dev/null

# The same rows on both sides, in the same order.
awk -v n="$rows" -v q="'" 'BEGIN {
  for (i = 1; i <= n; i++)
    printf "INSERT INTO rec (id, name, city, amount) VALUES (%d, %sNev %d%s, %sVaros %d%s, %d);\n",
           i, q, i, q, q, i % 997, q, (i * 7919) % 100000
}' > "$work/rows.sql"
{ cat "$work/rows.sql"; echo "COMMIT;"; } > "$work/insert_tqlsql.sql"
{ echo "CREATE TABLE rec (id INTEGER NOT NULL UNIQUE, name TEXT, city TEXT, amount INTEGER);"
  echo "BEGIN;"; cat "$work/rows.sql"; echo "COMMIT;"; } > "$work/insert_sqlite.sql"
echo "SELECT id, name, city, amount FROM rec;" > "$work/select_tqlsql.sql"
printf '.mode column\nSELECT id, name, city, amount FROM rec;\n' > "$work/select_sqlite.sql"

now() { date +%s%N; }
# Runs one side, its output to a file; prints its seconds.
timed() {
  local out=$1; shift
  local t0 t1
  t0=$(now); "$@" > "$out" 2>&1; t1=$(now)
  awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
# The lines of a file that match a pattern.
count() { grep -c -e "$2" "$1" || true; }
fail() { echo "FAILED: $*" >&2; exit 1; }

login="bench/$password@BENCH"
t_ins=$(timed "$work/out_ins_tqlsql" "$bin/TqlSql" "$login" "@$work/insert_tqlsql.sql")
s_ins=$(timed "$work/out_ins_sqlite" "$sqlite" "$work/bench.sqlite" ".read $work/insert_sqlite.sql")
[ "$(count "$work/out_ins_tqlsql" '^1 record inserted\.$')" = "$rows" ] ||
  fail "TqlSql did not insert $rows rows: $(head -3 "$work/out_ins_tqlsql")"
[ "$("$sqlite" "$work/bench.sqlite" 'SELECT count(*) FROM rec;')" = "$rows" ] ||
  fail "sqlite3 did not insert $rows rows"
[ "$("$bin/kavdb" dump --service bench BENCH rec | wc -l)" = $((rows + 1)) ] ||
  fail "a second process does not see $rows committed rows"

t_sel=$(timed "$work/out_sel_tqlsql" "$bin/TqlSql" "$login" "@$work/select_tqlsql.sql")
s_sel=$(timed "$work/out_sel_sqlite" "$sqlite" "$work/bench.sqlite" ".read $work/select_sqlite.sql")
[ "$(count "$work/out_sel_tqlsql" 'Varos ')" = "$rows" ] || fail "TqlSql did not print $rows rows"
[ "$(count "$work/out_sel_sqlite" 'Varos ')" = "$rows" ] || fail "sqlite3 did not print $rows rows"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
line() { printf '%-34s %10s %10s %8s\n' "$@"; }
line "case ($rows rows)" "TqlSql s" "sqlite3 s" "ratio"
line "insert, one transaction" "$t_ins" "$s_ins" "$(ratio "$t_ins" "$s_ins")"
line "select, every row printed" "$t_sel" "$s_sel" "$(ratio "$t_sel" "$s_sel")"
