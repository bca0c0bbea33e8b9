#!/bin/sh
# A set-user-ID program does not take TOBRISK_LOG_CONFIG from its caller; an ordinary one does.
#   set_user_id_environment.sh PROBE PROPERTIES_FILE
# Needs root, to make a set-user-ID copy of PROBE and run it as an ordinary user. Exit 77: skipped.
set -eu
probe=$1
export TOBRISK_LOG_CONFIG=$2
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "Skipped: needs root and setpriv"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-setuid-XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$probe" "$work/plain"
cp "$probe" "$work/privileged"
chmod 755 "$work/plain"
chmod 4755 "$work/privileged"

as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

plain=$(as_user "$work/plain")
if [ "$plain" != fromfile ]; then
    echo "an ordinary program did not apply the file: '$plain'" >&2
    exit 1
fi
privileged=$(as_user "$work/privileged")
if [ "$privileged" != tobrisk-default ]; then
    echo "a set-user-ID program applied the file its caller named: '$privileged'" >&2
    exit 1
fi
echo "ordinary: $plain; set-user-ID: $privileged"
