# Builds for 64-bit Windows with Debian's MinGW-w64 cross compilers and runs the
# built programs (the tests, test discovery) under Wine:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Debian's packages: g++-mingw-w64-x86-64-posix, and wine64 for running.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MESHBRIDGE_MINGW_TARGET x86_64-w64-mingw32)

# The posix-threads variant: its C++ library implements std::thread, std::async
# and std::mutex on winpthreads; the win32-threads variant of GCC 12 has none of them.
set(CMAKE_C_COMPILER ${MESHBRIDGE_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MESHBRIDGE_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${MESHBRIDGE_MINGW_TARGET}-windres)

# Headers, libraries and CMake packages come from the MinGW-w64 tree only, never
# from the build machine's own /usr; programs (the compilers, Wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MESHBRIDGE_MINGW_TARGET})
# Prefixes given in CMAKE_PREFIX_PATH (Qt and meshoptimizer for Windows, from
# tools/build-qt-windows) are roots too: otherwise the modes below hide them.
if(CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that an .exe runs on its own,
# without the compiler's DLLs beside it: it needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine runs the built programs: add_test and gtest_discover_tests put this
# command before each one. Debian's wine64 package has the 64-bit loader in
# /usr/lib/wine, off the PATH; its wine package adds a "wine" script to the PATH
# that starts the same loader.
find_program(MESHBRIDGE_WINE NAMES wine64 wine PATHS /usr/lib/wine
             DOC "Wine's loader, which runs the built Windows programs")
if(MESHBRIDGE_WINE)
  # One Wine prefix (Wine's own C: drive and registry) per build folder, made
  # by the first program run, unless the caller names one. Wine's own messages
  # (missing 32-bit support, unimplemented calls) would go to the tests' standard
  # error; the .NET and web-browser add-ons it would offer to fetch are never needed.
  if(DEFINED ENV{WINEPREFIX})
    set(MESHBRIDGE_WINEPREFIX_DEFAULT "$ENV{WINEPREFIX}")
  else()
    set(MESHBRIDGE_WINEPREFIX_DEFAULT "${CMAKE_BINARY_DIR}/wineprefix")
  endif()
  set(MESHBRIDGE_WINEPREFIX "${MESHBRIDGE_WINEPREFIX_DEFAULT}" CACHE PATH "The Wine prefix the built programs run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;WINEPREFIX=${MESHBRIDGE_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;${MESHBRIDGE_WINE}")
endif()
