# The tests' shared deadline (Waits.h) for the shell checks, sourced from bash:
# GIVE_UP_SECONDS is how long a check waits for a state before it gives up.
_jukora_waits_header="$(dirname "${BASH_SOURCE[0]}")/Waits.h"
GIVE_UP_SECONDS=$(sed -n "s/.*kGiveUpMs = \([0-9']*\);.*/\1/p" "$_jukora_waits_header" | tr -d "'")
[ -n "$GIVE_UP_SECONDS" ] || { echo "FAIL: $_jukora_waits_header defines no kGiveUpMs"; exit 1; }
GIVE_UP_SECONDS=$(( GIVE_UP_SECONDS / 1000 ))
export GIVE_UP_SECONDS
