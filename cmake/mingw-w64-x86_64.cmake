# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, which
# std::thread and std::mutex need). Libraries are looked up in the cross prefix only, so nothing of
# the build machine's own /usr leaks into a Windows binary.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RASTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RASTREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RASTREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RASTREL_MINGW_TRIPLE}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# RASTREL_WIN_PREFIX: the folders of the cross-built libraries (scripts/windows.sh sets it), searched
# before the compiler's own folder, which may hold other builds of the same libraries.
if(DEFINED ENV{RASTREL_WIN_PREFIX} AND NOT RASTREL_WIN_PREFIX)
  set(RASTREL_WIN_PREFIX "$ENV{RASTREL_WIN_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH ${RASTREL_WIN_PREFIX} /usr/${RASTREL_MINGW_TRIPLE})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RASTREL_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
