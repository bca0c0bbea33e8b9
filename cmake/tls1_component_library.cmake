# The project's small shared libraries (the error check, the logging component): one function
# declares each, so they are built, exported and installed alike.
include(GenerateExportHeader)

# tls1_component_library(<target> ALIAS <name> OUTPUT_NAME <file name> EXPORT_MACRO <macro>
#     HEADER_DIR <dir below include/> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# Makes tls1::<name> from the sources. Its public headers live in include/<HEADER_DIR>/ beside
# the sources; the export macro's header is generated into the same directory of the build tree
# as export.h. Callers include "<HEADER_DIR>/<header>.h" in the build tree and once installed.
function(tls1_component_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALIAS;OUTPUT_NAME;EXPORT_MACRO;HEADER_DIR"
        "SOURCES;PUBLIC;PRIVATE")
    add_library(${target} SHARED ${arg_SOURCES})
    add_library(tls1::${arg_ALIAS} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        PREFIX "${TLS1_DLL_PREFIX}"
        OUTPUT_NAME ${arg_OUTPUT_NAME}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    set(generated ${CMAKE_CURRENT_BINARY_DIR}/include)
    generate_export_header(${target}
        EXPORT_MACRO_NAME ${arg_EXPORT_MACRO}
        EXPORT_FILE_NAME ${generated}/${arg_HEADER_DIR}/export.h)
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
        $<BUILD_INTERFACE:${generated}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} tls1_build_options)

    file(GLOB headers CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/include/${arg_HEADER_DIR}/*.h)
    tls1_install_library(${target} EXPORT_NAME ${arg_ALIAS}
        HEADERS ${headers} ${generated}/${arg_HEADER_DIR}/export.h
        HEADER_DESTINATION ${arg_HEADER_DIR})
endfunction()
