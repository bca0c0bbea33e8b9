#!/bin/sh
# Runs a command as a machine of its own: in new network and UTS namespaces, with the given host
# name, the loopback interface up and, when addresses are given, a veth pair whose first end
# carries them (in that order) and no address of the kernel's making. Addresses written
# down:ADDRESS/PREFIX go on a second veth pair, whose ends are left down.
#
#   host_namespace.sh HOSTNAME [[down:]ADDRESS/PREFIX ...] -- COMMAND [ARGUMENT ...]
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
down_addresses=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
    down:*) down_addresses="$down_addresses ${1#down:}" ;;
    *) addresses="$addresses $1" ;;
    esac
    shift
done
[ $# -gt 0 ] && shift

# A veth pair named $1 and $2 whose first end carries the addresses that follow.
add_interface() {
    ip link add "$1" type veth peer name "$2"
    for end in "$1" "$2"; do ip link set "$end" addrgenmode none; done
    device=$1
    shift 2
    for address in "$@"; do
        case $address in
        *:*) ip addr add "$address" dev "$device" nodad ;;
        *) ip addr add "$address" dev "$device" ;;
        esac
    done
}

if [ -n "$addresses" ]; then
    # shellcheck disable=SC2086 # one argument per address
    add_interface tls1-lan tls1-peer $addresses
    for end in tls1-lan tls1-peer; do ip link set "$end" up; done
fi
if [ -n "$down_addresses" ]; then
    # shellcheck disable=SC2086
    add_interface tls1-off tls1-off-peer $down_addresses
fi
exec "$@"
