#!/usr/bin/env bash
# The Windows zip as a user meets it: unpacked into C:\Program Files of a fresh Wine prefix, with
# nothing on the DLL search path but the zip's own bin folder, the command lines of its README.txt
# run as they stand (the pair's folder, the quick start, the scheduled task's command); a DLL left
# out of the zip fails the test. Then a caller built for the MSVC ABI against the zip's header and
# import library (msvc_caller.c) runs there.
#   zip_test.sh ZIP VERSION SOURCE_DIR WINE_DIR
# with OBJDUMP (the cross toolchain's), CLANG, LLD_LINK, LLVM_DLLTOOL and PRINT_ARGUMENTS (a
# Windows program that prints its arguments, print_arguments.c) in the environment.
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
# Where README.txt says to unpack it.
folder="$WINEPREFIX/drive_c/Program Files"
[ -d "$folder" ] || fail "the fresh prefix has no C:\\Program Files"
python3 -m zipfile -e "$zip" "$folder"
top=$folder/tls1-$version-win64
[ -d "$top" ] || fail "the zip holds no folder tls1-$version-win64"
[ "$(ls "$folder" | grep -c '^tls1')" -eq 1 ] || fail "the zip holds more than its one folder"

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

# The command lines of a section of README.txt (BLOCK: one block of it), as they stand.
readme() { python3 "$here/readme_commands.py" "$top/README.txt" "$@"; }
# A batch file FILE on drive C: of the command lines read, which stops at the first that fails,
# with its number as its status; cmd.exe reads them as it reads them typed at its prompt (a line
# that ends in ^ goes on in the next). $work/FILE.lines lists them, one a line.
batch() {
    local file=$1 number=0 line
    : >"$work/$file.lines"
    {
        echo '@echo off'
        while IFS= read -r line; do
            printf '%s\r\n' "$line"
            printf '%s' "$line" >>"$work/$file.lines"
            [ "${line: -1}" = "^" ] && continue
            echo >>"$work/$file.lines"
            number=$((number + 1))
            printf 'if errorlevel 1 exit /b %d\r\n' "$number"
        done
    } >"$WINEPREFIX/drive_c/$file"
}
# Runs the batch file FILE, its output kept in OUT; a command line that fails fails the test.
run_batch() {
    local file=$1 out=$2 status=0
    (cd "$WINEPREFIX/drive_c" && "$wine_dir/wine64" cmd /c "C:\\$file" </dev/null >"$out.raw" 2>&1) ||
        status=$?
    tr -d '\r' <"$out.raw" >"$out"
    cat "$out"
    [ "$status" -eq 0 ] ||
        fail "README.txt's line failed with $status: $(sed -n "${status}p" "$work/$file.lines")"
}
programdata=$WINEPREFIX/drive_c/ProgramData/tls1

echo "== README.txt: the pair's folder, then the quick start, then the key's grant"
{ readme "The pair's folder" 1; readme "Quick start"; readme "The pair's folder" 2; } |
    batch readme.cmd
run_batch readme.cmd "$work/readme"
[ -s "$programdata/host.crt" ] && [ -s "$programdata/host.key" ] || fail "generate wrote no pair"
grep -q '^valid: *yes' "$work/readme" || fail "show does not call the new pair valid"
grep -q '^Usage: tls1-cert' "$work/readme" || fail "--help printed no usage"

echo "== README.txt: the scheduled task (Wine's schtasks creates none from a command line)"
# The task's line as it stands, with a program that prints what schtasks would be handed.
cp "$PRINT_ARGUMENTS" "$WINEPREFIX/drive_c/schtasks-arguments.exe"
readme "Keeping the pair fresh" 1 | sed '1s/^schtasks /C:\\schtasks-arguments.exe /' |
    batch schtasks.cmd
run_batch schtasks.cmd "$work/schtasks"
[ ! -e "$programdata/ensure.log" ] ||
    fail "the prompt took the task's redirect for the schtasks line's own"
task=$(sed -n '/^\/tr$/{n;p}' "$work/schtasks")
for argument in /create /sc daily /ru SYSTEM /f; do
    grep -qx -- "$argument" "$work/schtasks" || fail "schtasks is not handed $argument"
done
[ -n "$task" ] && [ "${#task}" -le 261 ] || fail "the task's command is empty or longer than 261"
case $task in
*"\"C:\\Program Files\\tls1-$version-win64\\bin\\tls1-cert.exe\""*) ;;
*) fail "the task does not run the tool where the zip unpacks: $task" ;;
esac
# The task runs its command as it was handed: once over the pair in place, which --quiet keeps
# without a word; once over a folder in the certificate's place, whose message the log keeps.
printf '@echo off\r\n%s\r\n' "$task" >"$WINEPREFIX/drive_c/task.cmd"
in_zip "$WINEPREFIX/drive_c" "$work/task" cmd /c 'C:\task.cmd'
[ -f "$programdata/ensure.log" ] && [ ! -s "$programdata/ensure.log" ] ||
    fail "the task's kept pair left no empty log"
rm "$programdata/host.crt" && mkdir "$programdata/host.crt"
status=0
(cd "$WINEPREFIX/drive_c" && "$wine_dir/wine64" cmd /c 'C:\task.cmd' </dev/null >"$work/task2" 2>&1) ||
    status=$?
[ "$status" -eq 2 ] || fail "the task over a folder for a certificate ended with $status, not 2"
[ ! -s "$work/task2" ] || fail "the task wrote to its own output: $(cat "$work/task2")"
grep -q '^tls1-cert: .*host\.crt' "$programdata/ensure.log" ||
    fail "the log does not keep ensure's message: $(cat "$programdata/ensure.log")"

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
