# What lets another project find the installed libraries: a CMake package
# (find_package(qxgifrdr CONFIG) gives qxgifrdr::qxgifrdr and, where it is
# built, qxgifrdr::qxanim) and a pkg-config file for each. All are
# relocatable: the prefix is where they are found.
include(CMakePackageConfigHelpers)

set(QXGIF_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/qxgifrdr")
install(EXPORT qxgifrdr-targets NAMESPACE qxgifrdr:: FILE qxgifrdr-targets.cmake
        DESTINATION "${QXGIF_PACKAGE_DIR}")
configure_package_config_file(cmake/qxgifrdr-config.cmake.in
  "${PROJECT_BINARY_DIR}/qxgifrdr-config.cmake" INSTALL_DESTINATION "${QXGIF_PACKAGE_DIR}")
# A release of another major version changes the host records.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/qxgifrdr-config-version.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/qxgifrdr-config.cmake" "${PROJECT_BINARY_DIR}/qxgifrdr-config-version.cmake"
        DESTINATION "${QXGIF_PACKAGE_DIR}")

# pkg-config: the prefix as seen from the .pc file's own directory.
set(QXGIF_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH QXGIF_PKGCONFIG_TO_PREFIX "/${QXGIF_PKGCONFIG_DIR}" "/")
string(REGEX REPLACE "/$" "" QXGIF_PKGCONFIG_TO_PREFIX "${QXGIF_PKGCONFIG_TO_PREFIX}")
configure_file(cmake/qxgifrdr.pc.in "${PROJECT_BINARY_DIR}/qxgifrdr.pc.in" @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/qxgifrdr.pc" INPUT "${PROJECT_BINARY_DIR}/qxgifrdr.pc.in")
install(FILES "${PROJECT_BINARY_DIR}/qxgifrdr.pc" DESTINATION "${QXGIF_PKGCONFIG_DIR}")
# The animation library's, where it is built; it links the plug-in itself.
if(TARGET qxanim)
  configure_file(cmake/qxanim.pc.in "${PROJECT_BINARY_DIR}/qxanim.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/qxanim.pc" DESTINATION "${QXGIF_PKGCONFIG_DIR}")
  install(FILES docs/animation-api.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

install(FILES LICENSE README.md CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# qxgif's manual and its man page go with it.
if(TARGET qxgif)
  install(FILES docs/qxgif.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  install(FILES docs/qxgif.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()
