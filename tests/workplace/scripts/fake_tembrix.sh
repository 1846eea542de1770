#!/bin/sh
# Stands in for the outside Holter viewer: logs its name and arguments and,
# as a viewer does, leaves files in the folder of its "/p<folder>" argument:
# view.dat with $FAKE_TEMBRIX_TEXT, an exchange file in capitals and a
# sub-folder of its own.
folder="${1#/p}"
printf 'Tembrix' >> "$FAKE_PROGRAM_LOG"; printf ' [%s]' "$@" >> "$FAKE_PROGRAM_LOG"; echo >> "$FAKE_PROGRAM_LOG"
printf '%s' "${FAKE_TEMBRIX_TEXT:-viewed}" > "${folder}view.dat"
printf 'exchange' > "${folder}TQZ.DTA"
mkdir -p "${folder}pages" && printf 'page' > "${folder}pages/1.dat"
exit 0
