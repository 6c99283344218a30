# Cross-compiling Welkmore for 64-bit Windows with Debian's MinGW-w64
# (apt-get install g++-mingw-w64-x86-64 mingw-w64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The POSIX thread model's compiler is used: GoogleTest needs std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WELK_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${WELK_MINGW_PREFIX}-gcc-posix ${WELK_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${WELK_MINGW_PREFIX}-g++-posix ${WELK_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${WELK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${WELK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine from the build machine.
find_program(CMAKE_CROSSCOMPILING_EMULATOR wine)
