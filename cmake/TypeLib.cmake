# Type libraries from IDL, built with MinGW's widl (see classlib/com/README.md).

set(VISTELLE_IDL_DIR ${CMAKE_SOURCE_DIR}/classlib/com/idl)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
  set(VISTELLE_WIDL_ARCH --win64)
  set(stdole_dirs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/i386-linux-gnu/wine/i386-windows)
else()
  set(VISTELLE_WIDL_ARCH --win32)
  set(stdole_dirs /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
endif()
# IDL files import the automation types of stdole2.tlb, which Wine ships.
find_path(VISTELLE_STDOLE2_DIR stdole2.tlb PATHS ${stdole_dirs} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VISTELLE_STDOLE2_DIR)
  message(FATAL_ERROR "stdole2.tlb not found: install wine (scripts/setup.sh does)")
endif()
find_program(VISTELLE_WIDL ${VISTELLE_TRIPLE}-widl REQUIRED)

# vistelle_typelib(<target> <idl>): widl makes <stem>.tlb, the C++ header
# <stem>.h and the identifiers <stem>_i.c in the binary folder of the first
# folder that names the IDL (vistelle_idl_outputs there makes them for all
# that follow). The target gets the identifiers, the header on its include
# path, and the type library as its resource TYPELIB 1. Programs that only
# call the interfaces use vistelle_idl_client(<target> <idl>).
function(vistelle_idl_outputs idl)
  get_filename_component(stem ${idl} NAME_WE)
  get_filename_component(source ${idl} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(widl ${VISTELLE_WIDL} ${VISTELLE_WIDL_ARCH} -I ${VISTELLE_IDL_DIR} -L ${VISTELLE_STDOLE2_DIR})
  if(NOT TARGET ${stem}_idl)
    add_custom_command(OUTPUT ${out}/${stem}.tlb ${out}/${stem}.h ${out}/${stem}_i.c
      COMMAND ${widl} -t -o ${out}/${stem}.tlb ${source}
      COMMAND ${widl} -h -o ${out}/${stem}.h ${source}
      COMMAND ${widl} -u -o ${out}/${stem}_i.c ${source}
      DEPENDS ${source} ${VISTELLE_IDL_DIR}/base.idl
      COMMENT "widl ${idl}"
      VERBATIM)
    add_custom_target(${stem}_idl DEPENDS ${out}/${stem}.tlb ${out}/${stem}.h ${out}/${stem}_i.c)
    set_property(TARGET ${stem}_idl PROPERTY VISTELLE_IDL_OUT ${out})
    file(WRITE ${out}/${stem}_tlb.rc "1 TYPELIB \"${stem}.tlb\"\n")
  endif()
endfunction()

function(vistelle_idl_client target idl)
  vistelle_idl_outputs(${idl})
  get_filename_component(stem ${idl} NAME_WE)
  get_property(out TARGET ${stem}_idl PROPERTY VISTELLE_IDL_OUT)
  set_source_files_properties(${out}/${stem}_i.c PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${out}/${stem}_i.c)
  target_include_directories(${target} PRIVATE ${out} ${VISTELLE_IDL_DIR})
  add_dependencies(${target} ${stem}_idl)
endfunction()

function(vistelle_typelib target idl)
  vistelle_idl_client(${target} ${idl})
  get_filename_component(stem ${idl} NAME_WE)
  get_property(out TARGET ${stem}_idl PROPERTY VISTELLE_IDL_OUT)
  set(rc ${out}/${stem}_tlb.rc)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${out}/${stem}.tlb)
  target_sources(${target} PRIVATE ${rc})
endfunction()
