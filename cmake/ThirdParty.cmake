# Imported targets for the third-party libraries that scripts/thirdparty.sh
# builds from Debian's source packages into ${VISTELLE_CACHE}/thirdparty
# (scripts/build.sh runs it before CMake). Each is thirdparty::<package>;
# VISTELLE_<PACKAGE>_LICENSE names the source package's copyright file, which
# goes beside every deliverable that links the library. A second argument
# names the library file when it differs from the package (lib<name>.a).
set(VISTELLE_THIRDPARTY ${VISTELLE_CACHE}/thirdparty)

# Something the build takes from this machine is missing, so part of the
# suite is left out: a warning on a developer's machine; in CI (CI set in the
# environment, other than 0 or false) the configure step fails instead, so
# that a green CI run has built and run every test.
function(vistelle_missing text)
  string(TOLOWER "$ENV{CI}" ci)
  if(NOT ci STREQUAL "" AND NOT ci STREQUAL "0" AND NOT ci STREQUAL "false")
    message(FATAL_ERROR "missing in CI, where every test must run: ${text}")
  endif()
  message(WARNING "${text}")
endfunction()

function(vistelle_thirdparty_library package)
  set(library ${package})
  if(ARGC GREATER 1)
    set(library ${ARGV1})
  endif()
  set(prefix ${VISTELLE_THIRDPARTY}/${CMAKE_SYSTEM_PROCESSOR}/${package})
  if(NOT EXISTS ${prefix}/.stamp)
    vistelle_missing("${package} is not built for ${CMAKE_SYSTEM_PROCESSOR} in ${VISTELLE_THIRDPARTY}: run scripts/thirdparty.sh")
    return()
  endif()
  add_library(thirdparty::${package} STATIC IMPORTED GLOBAL)
  set_target_properties(thirdparty::${package} PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/lib${library}.a
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
  string(TOUPPER ${package} upper)
  set(VISTELLE_${upper}_LICENSE ${prefix}/share/licenses/${package}.txt PARENT_SCOPE)
endfunction()

vistelle_thirdparty_library(openh264)
# The upstream console encoder and decoder, built for this machine: the
# reference of the codec benchmark and the native reader of the codec's test.
set(VISTELLE_NATIVE_OPENH264_BIN ${VISTELLE_THIRDPARTY}/native/openh264/bin)

# Colour conversions of the 'X264' codec.
vistelle_thirdparty_library(libyuv yuv)

# Speech coding of Sonexa: speex and speexdsp (BSD), bcg729 (GPL-3, linked
# only into Sonexa.dll). The native builds serve the codec test's reference
# decoders and the codec benchmark.
vistelle_thirdparty_library(speex)
vistelle_thirdparty_library(speexdsp)
vistelle_thirdparty_library(bcg729)
if(TARGET thirdparty::bcg729)
  set_target_properties(thirdparty::bcg729 PROPERTIES INTERFACE_COMPILE_DEFINITIONS BCG729_STATIC)
endif()
set(VISTELLE_NATIVE_THIRDPARTY ${VISTELLE_THIRDPARTY}/native)

# zlib's contrib zip reader and writer over MinGW's zlib (libz-mingw-w64-dev).
vistelle_thirdparty_library(minizip)
if(TARGET thirdparty::minizip)
  set_property(TARGET thirdparty::minizip APPEND PROPERTY INTERFACE_LINK_LIBRARIES z)
endif()
