# Code signing at build time with osslsigncode.
#
# The launcher runs a downloaded program only when its signature verifies and
# its signing certificate is one of VISTELLE_SIGNER_SHA256 (SHA-256
# thumbprints in hexadecimal), fixed into the launcher at build time and never
# read from a file. There are two kinds of build (README, "Signing"):
# - a release build names the product's signer: VISTELLE_RELEASE_SIGNER_SHA256
#   (its thumbprint, or several separated by ';' while a certificate is
#   replaced) and the key and certificate that sign the build's programs,
#   VISTELLE_RELEASE_SIGNING_KEY and VISTELLE_RELEASE_SIGNING_CERT;
# - any other build is a test build: it makes a certificate of its own in the
#   build folder, signs with it and pins only that one.
# A second certificate, never pinned, signs the "wrong signer" test programs.
set(VISTELLE_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)

set(VISTELLE_RELEASE_SIGNER_SHA256 "" CACHE STRING
  "Release build: SHA-256 thumbprints of the certificates whose programs the launcher runs")
set(VISTELLE_RELEASE_SIGNING_KEY "" CACHE FILEPATH "Release build: private key that signs the build's programs")
set(VISTELLE_RELEASE_SIGNING_CERT "" CACHE FILEPATH "Release build: certificate that signs the build's programs")

function(vistelle_thumbprint cert out)
  execute_process(COMMAND openssl x509 -in ${cert} -noout -fingerprint -sha256
    OUTPUT_VARIABLE fingerprint OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "openssl cannot read the certificate ${cert}")
  endif()
  string(REGEX REPLACE "^.*=" "" fingerprint "${fingerprint}")
  string(REPLACE ":" "" fingerprint "${fingerprint}")
  string(TOUPPER "${fingerprint}" fingerprint)
  set(${out} ${fingerprint} PARENT_SCOPE)
endfunction()

function(vistelle_make_certificate name subject)
  set(key ${VISTELLE_SIGNING_DIR}/${name}.key)
  set(cert ${VISTELLE_SIGNING_DIR}/${name}.pem)
  if(NOT EXISTS ${cert})
    file(MAKE_DIRECTORY ${VISTELLE_SIGNING_DIR})
    execute_process(
      COMMAND openssl req -x509 -newkey rsa:2048 -nodes -keyout ${key} -out ${cert} -days 3650
              -subj "/CN=${subject}" -addext "extendedKeyUsage=codeSigning"
      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "openssl could not make the ${name} certificate")
    endif()
  endif()
endfunction()

vistelle_make_certificate(other_signer "Vistelle Other Signer")

# Earlier builds kept the pin and the signing files in cache entries of
# these names, set to the test certificate: they no longer choose anything.
foreach(old VISTELLE_SIGNER_SHA256 VISTELLE_SIGNING_KEY VISTELLE_SIGNING_CERT)
  if(DEFINED CACHE{${old}})
    if(NOT "$CACHE{${old}}" MATCHES "^([0-9A-Fa-f]+|.*/signing/test_signer\\.(key|pem))$")
      message(FATAL_ERROR "${old} is now VISTELLE_RELEASE_${old}: a release build sets "
        "VISTELLE_RELEASE_SIGNER_SHA256, VISTELLE_RELEASE_SIGNING_KEY and VISTELLE_RELEASE_SIGNING_CERT")
    endif()
    unset(${old} CACHE)
  endif()
endforeach()

if(VISTELLE_RELEASE_SIGNER_SHA256 OR VISTELLE_RELEASE_SIGNING_KEY OR VISTELLE_RELEASE_SIGNING_CERT)
  if(NOT VISTELLE_RELEASE_SIGNER_SHA256 OR NOT EXISTS "${VISTELLE_RELEASE_SIGNING_KEY}"
     OR NOT EXISTS "${VISTELLE_RELEASE_SIGNING_CERT}")
    message(FATAL_ERROR "A release build needs all three: VISTELLE_RELEASE_SIGNER_SHA256, "
      "VISTELLE_RELEASE_SIGNING_KEY and VISTELLE_RELEASE_SIGNING_CERT (existing files)")
  endif()
  set(VISTELLE_SIGNER_SHA256 "")
  foreach(thumbprint ${VISTELLE_RELEASE_SIGNER_SHA256})
    if(NOT thumbprint MATCHES "^[0-9A-Fa-f]+$")
      message(FATAL_ERROR "VISTELLE_RELEASE_SIGNER_SHA256: \"${thumbprint}\" is not a hexadecimal thumbprint")
    endif()
    string(LENGTH "${thumbprint}" digits)
    if(NOT digits EQUAL 64)
      message(FATAL_ERROR "VISTELLE_RELEASE_SIGNER_SHA256: \"${thumbprint}\" has ${digits} digits, not 64")
    endif()
    string(TOUPPER "${thumbprint}" thumbprint)
    list(APPEND VISTELLE_SIGNER_SHA256 ${thumbprint})
  endforeach()
  vistelle_thumbprint(${VISTELLE_RELEASE_SIGNING_CERT} signing)
  if(NOT signing IN_LIST VISTELLE_SIGNER_SHA256)
    message(FATAL_ERROR "VISTELLE_RELEASE_SIGNING_CERT (${signing}) is not one of VISTELLE_RELEASE_SIGNER_SHA256: "
      "the launcher would refuse the programs it is built with")
  endif()
  set(VISTELLE_SIGNING_KEY ${VISTELLE_RELEASE_SIGNING_KEY})
  set(VISTELLE_SIGNING_CERT ${VISTELLE_RELEASE_SIGNING_CERT})
  message(STATUS "Signing: release build, the launcher pins ${VISTELLE_SIGNER_SHA256}")
else()
  vistelle_make_certificate(test_signer "Vistelle Test Signing")
  set(VISTELLE_SIGNING_KEY ${VISTELLE_SIGNING_DIR}/test_signer.key)
  set(VISTELLE_SIGNING_CERT ${VISTELLE_SIGNING_DIR}/test_signer.pem)
  vistelle_thumbprint(${VISTELLE_SIGNING_CERT} VISTELLE_SIGNER_SHA256)
  message(STATUS "Signing: test build, the launcher pins only this build's test certificate")
endif()

# osslsigncode, saying nothing when it signed: it prints a bare "Succeeded"
# after every signature (what went wrong it says on its error output).
set(VISTELLE_OSSLSIGNCODE sh -c "exec osslsigncode \"$@\" >/dev/null" osslsigncode)

# Signs the target's file in place after every link; CERT other signs with the
# second test certificate instead. The signature names the program by its file
# name (the signed program name), which the launcher compares with the name a
# program is installed or started under.
function(vistelle_sign target)
  cmake_parse_arguments(ARG "" "CERT" "" ${ARGN})
  set(key ${VISTELLE_SIGNING_KEY})
  set(cert ${VISTELLE_SIGNING_CERT})
  if(ARG_CERT STREQUAL "other")
    set(key ${VISTELLE_SIGNING_DIR}/other_signer.key)
    set(cert ${VISTELLE_SIGNING_DIR}/other_signer.pem)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VISTELLE_OSSLSIGNCODE} sign -certs ${cert} -key ${key} -h sha256 -n $<TARGET_FILE_NAME:${target}>
            -in $<TARGET_FILE:${target}>
            -out $<TARGET_FILE:${target}>.signed
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.signed $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
