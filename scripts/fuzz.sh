#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (the fuzz preset, with
# AddressSanitizer and UndefinedBehaviorSanitizer), runs every seed and past
# finding of tests/fuzz once, then fuzzes each target for a while.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# test.sh runs it with 20 seconds per target. A longer run, e.g. ten minutes
# for every target:   scripts/fuzz.sh 600
# or one target:      scripts/fuzz.sh 3600 ini
# Each run starts from the seeds and past findings; the inputs it adds go to
# build/fuzz/corpus/<target>, findings to build/fuzz/findings/<target> (both
# emptied first). A finding is kept with its fix in
# tests/fuzz/regressions/<target> (or written by tests/fuzz/make_seeds.py).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
cd "$ROOT"

SECONDS_PER_TARGET="${1:-20}"
shift || true

if ! command -v clang++ >/dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "clang with libFuzzer is not installed: the fuzz targets are not built"
  exit 0
fi

build_preset fuzz
BIN="$ROOT/build/fuzz/tests/fuzz"
SRC="$ROOT/tests/fuzz"
if (($#)); then
  TARGETS=("$@")
else
  TARGETS=()
  for f in "$SRC"/*Fuzz.cpp; do
    name="$(basename "$f" Fuzz.cpp)"
    TARGETS+=("${name,,}")
  done
fi

export ASAN_OPTIONS="abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The targets write their files below TMPDIR: in memory when there is room, and
# in a folder of this run that goes with it (an aborted run leaves its files).
if [[ -d /dev/shm && -w /dev/shm ]]; then
  TMPDIR="$(mktemp -d /dev/shm/talvesk-fuzz.XXXXXX)"
else
  TMPDIR="$(mktemp -d)"
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
failed=()
for t in "${TARGETS[@]}"; do
  work="$ROOT/build/fuzz/corpus/$t"
  findings="$ROOT/build/fuzz/findings/$t"
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  # A target without past findings has no regressions folder yet.
  inputs=()
  for d in "$SRC/corpus/$t" "$SRC/regressions/$t"; do
    [[ -d "$d" ]] && inputs+=("$d")
  done
  mapfile -t files < <(find "$work" "${inputs[@]}" -type f 2>/dev/null | sort)
  echo "== $t: replaying ${#files[@]} inputs, fuzzing ${SECONDS_PER_TARGET} s"
  if ((${#files[@]})) && ! "$BIN/fuzz_$t" "${files[@]}" >"$findings/replay.log" 2>&1; then
    echo "   a seed or past finding fails: see $findings/replay.log" >&2
    failed+=("$t")
    continue
  fi
  # New inputs go to the first folder only; the seeds and findings are read.
  if ! "$BIN/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${inputs[@]}" >"$findings/fuzz.log" 2>&1; then
    echo "   finding: $(ls -t "$findings" | grep -v '\.log$' | head -1) (see $findings/fuzz.log)" >&2
    failed+=("$t")
    continue
  fi
  grep -E '^stat::number_of_executed_units' "$findings/fuzz.log" | sed 's/^/   /'
done
if ((${#failed[@]})); then
  echo "Fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing found nothing."
