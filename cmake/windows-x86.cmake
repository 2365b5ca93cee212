# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686)
# and runs what it builds under Wine. The posix thread model gives the full
# C++ library (std::thread, std::mutex) to the tests; every program and the
# plug-in link the GCC, C++ and thread runtimes statically, so nothing but
# Windows' own DLLs is needed at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(QXGIF_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QXGIF_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QXGIF_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QXGIF_MINGW_TRIPLET}-windres)

# Appended, so a project can add roots of its own (an installed prefix).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QXGIF_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests (and GoogleTest's discovery) run through Wine, in a prefix of the
# build tree's own that the wrapper creates on first use. A build made by a
# test (tests/package/) passes QXGIF_WINE_PREFIX to share its parent's.
get_filename_component(QXGIF_WINE_RUNNER "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run_under_wine.sh" ABSOLUTE)
if(NOT QXGIF_WINE_PREFIX)
  set(QXGIF_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${QXGIF_WINE_RUNNER};${QXGIF_WINE_PREFIX}")
