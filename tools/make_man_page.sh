#!/bin/sh
# Writes the gzip-compressed man page of tls1-cert from its help texts, with Debian's help2man:
# the overview's help, then each command's own help under COMMANDS.
#   make_man_page.sh HELP2MAN TOOL OUTPUT
set -eu
help2man=$1 tool=$2 output=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-man-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The commands are the names listed under "Subcommands:" in the overview.
commands=$("$tool" --help | awk '/^Subcommands:/ { inside = 1; next }
                                 inside && /^$/ { exit }
                                 inside && /^  [a-z]/ { print $1 }')
[ -n "$commands" ] || { echo "make_man_page: $tool lists no commands" >&2; exit 1; }

{
    echo "[COMMANDS]"
    for command in $commands; do
        echo ".SS $command"
        echo ".nf"
        # Shown as it stands: backslashes escaped, and no line taken for a request.
        "$tool" "$command" --help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^\([.'\'']\)/\\\&\1/'
        echo ".fi"
    done
} >"$work/commands.h2m"

"$help2man" --no-info --no-discard-stderr --section=1 \
    --name="TLS certificate for this host: generate, show, sign and verify" \
    --include="$work/commands.h2m" --output="$work/tls1-cert.1" "$tool"
gzip -9n <"$work/tls1-cert.1" >"$output"
