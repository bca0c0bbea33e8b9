# Cross-compiles the Windows form (64-bit DLLs) with Debian's mingw-w64, POSIX thread model
# (std::thread and std::async need it). Dependencies come from TLS1_WIN_PREFIXES, a list of
# install prefixes built for this target (.ci/windows builds and passes them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TLS1_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TLS1_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TLS1_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TLS1_MINGW_TRIPLET}-windres)

# Look for libraries and headers only in the target's trees, for programs only on the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${TLS1_MINGW_TRIPLET} ${TLS1_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
