#!/usr/bin/env bash
# TqlSql beside the sqlite3 shell on the same machine: the same statements on the same rows, in
# the same order, on tables of the same shape and indexes (rec: a unique id, a name, a city key,
# an amount key, two unindexed fields grp and sub; city: a unique id and a name).
#
# What is measured is the processor time of each program (user + system, as the shell's `time`
# reports it for the process), not the wall clock: on a machine busy with other work the wall
# clock measures the others too. Each case's script repeats its work in rounds, so that the
# program's start, login and opening (the fixed cost) are small beside it: ROUNDS rounds (default
# 10) at the largest size, and at a smaller one as many more as it is smaller, so that every size
# does about the same work (at 10k rows 100 rounds when ROUNDS is 10):
#   insert        n single-row INSERTs in one transaction (already n statements)
#   select        every row printed, ROUNDS times
#   select_field  10% by the unindexed grp, printed, ROUNDS times (each round another group)
#   select_ne     grp = 3 behind a <> on the amount key (every row passes it), ROUNDS times
#   join          997 cities x every row, printed, ROUNDS times
#   update_key    10% by the unique key, one statement per row, ROUNDS rounds (each round new
#                 values for the same rows)
#   update_field  10% by the unindexed grp (grp = 3), ROUNDS statements (each a new name)
#   update_most   90% by the unindexed grp (grp <> 1), ROUNDS statements (each a new name): the
#                 write of each row more than the scan
#   update_all    every row, no WHERE, ROUNDS statements (each a new name)
#   delete_all    every row, no WHERE (the shell: WHERE 1, so that it deletes row by row), each
#                 round rolled back, ROUNDS rounds
#   delete_key    10% by the unique key, one statement per row (a deleted row cannot be deleted
#                 again; n/10 statements)
#   delete_field  grp = 7 AND sub = r for each round r: all of grp 7 (10%) in ROUNDS statements,
#                 each one a scan of the whole table
# A one-row SELECT run measures each side's fixed cost; it runs after every case run, its median
# is taken off that side's runs at that size and is printed with its share of the runs (with the
# rounds scaled it stays about the same at every size).
# Each case runs REPS times (default 5) at every size given (default 10k and 100k rows), the two
# sides interleaved and taking turns to go first; the medians are shown. Each run's output is
# counted, and after the last case both databases must hold the same rows, so a side that did
# less work fails instead of looking fast.
# Growth is the time of one round at the largest size over that at the smallest (insert and
# delete by key have no rounds: their whole time): about the size ratio for a linear path, its
# square for a quadratic one.
# Usage: tqlsql_bench [rows...]   (run from the build's bin directory or give KAV_BIN_DIR)
#   KAV_BENCH_REPS runs per case, KAV_BENCH_ROUNDS rounds at the largest size,
#   KAV_BENCH_CLOCK=wall for wall-clock seconds, KAV_BENCH_CASES="update_field delete_key" for
#   some cases only (insert always runs first and the final comparison of the rows is then left
#   out), SQLITE3 the shell.
set -euo pipefail

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
reps=${KAV_BENCH_REPS:-5}
rounds=${KAV_BENCH_ROUNDS:-10}
clock=${KAV_BENCH_CLOCK:-cpu}
bin=${KAV_BIN_DIR:-$(cd "$(dirname "$0")" && pwd)}
sqlite=${SQLITE3:-/usr/bin/sqlite3}
schema_src=${KAV_SCHEMA_DIR:-@KAV_SOURCE_SCHEMA_DIR@}
for f in "$bin/TqlSql" "$bin/kavdb" "$sqlite" "$schema_src/sysdb.tsd"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done
[ "$rounds" -ge 1 ] || { echo "KAV_BENCH_ROUNDS must be at least 1" >&2; exit 1; }

