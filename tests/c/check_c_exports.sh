#!/usr/bin/env bash
# Fails unless the C interface's library exports exactly the functions its header declares: a
# function left out could not be called, anything more would be part of no interface.
#   check_c_exports.sh LIBRARY HEADER      ($OBJDUMP lists a DLL's export table)
set -euo pipefail
library=$1 header=$2
case "$library" in
*.dll)
    exported=$("${OBJDUMP:-objdump}" -p "$library" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }')
    ;;
*) exported=$(nm -D --defined-only "$library" | awk '{ print $3 }') ;;
esac
exported=$(printf '%s\n' "$exported" | sort)
# Declarations span lines: the tls1_ name before the first '(' after TLS1_C_API.
declared=$(tr '\n' ' ' <"$header" | grep -o 'TLS1_C_API [^(;#]*[ *]tls1_[a-z0-9_]*(' |
    sed 's/.*[ *]\(tls1_[a-z0-9_]*\)($/\1/' | sort)
if [ "$exported" != "$declared" ]; then
    echo "exported and declared differ (< exported only, > declared only):" >&2
    diff <(printf '%s\n' "$exported") <(printf '%s\n' "$declared") >&2 || true
    exit 1
fi
printf '%s\n' "$exported" | wc -l | sed 's/$/ functions exported, as declared/'
