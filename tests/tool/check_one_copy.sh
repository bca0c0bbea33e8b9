#!/bin/sh
# Fails unless the tool's process holds one copy of the library's code and state: the tool holds
# the library's own code itself (the static twin), neither the tool nor any shared library it
# loads needs the shared library, and no library it loads defines any function or piece of
# state of the library's own a second time. A setting, count or logger changed through one copy
# is not seen by the other.
# Usage: check_one_copy.sh TOOL LIBRARY [DLL_FOLDER...]
# An ELF tool's libraries are those the loader resolves (ldd); a Windows tool's are the DLLs its
# import tables name, looked up by name in the DLL_FOLDERs (those found nowhere there are the
# system's and the toolchain's).
set -eu
tool=$1
library=$2
shift 2
library_name=$(basename "$library")

# The DLL names a PE file's import table lists.
pe_imports() {
    "${OBJDUMP:-objdump}" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# The functions a PE file imports by name, demangled: it holds a jump stub named as each, which
# is no copy of the function.
pe_imported_functions() {
    case "$1" in
    *.exe | *.dll)
        "${OBJDUMP:-objdump}" -p "$1" | sed -n '/^The Import Tables/,/^The /p' |
            awk 'NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' | c++filt
        ;;
    esac
}

# The symbols a file defines itself (code, data, bss; not weak template copies), demangled.
own_symbols() {
    stubs=$(mktemp)
    pe_imported_functions "$1" >"$stubs"
    { "${NM:-nm}" -C --defined-only "$1" 2>/dev/null || true; } | awk '$2 ~ /^[tTdDbB]$/' |
        cut -d' ' -f3- | grep -E '^(guard variable for )?tls1::' | grep -v -x -F -f "$stubs" |
        sort -u || true
    rm -f "$stubs"
}

# The shared libraries the tool loads, one path a line; a library not found stops the check.
case "$tool" in
*.exe)
    pending=$tool seen=' '
    loaded=
    while [ -n "$pending" ]; do
        file=${pending%%
*}
        [ "$file" = "$pending" ] && pending= || pending=${pending#*
}
        for dll in $(pe_imports "$file"); do
            key=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
            case "$seen" in *" $key "*) continue ;; esac
            seen="$seen$key "
            for folder in "$@"; do
                found=$(find "$folder" -maxdepth 1 -iname "$dll" | head -n 1)
                if [ -n "$found" ]; then
                    loaded="$loaded$found
"
                    pending="$pending${pending:+
}$found"
                    break
                fi
            done
        done
    done
    loaded=$(printf '%s' "$loaded" | sed '/^$/d')
    names=$(printf '%s\n' "$seen" | tr ' ' '\n' | sed '/^$/d')
    wanted=$(printf '%s' "$library_name" | tr 'A-Z' 'a-z')
    ;;
*)
    listing=$(ldd "$tool")
    if printf '%s\n' "$listing" | grep -q 'not found'; then
        printf 'the loader does not find every library of the tool:\n%s\n' "$listing" >&2
        exit 1
    fi
    loaded=$(printf '%s\n' "$listing" |
        awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }')
    names=$(printf '%s\n' "$listing" | awk '{ print $1 }' | xargs -n 1 basename)
    wanted=$library_name
    ;;
esac

if printf '%s\n' "$names" | grep -q -x -F "$wanted"; then
    echo "the tool's process loads the shared library $library_name" >&2
    exit 1
fi

# The library's own symbols. settingOf reads the environment and keeps nothing; each component
# that reads a setting holds its own copy.
library_symbols=$(own_symbols "$library" | grep -v -E '^tls1::settings::' || true)
tool_symbols=$(own_symbols "$tool")
# The tool holds the library's code and state itself; a stripped file would pass for nothing.
for expected in 'tls1::getSystemInfo()' 'tls1::(anonymous namespace)::g_logger'; do
    if ! printf '%s\n' "$library_symbols" | grep -q -x -F "$expected"; then
        echo "the library's symbol table does not list $expected: cannot check" >&2
        exit 1
    fi
    if ! printf '%s\n' "$tool_symbols" | grep -q -x -F "$expected"; then
        echo "the tool does not hold the library's $expected" >&2
        exit 1
    fi
done

listed=$(mktemp)
trap 'rm -f "$listed"' EXIT
printf '%s\n' "$library_symbols" >"$listed"
for file in $loaded; do
    both=$(own_symbols "$file" | grep -x -F -f "$listed" || true)
    if [ -n "$both" ]; then
        printf 'the library'"'"'s, defined in the tool and again in %s:\n%s\n' "$file" "$both" >&2
        exit 1
    fi
done
echo "the tool holds the library and loads no other copy of its \
$(printf '%s\n' "$library_symbols" | wc -l) symbols ($(printf '%s\n' "$loaded" | sed '/^$/d' |
    wc -l) libraries checked)"
