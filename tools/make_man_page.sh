#!/bin/sh
# Writes the gzip-compressed man page of tls1-cert with Debian's help2man: the overview's help,
# then the sections that MAN_SECTIONS writes from the commands' records (COMMANDS, EXIT STATUS)
# and the hand-written ones in INCLUDE (FILES, ENVIRONMENT, EXAMPLES, SEE ALSO).
#   make_man_page.sh HELP2MAN TOOL MAN_SECTIONS INCLUDE OUTPUT
set -eu
help2man=$1 tool=$2 sections=$3 include=$4 output=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-man-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$sections" >"$work/sections.h2m"
cat "$include" >>"$work/sections.h2m"
"$help2man" --no-info --no-discard-stderr --section=1 \
    --name="TLS certificate for this host: generate, show, check, keep in place, sign, verify, trust" \
    --include="$work/sections.h2m" --output="$work/tls1-cert.1" "$tool"
gzip -9n <"$work/tls1-cert.1" >"$output"
