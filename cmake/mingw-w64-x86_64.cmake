# Cross-building for 64-bit Windows with MinGW-w64 (Debian's mingw-w64 packages).
# The posix-thread compilers are needed: the win32-thread ones lack std::thread and
# std::mutex. Programs link statically, so that they run without any DLL beside them,
# and run here under Wine (tests through CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages cross-built for this target (GoogleTest) are found by CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine64 directly: the wine launcher script warns on every start when the 32-bit half
# is not installed, and that would land on every program's standard error.
find_program(BW_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT BW_WINE64)
  find_program(BW_WINE64 NAMES wine64 wine)
endif()
if(BW_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BW_WINE64})
endif()
# Test lists are read from the programs when ctest runs (under Wine), not at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
