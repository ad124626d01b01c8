# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the -posix
# thread model, which has std::mutex and std::thread).  Everything links
# statically: the programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PLOVIK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PLOVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLOVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PLOVIK_MINGW_TRIPLE}-windres)

# Libraries and headers for Windows only; programs run at build time
# (scdoc, gzip) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PLOVIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The folder of the libraries built for Windows (scripts/windows.sh) is
# searched as a second root.
if(PLOVIK_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${PLOVIK_WIN_DEPS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLOVIK_WIN_DEPS)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Unicode API by default; Windows 7 and later.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601")

# Programs built here run under Wine (tests, test discovery).
find_program(PLOVIK_WINE wine)
if(PLOVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVIK_WINE})
endif()
