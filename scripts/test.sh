#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the sanitizer build over the tests that need no screen, then the fuzz
# targets (clang): every seed and past finding, and a short run of each.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"

# A Firebird server on the loopback for the tests of databases reached as
# "host:path". It runs from a folder of its own (settings, engine files and a
# fresh user database whose SYSDBA password is made up here), apart from any
# system service, and stops when this script ends. The tests read its address
# and password from TALVESK_TEST_FB_SERVER and TALVESK_TEST_FB_PASSWORD.
FB_PID=""
stop_firebird_server() {
  if [[ -n "$FB_PID" ]]; then
    kill "$FB_PID" 2>/dev/null || true
    wait "$FB_PID" 2>/dev/null || true
    FB_PID=""
  fi
}
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
start_firebird_server() {
  local engine dir port="" p pass random
  engine="$(dirname "$(dirname "$(dpkg -L firebird3.0-server-core | grep '/plugins/libEngine12.so$')")")"
  dir="$ROOT/build/fbserver"
  rm -rf "$dir"
  mkdir -p "$dir/plugins" "$dir/intl" "$dir/lock"
  cp "$engine/plugins/libEngine12.so" "$engine/plugins/libSrp.so" "$dir/plugins/"
  cp -L "$engine/intl/libfbintl.so" "$engine/intl/fbintl.conf" "$dir/intl/"
  cp -L "$engine/firebird.msg" "$dir/"
  for p in $(seq 30570 30669); do
    if ! port_in_use "$p"; then port="$p"; break; fi
  done
  [[ -n "$port" ]] || { echo "No free port for the Firebird test server" >&2; exit 1; }
  cat > "$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
AuthServer = Srp
UserManager = Srp
UdfAccess = None
CONF
  random="$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')"
  pass="T${random:0:15}"
  echo "CREATE DATABASE '$dir/security3.fdb' USER 'SYSDBA';
        CREATE USER SYSDBA PASSWORD '$pass' USING PLUGIN Srp; COMMIT;" |
    FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" isql-fb -q -b
  FIREBIRD="$dir" FIREBIRD_LOCK="$dir/lock" /usr/sbin/firebird > "$dir/server.log" 2>&1 &
  FB_PID=$!
  trap stop_firebird_server EXIT
  for _ in $(seq 50); do
    port_in_use "$port" && break
    sleep 0.2
  done
  port_in_use "$port" || { echo "The Firebird test server did not start:" >&2; cat "$dir/server.log" >&2; exit 1; }
  export TALVESK_TEST_FB_SERVER="127.0.0.1/$port"
  export TALVESK_TEST_FB_PASSWORD="$pass"
  echo "Firebird test server on $TALVESK_TEST_FB_SERVER"
}

build_preset default
start_firebird_server
ctest --preset default

# The measurement's scans test blocks of samples in 16-bit vector lanes where
# the machine has them, with a plain form otherwise; x86-64 always has them,
# so the plain forms are built here on purpose and must give the same results.
build_preset plain
"$ROOT/build/plain/tests/analysis/test_analysis" --gtest_brief=1

build_preset asan
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --preset asan
stop_firebird_server

# About 20 seconds per target; "scripts/fuzz.sh 600" is the longer run.
"$ROOT/scripts/fuzz.sh" 20
echo "All tests passed."
