# Install rules shared by the project's libraries and the tool, and the package that callers
# find with find_package(tls1 CONFIG) or pkg-config. Files go to one of two components, which
# the Debian packages follow: "runtime" (libraries, tool, man page) and "development" (headers,
# CMake package, pkg-config files).
include(CMakePackageConfigHelpers)

set(TLS1_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tls1")

# A library directory the dynamic linker searches anyway (/usr/lib/<triplet> for a /usr
# prefix) needs no search path in the installed files, and Debian's packages carry none. The
# platform's list names /usr/lib and /lib alone, not their multiarch directories.
set(tls1_system_lib_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_LIBRARY_ARCHITECTURE)
    list(APPEND tls1_system_lib_dirs /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
        /lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
list(FIND tls1_system_lib_dirs "${CMAKE_INSTALL_FULL_LIBDIR}" tls1_system_lib)
if(tls1_system_lib GREATER_EQUAL 0)
    set(TLS1_INSTALL_IN_SYSTEM_LIBDIR ON)
else()
    set(TLS1_INSTALL_IN_SYSTEM_LIBDIR OFF)
endif()

# Installs a shared library into the export set "tls1Targets" (or EXPORT_SET) as
# tls1::<export name>, with its headers under include/<header destination>. Each library finds
# the others beside itself.
function(tls1_install_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME;HEADER_DESTINATION;EXPORT_SET" "HEADERS")
    if(NOT arg_EXPORT_SET)
        set(arg_EXPORT_SET tls1Targets)
    endif()
    if(arg_EXPORT_NAME)
        set_target_properties(${target} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
    endif()
    if(NOT WIN32 AND NOT TLS1_INSTALL_IN_SYSTEM_LIBDIR)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    install(TARGETS ${target} EXPORT ${arg_EXPORT_SET}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    if(arg_HEADERS)
        install(FILES ${arg_HEADERS}
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${arg_HEADER_DESTINATION}
            COMPONENT development)
    endif()
endfunction()

# Installs an executable into bin; it finds the project's libraries in the installed lib folder.
function(tls1_install_program target)
    if(NOT WIN32 AND NOT TLS1_INSTALL_IN_SYSTEM_LIBDIR)
        if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
            set(rpath "${CMAKE_INSTALL_LIBDIR}")
        else()
            file(RELATIVE_PATH to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
                "/prefix/${CMAKE_INSTALL_LIBDIR}")
            set(rpath "$ORIGIN/${to_lib}")
        endif()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endfunction()

# Installs the systemd unit configured from TEMPLATE into lib/systemd/system, its
# @TLS1_CERT_PROGRAM@ the tool in the bin folder of the prefix it is installed to (so that
# `cmake --install --prefix` is honoured), by way of a copy in SCRATCH_DIR.
function(tls1_install_service_unit template scratch_dir)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        set(bindir "${CMAKE_INSTALL_BINDIR}")
    else()
        set(bindir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
    endif()
    get_filename_component(unit "${template}" NAME_WLE)
    install(CODE "
        set(TLS1_CERT_PROGRAM \"${bindir}/tls1-cert\")
        configure_file(\"${template}\" \"${scratch_dir}/${unit}\" @ONLY)
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
            FILES \"${scratch_dir}/${unit}\")
        " COMPONENT runtime)
endfunction()

# Writes and installs the pkg-config file <name>.pc from cmake/<name>.pc.in for the library
# target `library`. The file names its prefix relative to itself, so an installation can be
# moved and `cmake --install --prefix` works without configuring again.
function(tls1_install_pkg_config name library)
    set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
        set(TLS1_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    else()
        file(RELATIVE_PATH to_prefix "/prefix/${pc_dir}" "/prefix")
        string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
        set(TLS1_PC_PREFIX "\${pcfiledir}/${to_prefix}")
    endif()
    foreach(dir LIBDIR INCLUDEDIR)
        if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
            set(TLS1_PC_${dir} "${CMAKE_INSTALL_${dir}}")
        else()
            set(TLS1_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
        endif()
    endforeach()
    get_target_property(TLS1_PC_LIBRARY ${library} OUTPUT_NAME)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${pc_dir} COMPONENT development)
endfunction()

# The CMake package and the pkg-config files. Called once, after every library is declared.
function(tls1_install_package)
    install(EXPORT tls1Targets NAMESPACE tls1:: DESTINATION ${TLS1_PACKAGE_DIR}
        COMPONENT development)
    # The same targets for the build tree, so that a caller can find_package(tls1) with
    # CMAKE_PREFIX_PATH set to it, before anything is installed.
    export(EXPORT tls1Targets NAMESPACE tls1:: FILE ${PROJECT_BINARY_DIR}/tls1Targets.cmake)
    # The C interface in a set of its own: a project of C alone loads it without the C++
    # targets, whose Boost cannot be found without a C++ compiler.
    install(EXPORT tls1CTargets NAMESPACE tls1:: DESTINATION ${TLS1_PACKAGE_DIR}
        COMPONENT development)
    export(EXPORT tls1CTargets NAMESPACE tls1:: FILE ${PROJECT_BINARY_DIR}/tls1CTargets.cmake)
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tls1Config.cmake.in
        ${PROJECT_BINARY_DIR}/tls1Config.cmake
        INSTALL_DESTINATION ${TLS1_PACKAGE_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/tls1ConfigVersion.cmake
        COMPATIBILITY SameMinorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/tls1Config.cmake
        ${PROJECT_BINARY_DIR}/tls1ConfigVersion.cmake
        DESTINATION ${TLS1_PACKAGE_DIR} COMPONENT development)

    tls1_install_pkg_config(tls1 certificates)
    tls1_install_pkg_config(tls1-errors tls_errors)
    tls1_install_pkg_config(tls1-c certificates_c)
endfunction()
