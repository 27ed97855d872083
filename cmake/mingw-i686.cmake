# The product's build: 32-bit Windows. Floating point in SSE2, as Windows
# compilers do for 32-bit code, so that the product computes what the 64-bit
# build computes (x87's wider intermediates change truncated results); the
# product needs a processor with SSE2. 32-bit Windows callers keep only 4-byte
# stack alignment: functions that spill SSE values realign their stack.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VISTELLE_TRIPLE i686-w64-mingw32)
set(VISTELLE_WINE /usr/lib/wine/wine)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