work=$(mktemp -d /tmp/tqlsql_bench.XXXXXX)
[ -n "${KAV_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
export KAV_REGISTRY="$work/registry.reg" KAV_DATA_DIR="$work/data"
fail() { echo "FAILED: $*" >&2; exit 1; }

# One empty service with its user and connection, copied afresh for every run of the cases.
mkdir -p "$work/schema" "$work/empty" "$KAV_DATA_DIR"
cp "$schema_src/sysdb.tsd" "$work/schema/"
cat > "$work/schema/bench.tsd" <<'TSD'
tablespace BENCH 30
version 1 0 0 1
table city
  field cid    l  unique
  field cname  c 24
table rec
  field id     l  unique
  field name   c 24
  field city   l  key
  field amount l  key
  field grp    l
  field sub    l
TSD
"$bin/kavdb" create --schema "$work/schema" --service bench > /dev/null
password=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" | "$bin/kavdb" adduser --service bench bench > /dev/null
"$bin/kavdb" connection --service bench BENCH > /dev/null
cp -a "$KAV_DATA_DIR/." "$work/empty/"
login="bench/$password@BENCH"
sqlite_schema="CREATE TABLE city (cid INTEGER NOT NULL UNIQUE, cname TEXT);
CREATE TABLE rec (id INTEGER NOT NULL UNIQUE, name TEXT, city INTEGER, amount INTEGER,
  grp INTEGER, sub INTEGER);
CREATE INDEX rec_city ON rec (city);
CREATE INDEX rec_amount ON rec (amount);"

all_cases=(insert select select_field select_ne join update_key update_field update_most update_all
  delete_all delete_key delete_field)
read -r -a cases <<< "${KAV_BENCH_CASES:-${all_cases[*]}}"
[ "${cases[0]}" = insert ] || cases=(insert "${cases[@]}")
whole=$([ "${cases[*]}" = "${all_cases[*]}" ] && echo 1 || echo 0)
declare -A title=(
  [insert]="insert, one transaction"
  [select]="select, every row printed"
  [select_field]="select 10% by a field, printed"
  [select_ne]="select 10% by key <> and a field"
  [join]="join 997 cities x rows, printed"
  [update_key]="update 10% by key, one each"
  [update_field]="update 10% by a field, each round"
  [update_most]="update 90% by a field <>, each round"
  [update_all]="update all, no WHERE, each round"
  [delete_all]="delete all, no WHERE, rolled back"
  [delete_key]="delete 10% by key, one each"
  [delete_field]="delete 10% by two fields, in rounds")

# The scripts of one size: tqlsql_<case>.sql and sqlite_<case>.sql, the same statements.
write_scripts() {
  local n=$1 dir=$2 rounds=${round_at[$1]}
  mkdir -p "$dir"
  awk 'BEGIN { for (c = 1; c <= 997; c++) printf "INSERT INTO city VALUES (%d, %sVaros %d%s);\n",
               c, "\047", c, "\047" }' > "$dir/city.sql"
  awk -v n="$n" -v r="$rounds" 'BEGIN {
    f = "INSERT INTO rec (id, name, city, amount, grp, sub) VALUES "
    f = f "(%d, \047Nev %d\047, %d, %d, %d, %d);\n"
    for (i = 1; i <= n; i++)
      printf f, i, i, i % 997 + 1, (i * 7919) % 100000, i % 10, int(i / 10) % r }' \
    > "$dir/insert.sql"
  awk -v n="$n" -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++) for (i = 10; i <= n; i += 10)
    printf "UPDATE rec SET amount = %d WHERE id = %d;\n", (i * 31 + k * 7) % 100000, i }' \
    > "$dir/update_key.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 1; k <= r; k++)
    printf "UPDATE rec SET name = %sUj nev %d%s WHERE grp = 3;\n", "\047", k, "\047" }' \
    > "$dir/update_field.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 1; k <= r; k++)
    printf "UPDATE rec SET name = %sMas nev %d%s WHERE grp <> 1;\n", "\047", k, "\047" }' \
    > "$dir/update_most.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 1; k <= r; k++)
    printf "UPDATE rec SET name = %sMinden %d%s;\n", "\047", k, "\047" }' > "$dir/update_all.sql"
  # Rolled back, so that every round deletes every row; the shell's WHERE 1 keeps it from
  # emptying the table in one step, which a program deleting record by record cannot match.
  awk -v r="$rounds" 'BEGIN { for (k = 1; k <= r; k++) print "DELETE FROM rec;\nROLLBACK;" }' \
    > "$dir/tqlsql_delete_all.sql"
  awk -v r="$rounds" 'BEGIN { print ".changes on"; for (k = 1; k <= r; k++)
    print "BEGIN;\nDELETE FROM rec WHERE 1;\nROLLBACK;" }' > "$dir/sqlite_delete_all.sql"
  awk -v n="$n" 'BEGIN { for (i = 5; i <= n; i += 10)
    printf "DELETE FROM rec WHERE id = %d;\n", i }' \
    > "$dir/delete_key.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++)
    printf "DELETE FROM rec WHERE grp = 7 AND sub = %d;\n", k }' > "$dir/delete_field.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++)
    print "SELECT id, name, city, amount, grp FROM rec;" }' > "$dir/select.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++)
    printf "SELECT id, name FROM rec WHERE grp = %d;\n", k % 10 }' > "$dir/select_field.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++)
    print "SELECT id, name FROM rec WHERE amount <> 0 AND grp = 3;" }' > "$dir/select_ne.sql"
  awk -v r="$rounds" 'BEGIN { for (k = 0; k < r; k++)
    print "SELECT rec.id, rec.name, city.cname FROM rec, city WHERE rec.city = city.cid;" }' \
    > "$dir/join.sql"
  # Its row's name is written by the updates, its grp by none.
  echo "SELECT id, grp FROM rec WHERE id = 1;" > "$dir/fixed.sql"
  local c
  for c in city insert update_key update_field update_most update_all delete_key delete_field; do
    { cat "$dir/$c.sql"; echo "COMMIT;"; } > "$dir/tqlsql_$c.sql"
    { [ "$c" != city ] || echo "$sqlite_schema"
      printf '.changes on\nBEGIN;\n'; cat "$dir/$c.sql"; echo "COMMIT;"; } > "$dir/sqlite_$c.sql"
  done
  for c in select select_field select_ne join fixed; do
    cp "$dir/$c.sql" "$dir/tqlsql_$c.sql"
    { echo ".mode column"; cat "$dir/$c.sql"; } > "$dir/sqlite_$c.sql"
  done
}

