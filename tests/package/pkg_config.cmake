# The example host compiled by hand with the flags pkg-config gives for the
# installed prefix (and no other), then run on the samples.
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (Debian package pkgconf)")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${PREFIX}/${LIBDIR}/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
foreach(query IN ITEMS modversion cflags libs)
  execute_process(COMMAND "${PKG_CONFIG}" --${query} qxgifrdr RESULT_VARIABLE status
                  OUTPUT_VARIABLE ${query} ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --${query} qxgifrdr: ${errors}")
  endif()
endforeach()
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config gives version ${modversion}, the build is ${VERSION}")
endif()

set(build "${WORK_DIR}/pkg_config")
file(REMOVE_RECURSE "${build}")
file(MAKE_DIRECTORY "${build}")
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
separate_arguments(flags UNIX_COMMAND "${C_FLAGS} ${EXE_LINKER_FLAGS}")
if(WINDOWS)
  # -static (the toolchain's, for the C++ runtimes) would have the linker
  # look for a static QXGIFRDR; a C program needs no runtime DLL of its own.
  list(REMOVE_ITEM flags -static)
  set(program "${build}/gif_summary.exe")
  file(COPY "${PREFIX}/bin/QXGIFRDR.dll" DESTINATION "${build}")
else()
  set(program "${build}/gif_summary")
  list(APPEND libs "-Wl,-rpath,${PREFIX}/${LIBDIR}")
endif()
run_step("${C_COMPILER}" ${flags} -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags}
         "${SOURCE_DIR}/examples/gif_summary.c" -o "${program}" ${libs})

set(PROGRAM "${program}")
set(SAMPLES "${SOURCE_DIR}/samples")
set(EXPECTED "${SOURCE_DIR}/examples/expected_summary.txt")
include("${SOURCE_DIR}/examples/check_summary.cmake")

# The animation library's example, compiled the same way with the flags
# pkg-config gives for qxanim, then run on the samples.
if(QXANIM_INSTALLED AND NOT WINDOWS)
  foreach(query IN ITEMS cflags libs)
    execute_process(COMMAND "${PKG_CONFIG}" --${query} qxanim RESULT_VARIABLE status
                    OUTPUT_VARIABLE qxanim_${query} ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config --${query} qxanim: ${errors}")
    endif()
    separate_arguments(qxanim_${query} UNIX_COMMAND "${qxanim_${query}}")
  endforeach()
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS}")
  set(program "${build}/frame_digest")
  run_step("${CXX_COMPILER}" ${cxx_flags} -std=c++17 -Wall -Wextra -Wpedantic -Werror ${qxanim_cflags}
           "${SOURCE_DIR}/examples/frame_digest.cpp" -o "${program}" ${qxanim_libs} "-Wl,-rpath,${PREFIX}/${LIBDIR}")
  set(PROGRAM "${program}")
  set(EXPECTED "${SOURCE_DIR}/examples/expected_digests.txt")
  include("${SOURCE_DIR}/examples/check_digests.cmake")
endif()
