# Install rules shared by the project's libraries and the tool, and the package that callers
# find with find_package(tls1 CONFIG) or pkg-config.
include(CMakePackageConfigHelpers)

set(TLS1_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tls1")

# Installs a shared library into the export set "tls1Targets" as tls1::<export name>, with its
# headers under include/<header destination>. Each library finds the others beside itself.
function(tls1_install_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORT_NAME;HEADER_DESTINATION" "HEADERS")
    if(arg_EXPORT_NAME)
        set_target_properties(${target} PROPERTIES EXPORT_NAME ${arg_EXPORT_NAME})
    endif()
    if(NOT WIN32)
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
    install(TARGETS ${target} EXPORT tls1Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    if(arg_HEADERS)
        install(FILES ${arg_HEADERS}
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${arg_HEADER_DESTINATION})
    endif()
endfunction()

# Installs an executable into bin; it finds the project's libraries in the installed lib folder.
function(tls1_install_program target)
    if(NOT WIN32)
        if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
            set(rpath "${CMAKE_INSTALL_LIBDIR}")
        else()
            file(RELATIVE_PATH to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
                "/prefix/${CMAKE_INSTALL_LIBDIR}")
            set(rpath "$ORIGIN/${to_lib}")
        endif()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The CMake package and the pkg-config file. Called once, after every library is declared.
function(tls1_install_package)
    install(EXPORT tls1Targets NAMESPACE tls1:: DESTINATION ${TLS1_PACKAGE_DIR})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tls1Config.cmake.in
        ${PROJECT_BINARY_DIR}/tls1Config.cmake
        INSTALL_DESTINATION ${TLS1_PACKAGE_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/tls1ConfigVersion.cmake
        COMPATIBILITY SameMinorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/tls1Config.cmake
        ${PROJECT_BINARY_DIR}/tls1ConfigVersion.cmake
        DESTINATION ${TLS1_PACKAGE_DIR})

    # The .pc file names its prefix relative to itself, so an installation can be moved and
    # `cmake --install --prefix` works without configuring again.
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
    get_target_property(TLS1_PC_LIBRARY certificates OUTPUT_NAME)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/tls1.pc.in ${PROJECT_BINARY_DIR}/tls1.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/tls1.pc DESTINATION ${pc_dir})
endfunction()
