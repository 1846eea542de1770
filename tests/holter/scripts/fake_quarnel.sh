#!/bin/sh
# Stands in for the outside long-recording program Quarnel: appends one line,
# its name and each argument in brackets, to $HOLTER_PROGRAM_LOG and ends
# with $FAKE_QUARNEL_EXIT (0 when unset).
printf 'Quarnel' >> "$HOLTER_PROGRAM_LOG"; printf ' [%s]' "$@" >> "$HOLTER_PROGRAM_LOG"; echo >> "$HOLTER_PROGRAM_LOG"
exit "${FAKE_QUARNEL_EXIT:-0}"
