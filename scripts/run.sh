#!/usr/bin/env bash
# Installs what is missing, builds, prepares a writable program folder inside
# the checkout and starts the workstation.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"
# Only the workstation and what it needs to start (the template database, the
# knowledge base, the sample-study tool); the tests and benchmarks are
# test.sh's and have a build folder of their own.
build_preset app
BUILD="$ROOT/build/app"

# Only the checkout's own run folder, made here for the first time, gets the
# sample studies; a folder given by the user is never touched.
SAMPLES=0
if [[ -z "${TALVESK_HOME:-}" && ! -e "$ROOT/run/DTAFB/W12.fdb" ]]; then SAMPLES=1; fi
export TALVESK_HOME="${TALVESK_HOME:-$ROOT/run}"
mkdir -p "$TALVESK_HOME/DTAFB" "$TALVESK_HOME/dta_clear"
# The empty template database the build made goes beside the program; a data
# folder without a database starts from a copy of it. The program prepares
# its own Firebird root ($TALVESK_HOME/firebird) at start.
TEMPLATE_DB="$BUILD/dta_clear/W12.fdb"
install -m 0644 "$TEMPLATE_DB" "$TALVESK_HOME/dta_clear/W12.fdb"
if [[ ! -e "$TALVESK_HOME/DTAFB/W12.fdb" ]]; then
  install -m 0600 "$TEMPLATE_DB" "$TALVESK_HOME/DTAFB/W12.fdb"
fi
# The knowledge base the build compiled from src/conclusion/kb.
rm -rf "$TALVESK_HOME/US"
cp -r "$BUILD/US" "$TALVESK_HOME/US"
# Real ECGs of the tests, registered as studies of sample patients and taken
# through the work place as the program does, so the archive, the work place,
# the comparison with an earlier ECG, the journal and the statistics have
# something to show.
if [[ "$SAMPLES" == 1 ]]; then
  "$BUILD/src/workplace/tools/talvesk_samples" "$TALVESK_HOME" "$ROOT/tests/data/real-ecg" \
    || echo "The sample studies could not be stored." >&2
fi
"$BUILD/apps/Talvesk12/Talvesk12" "$@"
