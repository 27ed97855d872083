# Every fuzzing harness: vistelle_fuzzer(Name SOURCES <tree paths> [LIBS <libraries>]).
# fuzz/Name_fuzz.cpp is the harness and fuzz/corpus/<name> (lower case) its
# seeds; the ctest test is fuzz_<name>. fuzz/README.md says more.
vistelle_fuzzer(RelayPacket SOURCES media/proxy/RelayPacket.cpp)
vistelle_fuzzer(RelayFramer SOURCES media/proxy/RelayPacket.cpp)
vistelle_fuzzer(PktParser)
vistelle_fuzzer(MD5Checksum SOURCES foundation/MD5Checksum.cpp LIBS crypto)
vistelle_fuzzer(Base64 SOURCES foundation/Base64.cpp)
vistelle_fuzzer(TsDemux SOURCES media/tsfilter/TsDemux.cpp)
vistelle_fuzzer(VoicePacket SOURCES media/audio/VoicePacket.cpp)
vistelle_fuzzer(VideoPacket SOURCES media/video/VideoPacket.cpp media/video/FrameAssembly.cpp
  media/video/ChunkSplitter.cpp media/video/H264Sender.cpp)
vistelle_fuzzer(BmpFormat SOURCES foundation/library/controlslib/BmpFormat.cpp)
vistelle_fuzzer(G711 SOURCES codec/g711/G711.cpp codec/g711/G711Block.cpp)
vistelle_fuzzer(G729Packing SOURCES codec/sonexa/G729Packing.cpp)
vistelle_fuzzer(WavFormat SOURCES outside/gipsvoice/WavFormat.cpp)
vistelle_fuzzer(DrawPacket SOURCES view/DrawPacket.cpp view/DrawHistory.cpp)
vistelle_fuzzer(ConfRecords SOURCES conference/ConfRecords.cpp)
vistelle_fuzzer(CtrlText SOURCES conference/CtrlText.cpp)
vistelle_fuzzer(FaxFrames SOURCES faxctrl/JobProtocol.cpp)
vistelle_fuzzer(ViewLayout SOURCES imageview/ViewLayout.cpp)
vistelle_fuzzer(ChatRecord SOURCES conference/ChatPacket.cpp)
vistelle_fuzzer(SpeexCodec SOURCES codec/sonexa/WaveCodecSpeex.cpp THIRDPARTY speex speexdsp)
