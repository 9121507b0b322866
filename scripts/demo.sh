#!/usr/bin/env bash
# Installs what is missing, builds the programs, runs a short TqlSql script on the demo database
# and starts the main job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${KAV_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAV_BUILD_TESTS=OFF -DKAV_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "$(nproc)"
bin="$build/bin"

# The password of the demo user DEMO: $KAV_DEMO_PASSWORD, typed at a terminal, or generated here
# and shown once. The script knows it, so the TqlSql example below can log in.
password=${KAV_DEMO_PASSWORD:-}
generated=""
if [ -z "$password" ]; then
  if [ -t 0 ]; then
    read -rsp "Password of the demo user DEMO: " password
    echo
  else
    password=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
    generated=yes
  fi
fi
log=$(mktemp)
printf '%s\n' "$password" | "$bin/kavdb" demo --password-stdin "$@" | tee "$log"
if [ -n "$generated" ] && ! grep -q "exists already" "$log"; then
  echo "The password of DEMO is $password (shown once; KAV_DEMO_PASSWORD gives it to this script)."
fi
existing=""
grep -q "exists already" "$log" && existing=yes
rm -f "$log"

# TqlSql on the demo database: the script and its output. The password stands on the command
# line, as TqlSql takes it.
echo
echo "TqlSql DEMO/...@VIMORKA @scripts/demo.sql"
sed 's/^/    /' scripts/demo.sql
echo
if [ -n "$generated" ] && [ -n "$existing" ]; then
  # A made-up password cannot open a demo database built on an earlier run.
  echo "(not run: the demo database exists already; give its DEMO password in KAV_DEMO_PASSWORD)"
else
  status=0
  "$bin/TqlSql" "DEMO/$password@VIMORKA" "@scripts/demo.sql" || status=$?
  if [ "$status" -ne 0 ]; then
    echo
    echo "(TqlSql ended with status $status; an existing demo database keeps its DEMO password)"
  fi
fi

if [ -x "$bin/Terrav" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/Terrav"
  fi
  echo "No display: start $bin/Terrav from a desktop session to use the demo database."
fi
