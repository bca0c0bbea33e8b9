#!/usr/bin/env bash
# The README's HTTPS example, run on a machine of its own (host_namespace.sh names it
# myhost.example.com and gives it the LAN address 192.0.2.10): openssl s_server serves the
# generated pair, and curl verifies it by the host name and by the LAN address, and refuses
# localhost, which the certificate does not name.
#
#   https_example.sh GENERATE_HELPER
set -eu
helper=$1
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$helper" "$work" host >/dev/null
openssl s_server -accept 8443 -cert "$work/host.crt" -key "$work/host.key" -www -quiet \
    >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then break; fi
    sleep 0.1
done

fetch() { curl --silent --show-error --max-time 20 --cacert "$work/host.crt" "$@" -o /dev/null; }
fetch --resolve myhost.example.com:8443:192.0.2.10 https://myhost.example.com:8443/
fetch https://192.0.2.10:8443/
if fetch https://localhost:8443/ 2>/dev/null; then
    echo "FAILED: curl accepted the certificate for localhost" >&2
    exit 1
fi
echo "verified by name and by LAN address"
