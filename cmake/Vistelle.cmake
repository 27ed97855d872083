# Helpers every deliverable's CMakeLists uses.

# Wide (UTF-16) deliverables compile with UNICODE; narrow ones without.
function(vistelle_wide target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
endfunction()

# Puts a deliverable into the program folder (build/bin or a subfolder of it).
function(vistelle_deliverable target)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  set(dir ${VISTELLE_BIN})
  if(ARG_FOLDER)
    set(dir ${VISTELLE_BIN}/${ARG_FOLDER})
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    PREFIX "")
endfunction()

# Copies a built DLL (or program) into folders of the program folder each
# time it is linked: test programs in bin/tests and benchmarks in bin/bench
# import the suite's DLLs, and the loader looks beside the program first.
#   vistelle_copy_beside(RuvoProxy)                       into bin/tests
#   vistelle_copy_beside(Logger FOLDERS tests bench)
function(vistelle_copy_beside target)
  cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS tests)
  endif()
  set(commands)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VISTELLE_BIN}/${folder}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${VISTELLE_BIN}/${folder}/)
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD ${commands})
endfunction()

# Test code is mostly GoogleTest's templates: optimised for size it compiles
# in a third of the time -O2 takes (a quarter less than -O1), and the code
# under test keeps its own flags. The precompiled header of tests is made at
# the same level.
set(VISTELLE_TEST_OPTIMISE -Os)
function(vistelle_test_flags target)
  target_compile_options(${target} PRIVATE ${VISTELLE_TEST_OPTIMISE})
  set_property(TARGET ${target} PROPERTY VISTELLE_TEST ON)
endfunction()

# About how long (s) the longest tests run on two cores. ctest starts the
# costliest tests first when it has no times of its own yet (a new build
# folder), so that none of them begins last and runs on alone.
set(VISTELLE_TEST_COSTS meeting=240 meeting_heapcheck=300 demo=265 confwindow=250 login=160 run_meeting=150
  launcher=140 invite=125 reelsmith=90 confcommands=85 wizard=85 eventintake=75 skin=60 upgrade=50 relayudppath=50
  recording=50 h264record=50 vantcamx=45)
