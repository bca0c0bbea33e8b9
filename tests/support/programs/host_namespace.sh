#!/bin/sh
# Runs a command as a machine of its own: in new network and UTS namespaces, with the given host
# name, the loopback interface up and, when addresses are given, a veth pair whose first end
# carries them (in that order) and no address of the kernel's making.
#
#   host_namespace.sh HOSTNAME [ADDRESS/PREFIX ...] -- COMMAND [ARGUMENT ...]
#
# Exits 77, with the reason, where the namespaces cannot be made (not root, or refused).
set -eu
if [ "${TLS1_IN_HOST_NAMESPACE:-}" != 1 ]; then
    if ! reason=$(unshare --net --uts true 2>&1); then
        echo "skipped: unshare --net --uts is refused here: $reason"
        exit 77
    fi
    TLS1_IN_HOST_NAMESPACE=1 exec unshare --net --uts "$0" "$@"
fi

hostname "$1"
shift
ip link set lo up
addresses=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    addresses="$addresses $1"
    shift
done
[ $# -gt 0 ] && shift
if [ -n "$addresses" ]; then
    ip link add tls1-lan type veth peer name tls1-peer
    for end in tls1-lan tls1-peer; do ip link set "$end" addrgenmode none; done
    for address in $addresses; do
        case $address in
        *:*) ip addr add "$address" dev tls1-lan nodad ;;
        *) ip addr add "$address" dev tls1-lan ;;
        esac
    done
    for end in tls1-lan tls1-peer; do ip link set "$end" up; done
fi
exec "$@"