# Expected output, per case: "count|pattern" of lines for TqlSql; for sqlite3 "changes|total"
# (the last .changes line) or "rows|count|pattern".
expect_tqlsql() {
  local n=$1 tenth=$(($1 / 10)) rounds=${round_at[$1]}
  case $2 in
    insert) echo "$n|^1 record inserted\.\$" ;;
    select) echo "$((n * rounds))|Nev " ;;
    select_field | select_ne) echo "$((tenth * rounds))|Nev " ;;
    join) echo "$((n * rounds))|Varos " ;;
    update_key) echo "$((tenth * rounds))|^1 record updated\.\$" ;;
    update_field) echo "$rounds|^$tenth record updated\.\$" ;;
    update_most) echo "$rounds|^$((n - tenth)) record updated\.\$" ;;
    update_all) echo "$rounds|^$n record updated\.\$" ;;
    delete_all) echo "$rounds|^$n record deleted\.\$" ;;
    delete_key) echo "$tenth|^1 record deleted\.\$" ;;
    delete_field) echo "$tenth|^[0-9]* record deleted\.\$|sum" ;;
    fixed) echo "1|^1  *1 *\$" ;;
  esac
}
expect_sqlite() {
  local n=$1 tenth=$(($1 / 10)) rounds=${round_at[$1]}
  case $2 in
    insert) echo "changes|$n" ;;
    select) echo "rows|$((n * rounds))|Nev " ;;
    select_field | select_ne) echo "rows|$((tenth * rounds))|Nev " ;;
    join) echo "rows|$((n * rounds))|Varos " ;;
    update_key | update_field) echo "changes|$((tenth * rounds))" ;;
    update_most) echo "changes|$(((n - tenth) * rounds))" ;;
    update_all | delete_all) echo "changes|$((n * rounds))" ;;
    delete_key | delete_field) echo "changes|$tenth" ;;
    fixed) echo "rows|1|^1  *1 *\$" ;;
  esac
}

