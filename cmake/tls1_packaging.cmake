# Debian packages with CPack (`cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr; .ci/package does it):
#   tls1      the four libraries, tls1-cert, its man page and systemd units (the "runtime"
#             component)
#   tls1-dev  headers, the CMake package and the pkg-config files ("development")
# Their dependencies are Debian's package names: dpkg-shlibdeps finds the runtime's, the -dev
# package names the development packages its headers and CMake package need.
set(CPACK_PACKAGE_NAME tls1)
set(CPACK_PACKAGE_VENDOR "The tls1 developers")
set(CPACK_PACKAGE_CONTACT "tls1 developers <tls1@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TLS certificate for this host: generate, load, sign, verify")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL runtime development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tls1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The project's own libraries, which dpkg-shlibdeps cannot find in an installed package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/errors ${PROJECT_BINARY_DIR}/logging
    ${PROJECT_BINARY_DIR}/tls1/certificates ${PROJECT_BINARY_DIR}/c)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME tls1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# Shared libraries in the linker's directory: the ldconfig trigger. (The libraries' names carry
# their version and their SONAMEs none, so there is no shlibs file to make.) The settings of the
# systemd units in /etc/default are the administrator's: a conffile. The maintainer scripts are
# the package's own, in place of CPack's, which call ldconfig beside the trigger and know
# nothing of the units.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
    ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postinst
    ${PROJECT_SOURCE_DIR}/packaging/prerm ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above it as the synopsis.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "The tls1 libraries give an application a TLS certificate for the machine it
runs on: an RSA-4096 key pair and a self-signed certificate naming this host,
made in the background. They load certificates, tell whether one is valid and
for how long, give its PEM text and SHA-1 fingerprint, and sign and verify
messages; a C interface serves C and other languages. The tls1-cert tool does
the same from the shell.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME tls1-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# The public header uses Boost.Filesystem's path, the logging header log4cplus; the CMake package
# looks both up.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libboost-filesystem1.74-dev, liblog4cplus-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Development files: headers, the CMake package (find_package(tls1 CONFIG))
and the pkg-config files (tls1, tls1-errors, tls1-c) for building programs
against the tls1 libraries.")

# Each package's copyright and Debian changelog, as Debian keeps them.
set(TLS1_DEBIAN_VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
    ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
        > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(tls1_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(component runtime development)
    string(TOUPPER ${component} upper)
    set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()

include(CPack)
