#!/usr/bin/env bash
# Builds and runs the README's example against the build tree (find_package with the build tree
# as prefix), then installs the build into a temporary prefix and builds and runs callers'
# programs against it (consume.sh): the example in the README's "Using the library from C++",
# so the README shows code that builds and works, and callers of the error and logging
# components alone.
#   install_and_consume.sh BUILD_DIR SOURCE_DIR CMAKE_GENERATOR CXX_COMPILER WITH_TOOL
# TLS1_SANITIZE in the environment names the sanitizers the installed libraries were built with.
set -euo pipefail
build_dir=$1 source_dir=$2 generator=$3 cxx=$4 with_tool=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

# First the build tree itself, as a prefix: find_package(tls1) finds the targets it exports.
flags="-Wall -Wextra -Wpedantic -Werror"
[ -z "${TLS1_SANITIZE:-}" ] || flags="$flags -fsanitize=$TLS1_SANITIZE"
mkdir "$work/from-build-tree" "$work/out-build-tree"
cp "$source_dir/tests/integration/install/consumer/CMakeLists.txt" "$work/from-build-tree/"
awk '/^## Using the library from C\+\+/ { section = 1 }
     section && /^```/ { if (inside) exit; if ($0 == "```cpp") { inside = 1; next } }
     inside' "$source_dir/README.md" >"$work/from-build-tree/main.cpp"
echo "== find_package(tls1 CONFIG) in the build tree"
cmake -S "$work/from-build-tree" -B "$work/from-build-tree/build" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$build_dir" -DCMAKE_CXX_FLAGS="$flags" \
    >/dev/null
cmake --build "$work/from-build-tree/build" >/dev/null
"$work/from-build-tree/build/consumer" "$work/out-build-tree"
ls "$work/out-build-tree"/*.crt >/dev/null
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
if grep -rqF "$build_dir" "$prefix" --include='*.cmake' --include='*.pc'; then
    echo "the installed package names the build tree:" >&2
    grep -rlF "$build_dir" "$prefix" >&2
    exit 1
fi
if [ "$with_tool" = ON ]; then
    "$prefix/bin/tls1-cert" --version
    # The service runs the tool of the prefix it was installed to, not of the configured one.
    unit=$prefix/lib/systemd/system/tls1-cert-ensure@.service
    exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
    if [ "${exec_start%% *}" != "$prefix/bin/tls1-cert" ]; then
        echo "$unit runs '${exec_start%% *}', not $prefix/bin/tls1-cert" >&2
        exit 1
    fi
    # The installed man page has a section on every command.
    man_page=$prefix/share/man/man1/tls1-cert.1.gz
    for command in $("$prefix/bin/tls1-cert" --help | awk '/^Subcommands:/ { s = 1; next }
                                                           s && /^  [a-z]/ { print $1 }'); do
        if ! gzip -dc "$man_page" | grep -qxF ".SS $command"; then
            echo "the man page $man_page has no section on '$command'" >&2
            exit 1
        fi
    done
fi

bash "$source_dir/tests/integration/install/consume.sh" "$prefix" "$source_dir" "$generator" "$cxx" "$work"
