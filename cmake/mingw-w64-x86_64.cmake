# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, for
# std::thread and std::mutex).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVORN_WINDOWS_DEPS=DIR ...
#
# VORN_WINDOWS_DEPS is the folder that tools/windows/build-deps.sh fills with static Windows
# builds of SDL2, libpng, zlib, giflib, libwebp and GoogleTest (include/, lib/, lib/cmake/,
# lib/pkgconfig/). Libraries, headers and CMake packages are looked for there and in the
# compiler's own folder only, never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vorn_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vorn_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vorn_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vorn_mingw}-windres)
# Found by the compiler's prefix too, but the "-posix" suffix hides it from CMake's guess.
set(CMAKE_AR ${vorn_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${vorn_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

set(VORN_WINDOWS_DEPS "" CACHE PATH "Static Windows libraries made by tools/windows/build-deps.sh")
# The compiler checks run in a project of their own: hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${vorn_mingw})
if(VORN_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VORN_WINDOWS_DEPS}")
  # pkg-config reads only the libraries' own .pc files, which name their folder in full.
  set(ENV{PKG_CONFIG_LIBDIR} "${VORN_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked whole: without the compiler's DLLs (libgcc, libstdc++,
# libwinpthread) beside it, a program would not start on Windows, and under Wine it fails
# without a word. What remains are Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
