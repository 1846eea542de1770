#!/bin/sh
# Stands in for the outside Holter processing: logs its name and arguments,
# leaves a QRS list of two 56-byte records in fanh.tmp and a result file, and
# ends with the exit code $FAKE_QUARNEL_EXIT (0 when unset).
folder="$1"
printf 'Quarnel' >> "$FAKE_PROGRAM_LOG"; printf ' [%s]' "$@" >> "$FAKE_PROGRAM_LOG"; echo >> "$FAKE_PROGRAM_LOG"
head -c 112 /dev/zero | tr '\0' 'Q' > "${folder}fanh.tmp"
printf 'processed' > "${folder}hol_res.dta"
exit "${FAKE_QUARNEL_EXIT:-0}"
