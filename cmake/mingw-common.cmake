# Shared part of the MinGW-w64 toolchain files. VISTELLE_TRIPLE and
# VISTELLE_WINE are set by the including file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${VISTELLE_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VISTELLE_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VISTELLE_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VISTELLE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest runs every test executable under Wine, on the desktop it was given.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test.sh ${VISTELLE_WINE})
find_program(CCACHE_PROGRAM ccache)
