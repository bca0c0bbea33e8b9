#!/usr/bin/env bash
# The README's "Serving it" snippets, run on a machine of its own (host_namespace.sh names it
# myhost.example.com and gives it the LAN address 192.0.2.10): nginx, haproxy and Apache each
# serve a generated pair with the configuration the README shows, taken from the README as it
# stands, and curl verifies each by the host name; with TOOL (tls1-cert), curl also takes the
# SPKI pin that `show` prints, and refuses another.
#
#   serving.sh GENERATE_HELPER README [TOOL]
set -eu
helper=$1 readme=$2 tool=${3:-}
work=$(mktemp -d)
server=
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# The fenced block of the language under "## Serving it", with /etc/tls1 as the test's own.
snippet() {
    awk -v fence="\`\`\`$1" '/^## / { section = ($0 == "## Serving it") }
        section && $0 == fence { inside = 1; next }
        inside && /^```/ { exit }
        inside' "$readme" | sed "s|/etc/tls1|$work/tls|g"
}

# Starts the server in the background, waits for port 443, and has curl verify the pair.
serve() {
    local name=$1
    shift
    "$@" >"$work/$name.out" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        if (exec 3<>/dev/tcp/192.0.2.10/443) 2>/dev/null; then break; fi
        sleep 0.1
    done
    local status
    if ! status=$(curl --silent --show-error --max-time 20 --cacert "$work/tls/web.crt" \
        --resolve myhost.example.com:443:192.0.2.10 -o /dev/null -w '%{http_code}' \
        https://myhost.example.com/); then
        echo "FAILED: curl could not verify the pair served by $name" >&2
        cat "$work/$name.out" >&2
        exit 1
    fi
    echo "$name served the pair, verified by name (HTTP $status)"
    [ "$name" != nginx ] || [ -z "$tool" ] || check_pin
    stop_server
}

# The pin show prints is the one curl takes; a pin of another key is refused.
check_pin() {
    local pin
    pin=$("$tool" show "$work/tls/web.crt" --json |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["spkiPin"])')
    pinned() {
        curl --silent --max-time 20 --cacert "$work/tls/web.crt" --pinnedpubkey "$1" \
            --resolve myhost.example.com:443:192.0.2.10 -o /dev/null https://myhost.example.com/
    }
    if ! pinned "$pin"; then
        echo "FAILED: curl refused the SPKI pin $pin" >&2
        exit 1
    fi
    if pinned "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="; then
        echo "FAILED: curl took another key's pin" >&2
        exit 1
    fi
    echo "curl took the SPKI pin $pin"
}

mkdir "$work/tls"
"$helper" "$work/tls" web >/dev/null
for language in nginx haproxy apache sh; do
    [ -n "$(snippet "$language")" ] || { echo "no $language snippet under \"Serving it\"" >&2; exit 1; }
done

cat >"$work/nginx.conf" <<CONF
pid $work/nginx.pid;
error_log $work/nginx.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/nginx-body;
    proxy_temp_path $work/nginx-proxy;
    fastcgi_temp_path $work/nginx-fastcgi;
    uwsgi_temp_path $work/nginx-uwsgi;
    scgi_temp_path $work/nginx-scgi;
$(snippet nginx)
}
CONF
serve nginx nginx -e "$work/nginx.log" -p "$work" -c "$work/nginx.conf" -g 'daemon off;'

# The link to the key, as the README makes it.
(cd "$work" && snippet sh | sh -e)
cat >"$work/haproxy.cfg" <<CONF
defaults
    timeout connect 5s
    timeout client 30s
    timeout server 30s
$(snippet haproxy)
backend app
    mode http
    http-request return status 200
CONF
serve haproxy haproxy -db -f "$work/haproxy.cfg"

modules=/usr/lib/apache2/modules
cat >"$work/apache.conf" <<CONF
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule socache_shmcb_module $modules/mod_socache_shmcb.so
LoadModule ssl_module $modules/mod_ssl.so
User nobody
Group nogroup
ServerName myhost.example.com
Listen 443
PidFile $work/apache.pid
DefaultRuntimeDir $work
ErrorLog $work/apache.log
DocumentRoot $work
$(snippet apache)
CONF
serve apache apache2 -f "$work/apache.conf" -DFOREGROUND
