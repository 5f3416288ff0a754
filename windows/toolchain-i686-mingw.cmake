# Cross-building for 32-bit Windows with Debian's i686 mingw-w64 compiler, posix thread model
# (its C++ runtime has std::thread and std::mutex; the win32 model of this release has not).
#
# ZQ_WINDOWS_DEPS_PREFIX: where the cross-built zlib, libpng and libjpeg-turbo are installed;
# find_package and pkg-config look there and in the toolchain's own folder, never in the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZQ_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZQ_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZQ_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZQ_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# try_compile projects re-read this file; they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZQ_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ZQ_MINGW_TRIPLET})
if(ZQ_WINDOWS_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZQ_WINDOWS_DEPS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZQ_WINDOWS_DEPS_PREFIX}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_LIBDIR} /nonexistent)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives exist in the prefix; prefer them over import libraries anywhere.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# Every binary carries its C and C++ runtime and thread library, so it needs only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
