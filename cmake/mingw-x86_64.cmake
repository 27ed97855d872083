# Test build for hosts that cannot run 32-bit code (see docs/platform.md).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VISTELLE_TRIPLE x86_64-w64-mingw32)
set(VISTELLE_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
