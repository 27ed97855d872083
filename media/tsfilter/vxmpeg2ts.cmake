# VxMpeg2TS.ax, the transport stream filter, in the program folder; the main
# program registers it with regsvr32 at every start.
set(vxmpeg2ts_dir ${CMAKE_SOURCE_DIR}/media/tsfilter)
add_library(VxMpeg2TS SHARED ${vxmpeg2ts_dir}/VxMpeg2TS.cpp ${vxmpeg2ts_dir}/VxMpeg2TS.rc
  ${vxmpeg2ts_dir}/VxMpeg2TS.def)
vistelle_wide(VxMpeg2TS)
vistelle_deliverable(VxMpeg2TS)
set_target_properties(VxMpeg2TS PROPERTIES SUFFIX ".ax")
target_link_libraries(VxMpeg2TS PRIVATE dshowbase tsdemux)

# A transport stream source in the test → VxMpeg2TS (registered with regsvr32) → Null Renderer.
vistelle_test(vxmpeg2ts SOURCES ${vxmpeg2ts_dir}/VxMpeg2TS_test.cpp LIBS dshowbase)
vistelle_wide(vxmpeg2ts_test)
add_dependencies(vxmpeg2ts_test VxMpeg2TS)
set_tests_properties(vxmpeg2ts PROPERTIES RESOURCE_LOCK dshow_registry)
