# The wave-in WAV recorder of the H.264 recording, a static library of
# RuvoVideo. Included from the video folder's CMakeLists.txt.
set(waverecorder_dir ${CMAKE_SOURCE_DIR}/media/video)
add_library(waverecorder STATIC ${waverecorder_dir}/WaveRecorder.cpp)
vistelle_wide(waverecorder)
target_link_libraries(waverecorder PUBLIC winmm soundclock foundationcore)

# Records from the default sound source of the test environment (PulseAudio).
vistelle_test(waverecorder SOURCES ${waverecorder_dir}/WaveRecorder_test.cpp LIBS waverecorder LABELS sound)
vistelle_wide(waverecorder_test)
