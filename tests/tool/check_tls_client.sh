#!/bin/sh
# The TLS client of `tls1-cert trust` is the tool's alone: the tool's program needs libssl, the
# library and the libraries it needs do not (they use libcrypto only).
# Usage: check_tls_client.sh TOOL LIBRARY
set -eu
needed() { "${READELF:-readelf}" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
if ! needed "$1" | grep -q '^libssl\.'; then
    echo "FAILED: $1 does not need libssl" >&2
    exit 1
fi
if needed "$2" | grep '^libssl\.'; then
    echo "FAILED: $2 needs libssl" >&2
    exit 1
fi
# What the library needs, as the loader resolves it.
if ldd "$2" | grep 'libssl\.'; then
    echo "FAILED: $2 brings in libssl" >&2
    exit 1
fi
echo "libssl in the tool alone"