function(vistelle_test_cost name)
  foreach(entry ${VISTELLE_TEST_COSTS})
    if(entry MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# A GoogleTest executable, run by ctest under Wine as the test NAME, with the
# shared test support (testsupport/).
# Test executables live in build/bin/tests, beside (not inside) the program folder.
function(vistelle_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  vistelle_test_flags(${name}_test)
  target_link_libraries(${name}_test PRIVATE ${ARG_LIBS} testsupport gtest testmain)
  set_target_properties(${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VISTELLE_BIN}/tests)
  add_test(NAME ${name} COMMAND ${name}_test)
  vistelle_test_cost(${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${VISTELLE_BIN}/tests
    ENVIRONMENT "VISTELLE_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# A test of the main program's classes in-process, on the objects the program
# constructs before it runs (brivant/BrivantStatics.cpp: the conference
# client's managers, the application object) and with its resources.
function(vistelle_program_test name source)
  vistelle_test(${name} SOURCES ${source} $<TARGET_OBJECTS:brivant_resources> LIBS brivantstatics LABELS gui)
  vistelle_wide(${name}_test)
  add_dependencies(${name}_test Logger Brivant)
endfunction()

# Every <Name>_test.cpp in the calling folder becomes one test executable,
# run by ctest as the test <name> (lower case, so -R matches it plainly).
function(vistelle_folder_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;WIDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    string(TOLOWER ${stem} name)
    vistelle_test(${name} SOURCES ${src} LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
    vistelle_wide(${name}_test)
  endforeach()
endfunction()

# A static library of every .cpp in the calling folder but the tests.
function(vistelle_folder_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_library(${target} STATIC ${sources})
  vistelle_wide(${target})
endfunction()

# Tests that read the screen's pixels back or move the pointer take a desktop
# of their own (ctest's resource "desktop": the run's own display or a further
# Xvfb display with a Wine machine of its own, scripts/winenv.sh), so that no
# window of a parallel test covers theirs and no one else moves the pointer
# meanwhile. Their programs reach the desktop through scripts/wine-test.sh; a
# test that is a script applies it with winenv_desktop_env.
function(vistelle_desktop_tests)
  foreach(name ${ARGN})
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_GROUPS desktop:1)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT VISTELLE_DESKTOP_TEST=1)
  endforeach()
endfunction()

# The cases (a GoogleTest filter) of the test TEST that need the activation
# and the keyboard focus for their whole run, which a new window of any test
# running beside them takes away: they run alone (RUN_SERIAL) as the test
# NAME, and TEST runs without them.
function(vistelle_focus_cases name test filter)
  add_test(NAME ${name} COMMAND ${test}_test)
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${VISTELLE_BIN}/tests
    ENVIRONMENT "VISTELLE_BUILD_DIR=${CMAKE_BINARY_DIR};GTEST_FILTER=${filter}"
    LABELS gui
    RUN_SERIAL TRUE)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
endfunction()

# A DLL whose stdcall functions are exported under their decorated names
# (_Name@N), as a 32-bit caller names them, from a list of Name@N lines
# ('#' starts a comment). The DLL exports exactly those names in both builds
# (without the byte count the 64-bit compiler gives no decoration); callers
# link through the import library <target>_imports, made by dlltool, since
# the DLL's own import library does not link from MinGW code for these names.
# The ctest test <test> compares the DLL's export table with the list.
#   vistelle_decorated_exports(Skarn skarn.exports TEST skarn_exports)
function(vistelle_decorated_exports target list)
  cmake_parse_arguments(ARG "" "TEST" "" ${ARGN})
  set(list ${CMAKE_CURRENT_SOURCE_DIR}/${list})
  file(STRINGS ${list} names REGEX "^[A-Za-z_][A-Za-z0-9_]*@[0-9]+$")
  set(dll_def "LIBRARY ${target}.dll\nEXPORTS\n")
  set(import_def "LIBRARY ${target}.dll\nEXPORTS\n")
  foreach(decorated ${names})
    string(REGEX REPLACE "@[0-9]+$" "" plain ${decorated})
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(symbol ${decorated})
    else()
      set(symbol ${plain})
    endif()
    string(APPEND dll_def "    _${decorated} = ${symbol}\n")
    string(APPEND import_def "    ${symbol} == _${decorated}\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def "${dll_def}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.def "${import_def}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)

  find_program(VISTELLE_DLLTOOL ${VISTELLE_TRIPLE}-dlltool REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(machine i386)
  else()
    set(machine i386:x86-64)
  endif()
  set(import_lib ${CMAKE_BINARY_DIR}/lib/${target}/lib${target}.a)
  add_custom_command(OUTPUT ${import_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib/${target}
    COMMAND ${VISTELLE_DLLTOOL} -m ${machine} -d ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.def -l ${import_lib}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.def
    COMMENT "Import library of ${target}")
  add_custom_target(${target}_import_lib DEPENDS ${import_lib})
  add_library(${target}_imports INTERFACE)
  target_link_libraries(${target}_imports INTERFACE ${import_lib})
  add_dependencies(${target}_imports ${target}_import_lib ${target})

  if(ARG_TEST)
    add_test(NAME ${ARG_TEST}
      COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh ${VISTELLE_TRIPLE}-objdump $<TARGET_FILE:${target}> ${list})
  endif()
endfunction()

# An in-process COM server: its module defines ThisComServer(); this adds the
# five DLL exports that answer from it (its .def file names the ones it offers).
function(vistelle_com_server target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/classlib/com/ServerExports.cpp)
  target_link_libraries(${target} PRIVATE classlib_com)
endfunction()

# Precompiled headers. Parsing the Windows headers (and GoogleTest's) is most
# of the compile time of a file that includes them, so every target whose
# sources include a Windows header reuses one of four precompiled headers:
# wide or narrow, product or test. Pure cores (no Windows header in any of
# their sources) get none and stay free of windows.h. The compiler checks
# each use and parses the headers as text where the flags do not match.
# Called once, at the end of the top CMakeLists, when every target exists.
set(VISTELLE_PCH_HEADERS <winsock2.h> <windows.h> <string> <vector> <algorithm> <memory> <cstring> <cstdio>)
set(VISTELLE_WINDOWS_INCLUDE
  "^[ \t]*#[ \t]*include[ \t]*(<(windows|winsock2|ws2tcpip|objbase|ole2|oleauto|olectl|ocidl|unknwn|commctrl|mmsystem|dshow|strmif|vfw|shlobj|shellapi|wininet|gdiplus|setupapi|uuids)\\.h>|\"(classlib|dshowbase)/)")

function(vistelle_pch_target name)
  cmake_parse_arguments(ARG "WIDE;TEST" "" "" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header is made with this target's flags.\n")
  add_library(${name} OBJECT ${source})
  set(headers ${VISTELLE_PCH_HEADERS})
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h>)
    target_compile_options(${name} PRIVATE ${VISTELLE_TEST_OPTIMISE})
    target_link_libraries(${name} PRIVATE gtest)
  endif()
  if(ARG_WIDE)
    vistelle_wide(${name})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(vistelle_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vistelle_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vistelle_precompile_headers)
  vistelle_pch_target(vistelle_pch_wide WIDE)
  vistelle_pch_target(vistelle_pch_narrow)
  vistelle_pch_target(vistelle_pch_test_wide WIDE TEST)
  vistelle_pch_target(vistelle_pch_test_narrow TEST)
  vistelle_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^(vistelle_pch_|gtest|gmock)")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    # The precompiled headers are C++ only: a target with C sources (the
    # interface identifiers of a type library) parses its headers as text.
    if(sources MATCHES "\\.c(;|$)")
      continue()
    endif()
    set(windows FALSE)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      if(EXISTS ${source})
        file(STRINGS ${source} hits REGEX "${VISTELLE_WINDOWS_INCLUDE}" LIMIT_COUNT 1)
        if(hits)
          set(windows TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT windows)
      continue()
    endif()
    # A precompiled header serves only the exact optimisation level it was
    # made with (a mismatch can crash the compiler): tests made by
    # vistelle_test compile at VISTELLE_TEST_OPTIMISE, everything else at the
    # build's level.
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    get_target_property(test ${target} VISTELLE_TEST)
    set(pch vistelle_pch)
    if(test)
      string(APPEND pch _test)
    endif()
    if(UNICODE IN_LIST definitions)
      string(APPEND pch _wide)
    else()
      string(APPEND pch _narrow)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endforeach()
endfunction()
