# The project's one set of warnings, given to every target it builds (the
# library, host, tests, tools, bench, fuzz and examples) by
# qxgif_apply_warnings at the end of the top-level CMakeLists.txt, so a new
# target cannot miss it. Warnings become errors with
# CMAKE_COMPILE_WARNING_AS_ERROR, which every CI preset sets.
add_library(qxgif_warnings INTERFACE)
target_compile_options(qxgif_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wcast-qual -Wformat=2 -Wundef
  -Wmissing-declarations -Wdouble-promotion
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)

# Links qxgif_warnings to every target built from DIRECTORY and the project
# directories below it; directories from outside the project (GoogleTest's
# sources) keep their own flags.
function(qxgif_apply_warnings DIRECTORY)
  get_property(QXGIF_TARGETS DIRECTORY "${DIRECTORY}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(QXGIF_TARGET IN LISTS QXGIF_TARGETS)
    get_target_property(QXGIF_TYPE ${QXGIF_TARGET} TYPE)
    if(QXGIF_TYPE MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${QXGIF_TARGET} PRIVATE qxgif_warnings)
    endif()
  endforeach()
  get_property(QXGIF_SUBDIRECTORIES DIRECTORY "${DIRECTORY}" PROPERTY SUBDIRECTORIES)
  foreach(QXGIF_SUBDIRECTORY IN LISTS QXGIF_SUBDIRECTORIES)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${QXGIF_SUBDIRECTORY}" QXGIF_INSIDE)
    if(QXGIF_INSIDE)
      qxgif_apply_warnings("${QXGIF_SUBDIRECTORY}")
    endif()
  endforeach()
endfunction()