# Runs one side with its output to a file and prints the seconds it took: the processor time of
# user and system, or with KAV_BENCH_CLOCK=wall the wall clock.
timed() {
  local out=$1 t
  shift
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" > "$out" 2>&1 || true; } 2>&1 )
  awk -v t="$t" -v clock="$clock" 'BEGIN { split(t, v, " ")
    printf "%.4f", (clock == "wall" ? v[1] : v[2] + v[3]) }'
}
lines() { grep -c -e "$2" "$1" || true; }

check_tqlsql() {  # output, size, case
  local count pattern how got
  IFS='|' read -r count pattern how <<< "$(expect_tqlsql "$2" "$3")"
  if [ "$how" = sum ]; then
    got=$(grep -e "$pattern" "$1" | awk '{ s += $1 } END { print s + 0 }')
  else
    got=$(lines "$1" "$pattern")
  fi
  [ "$got" = "$count" ] ||
    fail "TqlSql $3 at $2 rows: expected $count of '$pattern', got $got: $(head -c 300 "$1")"
}
check_sqlite() {  # output, size, case
  local kind a b
  IFS='|' read -r kind a b <<< "$(expect_sqlite "$2" "$3")"
  if [ "$kind" = rows ]; then
    [ "$(lines "$1" "$b")" = "$a" ] || fail "sqlite3 $3 at $2 rows: expected $a rows"
  else
    # The last line of .changes holds the run's total.
    [ "$(tail -1 "$1" | awk '{ print $4 }')" = "$a" ] ||
      fail "sqlite3 $3 at $2 rows: expected $a changes: $(tail -1 "$1")"
  fi
}

run_tqlsql() { timed "$1" "$bin/TqlSql" "$login" "@$2"; }
run_sqlite() { timed "$1" "$sqlite" "$3" ".read $2"; }

# Both databases must end with the same rows.
compare_contents() {  # size, sqlite file
  "$bin/kavdb" dump --service bench BENCH rec | tail -n +2 | sort -n > "$work/final_tqlsql"
  "$sqlite" -separator $'\t' "$2" "SELECT id, name, city, amount, grp, sub FROM rec;" | sort -n \
    > "$work/final_sqlite"
  [ "$(wc -l < "$work/final_tqlsql")" = $(($1 - $1 / 5)) ] ||
    fail "TqlSql holds $(wc -l < "$work/final_tqlsql") rows at the end, not $(($1 - $1 / 5))"
  cmp -s "$work/final_tqlsql" "$work/final_sqlite" ||
    fail "the two databases differ after the cases at $1 rows: $(diff "$work/final_tqlsql" \
      "$work/final_sqlite" | head -4)"
}

# Rounds per script at each size: as many more at a smaller size as it is smaller.
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -1)
declare -A round_at
for n in "${sizes[@]}"; do
  [ "$n" -ge 10 ] && [ $((n % 10)) = 0 ] ||
    { echo "sizes must be multiples of 10: $n" >&2; exit 1; }
  round_at[$n]=$((rounds * largest / n))
done
declare -A per_round=([select]=1 [select_field]=1 [select_ne]=1 [join]=1 [update_key]=1 [update_field]=1
  [update_most]=1 [update_all]=1 [delete_all]=1 [delete_field]=1)

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A times   # [side,size,case] -> "t1 t2 ...": a case's runs
declare -A fixeds  # [side,size] -> "f1 f2 ...": the fixed-cost runs

