#!/usr/bin/env bash
# The Windows zip as a user meets it: unpacked into an empty folder of a fresh Wine prefix, with
# nothing on the DLL search path but the zip's own bin folder, the tool generates, shows and
# ensures a pair and tells its version; a DLL left out of the zip fails the test. Then a caller
# built for the MSVC ABI against the zip's header and import library (msvc_caller.c) runs there.
#   zip_test.sh ZIP VERSION SOURCE_DIR WINE_DIR
# with OBJDUMP (the cross toolchain's), CLANG, LLD_LINK and LLVM_DLLTOOL in the environment.
set -euo pipefail
zip=$1 version=$2 source_dir=$3 wine_dir=$4
here=$source_dir/tests/integration/windows

if [ ! -f "$zip" ]; then
    echo "no zip at $zip: ./dev windows makes it before the tests run" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tls1-zip-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset WINEPATH DISPLAY
cleanup() {
    "$wine_dir/wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "zip: $*" >&2
    exit 1
}

echo "== a fresh Wine prefix"
"$wine_dir/wine64" wineboot --init </dev/null >/dev/null 2>&1 || true
folder=$WINEPREFIX/drive_c/unpacked
mkdir "$folder"
python3 -m zipfile -e "$zip" "$folder"
top=$folder/tls1-$version-win64
[ -d "$top" ] || fail "the zip holds no folder tls1-$version-win64"

echo "== what the zip holds"
for file in bin/tls1-cert.exe bin/vesmar_tls_certificates_1.3.dll bin/vesmar_tls_errors_1.3.dll \
    bin/vesmar_tobrisk_log_1.11.dll bin/vesmar_tls_certificates_c_1.3.dll \
    bin/libcrypto-3-x64.dll bin/libboost_filesystem.dll bin/liblog4cplusU.dll \
    bin/libstdc++-6.dll bin/libgcc_s_seh-1.dll bin/libwinpthread-1.dll \
    include/tls1/certificate.h include/tls1/certificate_c.h \
    lib/vesmar_tls_certificates_c_1.3.lib lib/libvesmar_tls_certificates_c_1.3.dll.a \
    README.txt licenses/tls1.txt licenses/openssl.txt licenses/boost.txt \
    licenses/log4cplus.txt licenses/gcc-runtime.txt licenses/mingw-w64.txt; do
    [ -f "$top/$file" ] || fail "$file is missing"
done
for file in "$top"/bin/*; do
    if "$OBJDUMP" -h "$file" | grep -q '\.debug_'; then fail "$(basename "$file") is not stripped"; fi
done

# Runs a program of the zip in FOLDER and keeps its output, CRLF made LF, in the file OUT; a
# status other than 0 fails the test (Wine's 53: a DLL the program needs was not found).
in_zip() {
    local folder=$1 out=$2 status=0
    shift 2
    (cd "$folder" && "$wine_dir/wine64" "$@" </dev/null >"$out.raw" 2>&1) || status=$?
    tr -d '\r' <"$out.raw" >"$out"
    cat "$out"
    [ "$status" -eq 0 ] || fail "$* exited with status $status"
}

echo "== the tool from the unpacked folder"
in_zip "$top" "$work/version" 'bin\tls1-cert.exe' --version
grep -qx "tls1-cert $version" "$work/version" || fail "--version does not say $version"
mkdir "$top/out"
in_zip "$top" "$work/generate" 'bin\tls1-cert.exe' generate host out
[ -s "$top/out/host.crt" ] && [ -s "$top/out/host.key" ] || fail "generate wrote no pair"
in_zip "$top" "$work/show" 'bin\tls1-cert.exe' show 'out\host.crt' --key 'out\host.key'
grep -q '^valid: *yes' "$work/show" || fail "show does not call the new pair valid"
in_zip "$top" "$work/ensure" 'bin\tls1-cert.exe' ensure host out
grep -q "^kept " "$work/ensure" || fail "ensure did not keep the pair it was given"

echo "== a caller built for the MSVC ABI, against the zip's header and import library"
build=$work/msvc
mkdir "$build"
"$CLANG" --target=x86_64-pc-windows-msvc -ffreestanding -fno-builtin -fno-stack-protector -O1 \
    -Wall -Wextra -Werror -I"$top/include" -c "$here/msvc_caller.c" -o "$build/caller.obj"
"$LLVM_DLLTOOL" -m i386:x86-64 -d "$here/msvc_caller_kernel32.def" -l "$build/kernel32.lib"
"$LLD_LINK" /entry:caller_main /subsystem:console /nodefaultlib /out:"$top/bin/msvc_caller.exe" \
    "$build/caller.obj" "$top/lib/vesmar_tls_certificates_c_1.3.lib" "$build/kernel32.lib"
imported=$("$OBJDUMP" -p "$top/bin/msvc_caller.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
[ "$imported" = "kernel32.dll vesmar_tls_certificates_c_1.3.dll " ] ||
    fail "the caller imports $imported, not the C interface and kernel32 alone"
mkdir "$top/caller"
in_zip "$top/caller" "$work/caller" '..\bin\msvc_caller.exe'
grep -qx "every check held" "$work/caller" || fail "the MSVC-ABI caller failed"
echo "the zip works from an empty folder"
