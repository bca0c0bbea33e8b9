#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs callers' programs against it
# (consume.sh): the example in the README's "Using the library from C++", so the README shows
# code that builds and works, and callers of the error and logging components alone.
#   install_and_consume.sh BUILD_DIR SOURCE_DIR CMAKE_GENERATOR CXX_COMPILER WITH_TOOL
# TLS1_SANITIZE in the environment names the sanitizers the installed libraries were built with.
set -euo pipefail
build_dir=$1 source_dir=$2 generator=$3 cxx=$4 with_tool=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
if grep -rqF "$build_dir" "$prefix" --include='*.cmake' --include='*.pc'; then
    echo "the installed package names the build tree:" >&2
    grep -rlF "$build_dir" "$prefix" >&2
    exit 1
fi
if [ "$with_tool" = ON ]; then
    "$prefix/bin/tls1-cert" --version
    # The man page holds every command's own help.
    man_page=$prefix/share/man/man1/tls1-cert.1.gz
    for command in $("$prefix/bin/tls1-cert" --help | awk '/^Subcommands:/ { s = 1; next }
                                                           s && /^  [a-z]/ { print $1 }'); do
        if ! gzip -dc "$man_page" | grep -qF "Usage: tls1\\-cert $command"; then
            echo "the man page $man_page lacks the help of '$command'" >&2
            exit 1
        fi
    done
fi

bash "$source_dir/tests/integration/install/consume.sh" "$prefix" "$source_dir" "$generator" "$cxx" "$work"
