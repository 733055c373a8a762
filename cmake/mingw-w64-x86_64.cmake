# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, g++ 12).
# Executables link everything statically, so none needs a DLL beside it.
# VANDEL_WINDOWS_DEPS: prefix holding the target's C libraries (scripts/build-windows-deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR /usr/bin/${_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${_triplet}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANDEL_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
if(VANDEL_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VANDEL_WINDOWS_DEPS})
  # Only the target's .pc files: the host's would pull Linux headers in.
  set(ENV{PKG_CONFIG_LIBDIR} "${VANDEL_WINDOWS_DEPS}/lib/pkgconfig:/usr/${_triplet}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs; wide-character Win32 entry points only.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine with one prefix per build folder, made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
