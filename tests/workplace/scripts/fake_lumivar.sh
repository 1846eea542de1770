#!/bin/sh
# Stands in for the outside long-lead filter: logs its name and arguments and
# writes the filter output beside each exchange file of the given folder.
folder="$1"
printf 'Lumivar' >> "$FAKE_PROGRAM_LOG"; printf ' [%s]' "$@" >> "$FAKE_PROGRAM_LOG"; echo >> "$FAKE_PROGRAM_LOG"
[ -f "${folder}tqz.dta" ] && printf 'filtered-200' > "${folder}tmf.dta"
[ -f "${folder}tqzn.dta" ] && printf 'filtered-250' > "${folder}tmfn.dta"
exit 0
