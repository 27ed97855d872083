// The start signal between the launcher RuvoRun and the program it starts:
// the program, once its window shows, sends one datagram whose first byte is
// kStartSignalByte to local UDP port kStartSignalPort, where the launcher
// waits for it.
#pragma once

const unsigned short kStartSignalPort = 8152;
const char kStartSignalByte = 1;
