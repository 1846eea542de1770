#!/usr/bin/env bash
# Installs what is missing, builds, prepares a writable program folder inside
# the checkout and starts the workstation.
#   --cardiomodule-sim[=ECG.csv]  also starts the cardiomodule simulator, which
#                                 plays the ECG (by default the first of
#                                 tests/data/real-ecg) on a pseudo-terminal,
#                                 and names its port in the settings.
#   --cardiograph-sim[=ECG.csv,...]  also starts the cardiograph simulator,
#                                 which holds the ECGs (by default the first
#                                 three of tests/data/real-ecg) as the stored
#                                 recordings of a first-family cardiograph on
#                                 a pseudo-terminal, and names it in the
#                                 settings as the cardiograph on COM1.
# Every other argument goes to the workstation.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SIM_CSV=""
CARDIOGRAPH_CSV=()
ARGS=()
for a in "$@"; do
  case "$a" in
    --cardiomodule-sim) SIM_CSV="$(ls "$ROOT"/tests/data/real-ecg/*.csv | head -n 1)" ;;
    --cardiomodule-sim=*) SIM_CSV="$(realpath "${a#--cardiomodule-sim=}")" ;;
    --cardiograph-sim) mapfile -t CARDIOGRAPH_CSV < <(ls "$ROOT"/tests/data/real-ecg/*.csv | head -n 3) ;;
    --cardiograph-sim=*)
      IFS=',' read -r -a listed <<< "${a#--cardiograph-sim=}"
      for f in "${listed[@]}"; do CARDIOGRAPH_CSV+=("$(realpath "$f")"); done ;;
    *) ARGS+=("$a") ;;
  esac
done

# Sets `key` in `section` of an ini file (section names without regard to
# case, as the program reads them), keeping every other line; makes the file
# or the section when missing.
ini_set() {
  local file="$1" section="$2" key="$3" value="$4" tmp
  touch "$file"
  tmp="$(mktemp)"
  awk -v sec="$section" -v key="$key" -v val="$value" '
    function name(line) { sub(/\r$/, "", line); return tolower(line) }
    BEGIN { insec = 0; done = 0 }
    {
      l = name($0)
      if (l ~ /^[ \t]*\[.*\][ \t]*$/) {
        if (insec && !done) { print key "=" val; done = 1 }
        gsub(/^[ \t]*\[|\][ \t]*$/, "", l)
        insec = (l == tolower(sec))
        print; next
      }
      if (insec && !done) {
        split(l, kv, "=")
        k = kv[1]; gsub(/^[ \t]+|[ \t]+$/, "", k)
        if (k == tolower(key)) { print key "=" val; done = 1; next }
      }
      print
    }
    END {
      if (!done) { if (!insec) print "[" sec "]"; print key "=" val }
    }' "$file" > "$tmp"
  cat "$tmp" > "$file"
  rm -f "$tmp"
}

# Waits for a simulator's port link; ends the script when it does not come.
SIM_PIDS=()
trap 'for p in "${SIM_PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT
await_link() {
  local link="$1" what="$2"
  for _ in $(seq 50); do [[ -e "$link" ]] && return 0; sleep 0.1; done
  echo "The $what simulator did not start." >&2
  exit 1
}

install_packages
cd "$ROOT"
# Only the workstation and what it needs to start (the template database, the
# knowledge base, the sample-study tool) and the converter ConvertW12, which
# works on the same program folder; the tests and benchmarks are test.sh's and
# have a build folder of their own.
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

# The simulator plays the ECG as a serial cardiomodule; the settings name its
# port (a fixed link beside the program folder) as the serial cardiomodule's.
if [[ -n "$SIM_CSV" ]]; then
  cmake --build "$BUILD" --target cardiomodule_sim -j "$(nproc)"
  SIM_PORT="$TALVESK_HOME/ttyKVX"
  "$BUILD/tools/cardiomodule_sim/cardiomodule_sim" --link "$SIM_PORT" "$SIM_CSV" > "$TALVESK_HOME/cardiomodule_sim.port" &
  SIM_PIDS+=($!)
  await_link "$SIM_PORT" cardiomodule
  INI="$TALVESK_HOME/DTAFB/ecg.ini"
  ini_set "$INI" options cardiomodule 4
  ini_set "$INI" options UseSTMKVX 1
  ini_set "$INI" options PortDevice "$SIM_PORT"
  echo "Cardiomodule simulator on $SIM_PORT playing $SIM_CSV"
fi

# The cardiograph module and the monitor libraries of the recordings go where
# the workstation loads them from.
mkdir -p "$TALVESK_HOME/CommDll"
install -m 0755 "$BUILD/apps/FerunCom/libFerunCom.so" "$TALVESK_HOME/CommDll/libFerunCom.so"
install -m 0755 "$BUILD/apps/KVX_USB/libKVX_USB.so" "$BUILD/apps/KVX_STM/libKVX_STM.so" "$TALVESK_HOME/CommDll/"
# The cardiograph simulator holds the ECGs as a first-family cardiograph's
# recordings; the settings name it as the only cardiograph, on COM1.
if [[ ${#CARDIOGRAPH_CSV[@]} -gt 0 ]]; then
  cmake --build "$BUILD" --target cardiograph_sim -j "$(nproc)"
  CARDIOGRAPH_PORT="$TALVESK_HOME/ttyFerun"
  "$BUILD/tools/cardiograph_sim/cardiograph_sim" --link "$CARDIOGRAPH_PORT" "${CARDIOGRAPH_CSV[@]}" \
    > "$TALVESK_HOME/cardiograph_sim.port" &
  SIM_PIDS+=($!)
  await_link "$CARDIOGRAPH_PORT" cardiograph
  INI="$TALVESK_HOME/DTAFB/ecg.ini"
  ini_set "$INI" options ferun03 1
  ini_set "$INI" options FerunPortNum 1
  for model in ferun06 ferun06TM bormu02; do ini_set "$INI" options "$model" 0; done
  ini_set "$INI" FerunPorts COM1 "$CARDIOGRAPH_PORT"
  echo "Cardiograph simulator on $CARDIOGRAPH_PORT holding ${#CARDIOGRAPH_CSV[@]} ECGs"
fi
"$BUILD/apps/Talvesk12/Talvesk12" "${ARGS[@]+"${ARGS[@]}"}"
