#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build,
# then the sanitizer build over the tests that need no screen.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"

build_preset default
ctest --preset default

build_preset asan
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --preset asan
echo "All tests passed."
