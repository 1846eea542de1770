#!/bin/sh
# Stands in for the outside long-lead filter: logs its arguments and writes
# the filter output beside each exchange file it finds in the given folder.
folder="$1"
printf '%s\n' "$@" > "${folder}argv.log"
[ -f "${folder}tqz.dta" ] && printf 'filtered-200' > "${folder}tmf.dta"
[ -f "${folder}tqzn.dta" ] && printf 'filtered-250' > "${folder}tmfn.dta"
exit 0