for n in "${sizes[@]}"; do
  dir="$work/s$n"
  write_scripts "$n" "$dir"
  for ((rep = 1; rep <= reps; rep++)); do
    rm -rf "$KAV_DATA_DIR" "$work/bench.sqlite"
    cp -a "$work/empty" "$KAV_DATA_DIR"
    run_tqlsql "$work/out" "$dir/tqlsql_city.sql" > /dev/null
    run_sqlite "$work/out" "$dir/sqlite_city.sql" "$work/bench.sqlite" > /dev/null
    for c in "${cases[@]}"; do
      # Interleaved, and each side goes first in every other run.
      for side in $([ $((rep % 2)) = 1 ] && echo "tqlsql sqlite" || echo "sqlite tqlsql"); do
        times[$side,$n,$c]+="$("run_$side" "$work/out_$side" "$dir/${side}_$c.sql" \
          "$work/bench.sqlite") "
        "check_$side" "$work/out_$side" "$n" "$c"
        fixeds[$side,$n]+="$("run_$side" "$work/out_$side" "$dir/${side}_fixed.sql" \
          "$work/bench.sqlite") "
        "check_$side" "$work/out_$side" "$n" fixed
      done
    done
    [ "$whole" = 0 ] || compare_contents "$n" "$work/bench.sqlite"
  done
done

med() { tr ' ' '\n' <<< "$1" | grep . | median; }
# A case's median less the side's median fixed cost at that size.
net() {
  awk -v t="$(med "${times[$1,$2,$3]}")" -v f="$(med "${fixeds[$1,$2]}")" \
    'BEGIN { printf "%.3f", (t > f ? t - f : 0) }'
}
share() {  # the larger share of the fixed cost in a side's median run, in percent
  local a b
  a=$(awk -v t="$(med "${times[tqlsql,$1,$2]}")" -v f="$(med "${fixeds[tqlsql,$1]}")" \
    'BEGIN { print (t > 0 ? 100 * f / t : 100) }')
  b=$(awk -v t="$(med "${times[sqlite,$1,$2]}")" -v f="$(med "${fixeds[sqlite,$1]}")" \
    'BEGIN { print (t > 0 ? 100 * f / t : 100) }')
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.0f%%", (a > b ? a : b) }'
}
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
growth() {  # side, case: per round where the case has rounds (the smaller size ran more)
  local k=1
  [ -z "${per_round[$2]:-}" ] || k=$(awk -v a="${round_at[$first]}" -v b="${round_at[$last]}" \
    'BEGIN { print a / b }')
  div "$(awk -v t="$(net "$1" "$last" "$2")" -v k="$k" 'BEGIN { print t * k }')" \
    "$(net "$1" "$first" "$2")"
}
row() { printf '%-34s %7s %9s %9s %7s %6s %9s %9s\n' "$@"; }

first=${sizes[0]}
last=${sizes[${#sizes[@]} - 1]}
echo "median of $reps runs, seconds of $([ "$clock" = wall ] && echo "wall clock" ||
  echo "processor time (user + system)") per script, each less its side's median fixed" \
  "cost; fixed: that cost's share of the median run (the larger side's); growth: time of a" \
  "round at $last rows over that at $first"
for n in "${sizes[@]}"; do printf 'rounds per script at %s rows: %s\n' "$n" "${round_at[$n]}"; done
for n in "${sizes[@]}"; do
  printf 'fixed cost (one-row SELECT run) at %s rows: TqlSql %.3f s, sqlite3 %.3f s\n' "$n" \
    "$(med "${fixeds[tqlsql,$n]}")" "$(med "${fixeds[sqlite,$n]}")"
done
row "case" "rows" "TqlSql" "sqlite3" "ratio" "fixed" "T growth" "S growth"
for c in "${cases[@]}"; do
  for n in "${sizes[@]}"; do
    t=$(net tqlsql "$n" "$c")
    s=$(net sqlite "$n" "$c")
    tg="" sg=""
    if [ "$n" = "$last" ] && [ "$first" != "$last" ]; then
      tg=$(growth tqlsql "$c")
      sg=$(growth sqlite "$c")
    fi
    row "${title[$c]}" "$n" "$t" "$s" "$(div "$t" "$s")" "$(share "$n" "$c")" "$tg" "$sg"
  done
done
