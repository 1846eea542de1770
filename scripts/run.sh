#!/usr/bin/env bash
# Installs what is missing, builds, prepares a writable program folder inside
# the checkout and starts the workstation.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"
build_preset default

export TALVESK_HOME="${TALVESK_HOME:-$ROOT/run}"
mkdir -p "$TALVESK_HOME/DTAFB"
"$ROOT/build/default/apps/Talvesk12/Talvesk12" "$@"
