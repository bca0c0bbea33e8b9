#!/bin/sh
# Fails unless the library's dynamic symbol table (a DLL's export table) holds exactly the
# interface class: the three static functions of tls1::ICertificate, its destructors, vtable,
# typeinfo and typeinfo name. Nothing else, the internals the tool uses among them.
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

# One pattern for each export: every exported name matches one, and every one matches a name. A
# DLL's typeinfo points to a name of its own, which it does not export.
expected='tls1::ICertificate::generate\(.*\)
tls1::ICertificate::lookup\(.*\)
tls1::ICertificate::fromPublicKey\(.*\)
tls1::ICertificate::~ICertificate\(\)
vtable for tls1::ICertificate
typeinfo for tls1::ICertificate'
case "$library" in
*.dll) ;;
*) expected="$expected
typeinfo name for tls1::ICertificate" ;;
esac
unexpected=$(printf '%s\n' "$symbols" | grep -v -x -E "$expected" || true)
if [ -n "$unexpected" ]; then
    printf 'exported beyond the interface:\n%s\n' "$unexpected" >&2
    exit 1
fi
printf '%s\n' "$expected" | while IFS= read -r pattern; do
    if ! printf '%s\n' "$symbols" | grep -q -x -E "$pattern"; then
        echo "not exported: $pattern" >&2
        exit 1
    fi
done
