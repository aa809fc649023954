#!/bin/sh
# Stands in for the user's browser behind xdg-open (through BROWSER): notes the address it was
# given, then visits it, which completes a sign-in at the fake account service.
printf '%s\n' "$1" >> "${QUILLET_TEST_BROWSER_LOG:?}"
[ "${QUILLET_TEST_BROWSER_VISIT:-1}" = 1 ] || exit 0
exec curl -fsS --cacert "${QUILLET_TEST_BROWSER_CA:?}" -o /dev/null "$1"
