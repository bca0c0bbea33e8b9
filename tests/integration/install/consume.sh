#!/usr/bin/env bash
# Builds and runs callers' programs against an installed tls1 in PREFIX: the README's example
# (from "Using the library from C++"), found with find_package(tls1 CONFIG) and with pkg-config
# tls1, its C example (from "On Windows") with find_package and pkg-config tls1-c, as strict C,
# and callers of the error and logging components alone (find_package, and pkg-config
# tls1-errors), in a fresh directory below WORK.
#   consume.sh PREFIX SOURCE_DIR CMAKE_GENERATOR CXX_COMPILER WORK
# TLS1_SANITIZE in the environment names the sanitizers the installed libraries were built with.
set -euo pipefail
prefix=$1 source_dir=$2 generator=$3 cxx=$4 work=$5
# Warnings in the public headers would break callers who build with -Werror.
flags="-Wall -Wextra -Wpedantic -Werror"
if [ -n "${TLS1_SANITIZE:-}" ]; then
    flags="$flags -fsanitize=$TLS1_SANITIZE"
fi
unset LD_LIBRARY_PATH

consumer=$work/consumer
mkdir "$consumer"
cp "$source_dir/tests/integration/install/consumer/CMakeLists.txt" "$consumer/"
awk '/^## Using the library from C\+\+/ { section = 1 }
     section && /^```/ { if (inside) exit; if ($0 == "```cpp") { inside = 1; next } }
     inside' "$source_dir/README.md" >"$consumer/main.cpp"
if ! grep -q 'int main' "$consumer/main.cpp"; then
    echo "no C++ example under \"Using the library from C++\" in README.md" >&2
    exit 1
fi

c_consumer=$work/c-consumer
mkdir "$c_consumer"
cp "$source_dir/tests/integration/install/c_consumer/CMakeLists.txt" "$c_consumer/"
awk '/^## On Windows/ { section = 1 }
     section && /^```/ { if (inside) exit; if ($0 == "```c") { inside = 1; next } }
     inside' "$source_dir/README.md" >"$c_consumer/main.c"
if ! grep -q 'int main' "$c_consumer/main.c"; then
    echo "no C example under \"On Windows\" in README.md" >&2
    exit 1
fi
c_flags="$flags -std=c99"

cmake_consumer() {
    local source=$1 build=$2
    cmake --no-warn-unused-cli -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$c_flags" \
        >/dev/null
    cmake --build "$build" >/dev/null
}

echo "== find_package(tls1 CONFIG)"
cmake_consumer "$consumer" "$work/cmake-build"
mkdir "$work/out-cmake"
"$work/cmake-build/consumer" "$work/out-cmake"

echo "== find_package(tls1 CONFIG): the C interface"
cmake_consumer "$c_consumer" "$work/c-cmake-build"
mkdir "$work/out-c"
(cd "$work/out-c" && "$work/c-cmake-build/c_consumer")
ls "$work/out-c/service.crt" "$work/out-c/service.key" >/dev/null

echo "== find_package(tls1 CONFIG): the error and logging components alone"
cmake_consumer "$source_dir/tests/integration/install/components" "$work/components-build"
"$work/components-build/errors_consumer"
"$work/components-build/logging_consumer"

echo "== pkg-config tls1, tls1-errors, tls1-c"
pc_file=$(find "$prefix" -path '*/pkgconfig/tls1.pc' -print -quit)
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir tls1)
# shellcheck disable=SC2046,SC2086 # pkg-config's answer is a list of flags
"$cxx" -std=c++17 $flags "$consumer/main.cpp" -o "$work/consumer-pc" \
    $(pkg-config --cflags --libs tls1) -Wl,-rpath,"$libdir"
mkdir "$work/out-pc"
"$work/consumer-pc" "$work/out-pc"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $flags "$source_dir/tests/integration/install/components/errors_consumer.cpp" \
    -o "$work/errors-pc" $(pkg-config --cflags --libs tls1-errors) -Wl,-rpath,"$libdir"
"$work/errors-pc"
# shellcheck disable=SC2046,SC2086
cc $c_flags "$c_consumer/main.c" -o "$work/c-pc" $(pkg-config --cflags --libs tls1-c) \
    -Wl,-rpath,"$libdir"
mkdir "$work/out-c-pc"
(cd "$work/out-c-pc" && "$work/c-pc")
