#!/bin/sh
# Fails when the tool's program defines any function or piece of state of the library's own
# (tls1::, outside the tool's tls1::tool:: and the internal entry's tls1::internal::, whose
# header's inline code both compile, as a Windows program shows): every such symbol must exist
# once in the process, in the shared library, or a setting, count or logger changed through one
# copy is not seen by the other. Usage: check_one_copy.sh TOOL LIBRARY
set -eu
tool=$1
library=$2

# The symbols a file defines itself (code, data, bss; not weak template copies), demangled.
own_symbols() {
    "${NM:-nm}" -C --defined-only "$1" | awk '$2 ~ /^[tTdDbB]$/' | cut -d' ' -f3- |
        grep -E '^(guard variable for )?tls1::' |
        grep -v -E '^(guard variable for )?tls1::(tool|internal)::' |
        sort -u
}

library_symbols=$(own_symbols "$library")
listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
printf '%s\n' "$library_symbols" >"$listed"
# A stripped library would make the check pass for nothing.
for expected in 'tls1::getSystemInfo()' 'tls1::(anonymous namespace)::g_logger'; do
    if ! printf '%s\n' "$library_symbols" | grep -q -x -F "$expected"; then
        echo "the library's symbol table does not list $expected: cannot check" >&2
        exit 1
    fi
done

# A Windows program holds a jump stub, named as the function, for each function it imports from
# the DLL: the DLL's exports are what the tool is meant to reach, so they do not count.
imported=$(mktemp)
trap 'rm -f "$listed" "$imported"' EXIT
case "$library" in
*.dll)
    "${OBJDUMP:-objdump}" -p "$library" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR > 1 && NF { print $NF }' |
        c++filt >"$imported"
    ;;
esac
both=$(own_symbols "$tool" | grep -x -F -f "$listed" | grep -v -x -F -f "$imported" || true)
if [ -n "$both" ]; then
    printf 'defined in the tool as well as in the library:\n%s\n' "$both" >&2
    exit 1
fi
echo "the tool defines none of the library's $(printf '%s\n' "$library_symbols" | wc -l) symbols"
