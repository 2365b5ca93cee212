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
  if(QXANIM_INSTALLED)
    list(APPEND expected include/qxanim/qxanim.h "${LIBDIR}/libqxanim.so" "${LIBDIR}/libqxanim.so.${VERSION_MAJOR}"
         "${LIBDIR}/libqxanim.so.${VERSION}" "${LIBDIR}/pkgconfig/qxanim.pc" share/doc/qxgifrdr/animation-api.md)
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
  set(libraries qxgifrdr)
  if(QXANIM_INSTALLED)
    list(APPEND libraries qxanim)
  endif()
  foreach(library IN LISTS libraries)
    execute_process(COMMAND "${READELF}" -d "${PREFIX}/${LIBDIR}/lib${library}.so.${VERSION}" OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "Library soname: \\[lib${library}\\.so\\.${VERSION_MAJOR}\\]")
      message(FATAL_ERROR "no SONAME lib${library}.so.${VERSION_MAJOR}:\n${dynamic}")
    endif()
  endforeach()
  # The animation library finds the plug-in beside it, and shows nothing
  # of the units it is built over.
  if(QXANIM_INSTALLED)
    if(NOT dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN\\]" OR NOT dynamic MATCHES "NEEDED[^\n]*libqxgifrdr\\.so\\.${VERSION_MAJOR}")
      message(FATAL_ERROR "libqxanim does not take libqxgifrdr.so.${VERSION_MAJOR} from beside it:\n${dynamic}")
    endif()
    execute_process(COMMAND "${NM}" -DC --defined-only "${PREFIX}/${LIBDIR}/libqxanim.so.${VERSION}" OUTPUT_VARIABLE symbols)
    string(REGEX MATCHALL "[^\n]+" symbols "${symbols}")
    list(FILTER symbols EXCLUDE REGEX " qxanim::Animation::")
    if(symbols)
      list(JOIN symbols "\n  " symbols)
      message(FATAL_ERROR "libqxanim exports more than qxanim::Animation:\n  ${symbols}")
    endif()
  endif()
endif()
