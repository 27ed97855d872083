# Recording the H.264 test camera through the library's objects in the test
# process, so that the test can shorten the segments and answer message boxes.
# Reelsmith (the stand-in) is started from the test program's "files" folder.
vistelle_test(h264record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/H264Record_test.cpp $<TARGET_OBJECTS:ruvovideoobj>
  LIBS ${ruvovideo_libs} vfw32)
vistelle_wide(h264record_test)
target_compile_definitions(h264record_test PRIVATE RUVOVIDEO_BUILDING)
add_dependencies(h264record_test Logger vcam VxMpeg2TS ReelsmithStandIn)
# The camera and the filter are registered in the shared prefix; recording uses the microphone.
set_tests_properties(h264record PROPERTIES RESOURCE_LOCK dshow_registry LABELS sound)

# Releasing the library during a recording: the real Reelsmith (through the
# stand-in, which hands the line on) and avc2avi join what was recorded.
vistelle_test(h264release SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/H264Release_test.cpp $<TARGET_OBJECTS:ruvovideoobj>
  LIBS ${ruvovideo_libs} vfw32)
vistelle_wide(h264release_test)
target_compile_definitions(h264release_test PRIVATE RUVOVIDEO_BUILDING)
add_dependencies(h264release_test Logger vcam VxMpeg2TS ReelsmithStandIn avc2avi)
set_tests_properties(h264release PROPERTIES RESOURCE_LOCK dshow_registry LABELS sound)
