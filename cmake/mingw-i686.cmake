set(CMAKE_SYSTEM_PROCESSOR i686)
set(VISTELLE_TRIPLE i686-w64-mingw32)
set(VISTELLE_WINE /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
