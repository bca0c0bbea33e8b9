#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a caller's program against it
# twice: found with find_package(tls1 CONFIG) and with pkg-config. The program is the example in
# the README's "Using the library from C++", so the README shows code that builds and works.
#   install_and_consume.sh BUILD_DIR SOURCE_DIR CMAKE_GENERATOR CXX_COMPILER WITH_TOOL
# TLS1_SANITIZE in the environment names the sanitizers the installed libraries were built with.
set -euo pipefail
build_dir=$1 source_dir=$2 generator=$3 cxx=$4 with_tool=$5
# Warnings in the public header would break callers who build with -Werror.
flags="-Wall -Wextra -Wpedantic -Werror"
if [ -n "${TLS1_SANITIZE:-}" ]; then
    flags="$flags -fsanitize=$TLS1_SANITIZE"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset LD_LIBRARY_PATH

consumer=$work/consumer
mkdir "$consumer"
cp "$source_dir/tests/install/consumer/CMakeLists.txt" "$consumer/"
awk '/^## Using the library from C\+\+/ { section = 1 }
     section && /^```/ { if (inside) exit; if ($0 == "```cpp") { inside = 1; next } }
     inside' "$source_dir/README.md" >"$consumer/main.cpp"
if ! grep -q 'int main' "$consumer/main.cpp"; then
    echo "no C++ example under \"Using the library from C++\" in README.md" >&2
    exit 1
fi

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
if grep -rqF "$build_dir" "$prefix" --include='*.cmake' --include='*.pc'; then
    echo "the installed package names the build tree:" >&2
    grep -rlF "$build_dir" "$prefix" >&2
    exit 1
fi
if [ "$with_tool" = ON ]; then
    "$prefix/bin/tls1-cert" --version
fi

echo "== find_package(tls1 CONFIG)"
cmake -S "$consumer" -B "$work/cmake-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
mkdir "$work/out-cmake"
"$work/cmake-build/consumer" "$work/out-cmake"

echo "== pkg-config tls1"
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name tls1.pc)")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir tls1)
# shellcheck disable=SC2046,SC2086 # pkg-config's answer is a list of flags
"$cxx" -std=c++17 $flags "$consumer/main.cpp" -o "$work/consumer-pc" \
    $(pkg-config --cflags --libs tls1) -Wl,-rpath,"$libdir"
mkdir "$work/out-pc"
"$work/consumer-pc" "$work/out-pc"
