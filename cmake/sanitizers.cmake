# Sanitizer and fuzzing builds. Both act through tls1_build_options, which every target of the
# project links privately, so no global flags are set and nothing reaches the installed interface.
#
#   -DTLS1_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DTLS1_SANITIZE=thread              ThreadSanitizer
#   -DTLS1_FUZZ=ON                      libFuzzer targets in tests/fuzz (clang only)
set(TLS1_SANITIZE "" CACHE STRING
    "Sanitizers to build every target with, as -fsanitize= takes them (address,undefined or thread)")
option(TLS1_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TLS1_SANITIZE)
    # Every report ends the process: a finding must fail the run that meets it.
    target_compile_options(tls1_build_options INTERFACE
        -fsanitize=${TLS1_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer
        $<$<BOOL:$<TARGET_PROPERTY:TLS1_NO_VPTR_CHECK>>:-fno-sanitize=vptr>)
    target_link_options(tls1_build_options INTERFACE -fsanitize=${TLS1_SANITIZE})
endif()

if(TLS1_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TLS1_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
    endif()
    # Coverage feedback for the library code; the fuzz targets add the fuzzer's main themselves.
    target_compile_options(tls1_build_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A program that reaches the library only through dlopen cannot link the interface's type
# information, which UBSan's vptr check refers to; such a program goes without that one check.
function(tls1_loads_library_at_run_time target)
    set_target_properties(${target} PROPERTIES TLS1_NO_VPTR_CHECK ON)
endfunction()
