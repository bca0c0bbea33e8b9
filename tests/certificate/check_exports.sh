#!/bin/sh
# Fails unless the library's dynamic symbol table (a DLL's export table) holds exactly the
# interface class (the three static functions of tls1::ICertificate, its destructors, vtable,
# typeinfo and typeinfo name) and the three functions of the tool's internal entry
# (tls1::internal::discoverHost, buildCertificate, generate).
set -eu
library=$1
case "$library" in
*.dll)
    # A Windows DLL's export table, listed by the cross toolchain's objdump ($OBJDUMP).
    symbols=$("${OBJDUMP:-objdump}" -p "$library" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }' |
        c++filt)
    ;;
*) symbols=$(nm -D --defined-only "$library" | cut -d' ' -f3- | c++filt) ;;
esac
printf '%s\n' "$symbols"

unexpected=$(printf '%s\n' "$symbols" | grep -v -x -E \
    -e 'tls1::ICertificate::(generate|lookup|fromPublicKey)\(.*\)' \
    -e 'tls1::ICertificate::~ICertificate\(\)' \
    -e '(vtable|typeinfo|typeinfo name) for tls1::ICertificate' \
    -e 'tls1::internal::(discoverHost|buildCertificate|generate)\(.*\)' || true)
if [ -n "$unexpected" ]; then
    printf 'exported beyond the interface:\n%s\n' "$unexpected" >&2
    exit 1
fi
for function in ICertificate::generate ICertificate::lookup ICertificate::fromPublicKey \
    internal::discoverHost internal::buildCertificate internal::generate; do
    if ! printf '%s\n' "$symbols" | grep -q "^tls1::$function("; then
        echo "tls1::$function is not exported" >&2
        exit 1
    fi
done
