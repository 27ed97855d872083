# The camera's H.264 path between processes: the sender peer (VideoPeer.exe
# in H.264 mode) takes the H.264 test camera's stream through VxMpeg2TS and
# sends its access units through the relay server to a receiver peer, which
# decodes them with the 'X264' codec.
vistelle_test(h264graph SOURCES H264Graph_test.cpp LIBS relayserver)
vistelle_wide(h264graph_test)
add_dependencies(h264graph_test VideoPeer RuvoVideo X264Codec vcam VxMpeg2TS Logger)
set_tests_properties(h264graph PROPERTIES RESOURCE_LOCK dshow_registry)
