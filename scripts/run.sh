#!/usr/bin/env bash
# Installs what is missing, builds, prepares a writable program folder inside
# the checkout and starts the workstation.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"
build_preset default

export TALVESK_HOME="${TALVESK_HOME:-$ROOT/run}"
mkdir -p "$TALVESK_HOME/DTAFB" "$TALVESK_HOME/dta_clear"
# The empty template database the build made goes beside the program; a data
# folder without a database starts from a copy of it. The program prepares
# its own Firebird root ($TALVESK_HOME/firebird) at start.
TEMPLATE_DB="$ROOT/build/default/dta_clear/W12.fdb"
install -m 0644 "$TEMPLATE_DB" "$TALVESK_HOME/dta_clear/W12.fdb"
if [[ ! -e "$TALVESK_HOME/DTAFB/W12.fdb" ]]; then
  install -m 0600 "$TEMPLATE_DB" "$TALVESK_HOME/DTAFB/W12.fdb"
fi
# The knowledge base the build compiled from src/conclusion/kb.
rm -rf "$TALVESK_HOME/US"
cp -r "$ROOT/build/default/US" "$TALVESK_HOME/US"
"$ROOT/build/default/apps/Talvesk12/Talvesk12" "$@"
