# cmake --install into a fresh prefix: exactly the files an integrator
# expects, the shared library's SONAME, and on Windows the DLL's exports.
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

file(REMOVE_RECURSE "${PREFIX}")
run_step(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}" --config "${CONFIG}")

string(TOLOWER "${CONFIG}" config)
set(package "${LIBDIR}/cmake/qxgifrdr")
set(expected include/qxgifrdr.h "${LIBDIR}/pkgconfig/qxgifrdr.pc"
    share/doc/qxgifrdr/LICENSE share/doc/qxgifrdr/README.md share/doc/qxgifrdr/CHANGELOG.md
    "${package}/qxgifrdr-config.cmake" "${package}/qxgifrdr-config-version.cmake"
    "${package}/qxgifrdr-targets.cmake" "${package}/qxgifrdr-targets-${config}.cmake")
if(WINDOWS)
  list(APPEND expected bin/QXGIFRDR.dll "${LIBDIR}/libQXGIFRDR.dll.a" "${LIBDIR}/QXGIFRDR.def")
else()
  list(APPEND expected "${LIBDIR}/libqxgifrdr.so" "${LIBDIR}/libqxgifrdr.so.${VERSION_MAJOR}"
       "${LIBDIR}/libqxgifrdr.so.${VERSION}")
  if(TOOL_INSTALLED)
    list(APPEND expected bin/qxgif share/doc/qxgifrdr/qxgif.md share/man/man1/qxgif.1)
  endif()
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

if(WINDOWS)
  run_step(${CMAKE_COMMAND} "-DOBJDUMP=${OBJDUMP}" "-DDLL=${PREFIX}/bin/QXGIFRDR.dll"
           -P "${SOURCE_DIR}/tests/windows/check_dll.cmake")
else()
  execute_process(COMMAND "${READELF}" -d "${PREFIX}/${LIBDIR}/libqxgifrdr.so.${VERSION}" OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "Library soname: \\[libqxgifrdr\\.so\\.${VERSION_MAJOR}\\]")
    message(FATAL_ERROR "no SONAME libqxgifrdr.so.${VERSION_MAJOR}:\n${dynamic}")
  endif()
endif()
