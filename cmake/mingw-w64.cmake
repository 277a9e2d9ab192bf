# Cross-builds Kestrune for 64-bit Windows with Debian's MinGW-w64 compilers (posix threads).
# KESTRUNE_WINDOWS_PREFIX names the folder holding the cross-built dependencies.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT KESTRUNE_WINDOWS_PREFIX AND DEFINED ENV{KESTRUNE_WINDOWS_PREFIX})
  set(KESTRUNE_WINDOWS_PREFIX $ENV{KESTRUNE_WINDOWS_PREFIX})
endif()
set(KESTRUNE_WINDOWS_PREFIX "${KESTRUNE_WINDOWS_PREFIX}" CACHE PATH "Cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${KESTRUNE_WINDOWS_PREFIX}/qt6 ${KESTRUNE_WINDOWS_PREFIX} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross-built Qt (in qt6/ of the prefix) runs its build tools (moc, rcc, uic) from the host.
set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the build tools")
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE host_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${host_multiarch}/cmake CACHE PATH "Host Qt's CMake files")

# pkg-config sees only the cross-built .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} ${KESTRUNE_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The dependencies are static libraries: find those, not import libraries of DLLs.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)

# Tests run under Wine.
find_program(KESTRUNE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KESTRUNE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUNE_WINE})
endif()
