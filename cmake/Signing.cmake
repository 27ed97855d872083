# Code signing at build time with osslsigncode.
#
# The launcher runs a downloaded program only when its signature verifies and
# its signing certificate is one of VISTELLE_SIGNER_SHA256 (SHA-256 thumbprints
# in hexadecimal, fixed into the launcher at build time). A build without a
# product certificate makes a test certificate in the build folder and pins
# that one; a second certificate signs the "wrong signer" test programs.
set(VISTELLE_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)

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
  execute_process(COMMAND openssl x509 -in ${cert} -noout -fingerprint -sha256
    OUTPUT_VARIABLE fingerprint OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^.*=" "" fingerprint "${fingerprint}")
  string(REPLACE ":" "" fingerprint "${fingerprint}")
  set(VISTELLE_${name}_THUMBPRINT ${fingerprint} PARENT_SCOPE)
endfunction()

vistelle_make_certificate(test_signer "Vistelle Test Signing")
vistelle_make_certificate(other_signer "Vistelle Other Signer")

set(VISTELLE_SIGNER_SHA256 ${VISTELLE_test_signer_THUMBPRINT} CACHE STRING
  "SHA-256 thumbprints of the certificates whose programs the launcher runs")
set(VISTELLE_SIGNING_KEY ${VISTELLE_SIGNING_DIR}/test_signer.key CACHE FILEPATH "Private key that signs the build's programs")
set(VISTELLE_SIGNING_CERT ${VISTELLE_SIGNING_DIR}/test_signer.pem CACHE FILEPATH "Certificate that signs the build's programs")

# Signs the target's file in place after every link; CERT other signs with the
# second test certificate instead.
function(vistelle_sign target)
  cmake_parse_arguments(ARG "" "CERT" "" ${ARGN})
  set(key ${VISTELLE_SIGNING_KEY})
  set(cert ${VISTELLE_SIGNING_CERT})
  if(ARG_CERT STREQUAL "other")
    set(key ${VISTELLE_SIGNING_DIR}/other_signer.key)
    set(cert ${VISTELLE_SIGNING_DIR}/other_signer.pem)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND osslsigncode sign -certs ${cert} -key ${key} -h sha256 -in $<TARGET_FILE:${target}>
            -out $<TARGET_FILE:${target}>.signed
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.signed $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
