# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so std::thread works).
# libgcc, libstdc++ and winpthread are linked statically: the .exe needs only Windows' own DLLs.
# The dependencies built by tools/windows-deps.sh are found in TARNWICK_WIN_DEPS (environment or
# cache), by default build/win-deps/prefix of this source tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNWICK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNWICK_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TARNWICK_MINGW_TRIPLET}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${TARNWICK_MINGW_TRIPLET}-ranlib CACHE FILEPATH "Archive indexer")

if(NOT TARNWICK_WIN_DEPS)
  if(DEFINED ENV{TARNWICK_WIN_DEPS})
    set(TARNWICK_WIN_DEPS "$ENV{TARNWICK_WIN_DEPS}")
  else()
    get_filename_component(TARNWICK_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/win-deps/prefix" ABSOLUTE)
  endif()
endif()
set(TARNWICK_WIN_DEPS "${TARNWICK_WIN_DEPS}" CACHE PATH "Prefix of the Windows dependencies")
# try_compile projects read this file again: hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNWICK_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_MINGW_TRIPLET} "${TARNWICK_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees only the dependencies' own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${TARNWICK_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
# zlib as a static library (the package also holds an import library of zlib1.dll).
set(ZLIB_LIBRARY /usr/${TARNWICK_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "zlib, static")
