// The video codec the conferencing product needs, and the download of its
// installer "RuvoAscry.exe" when it is missing.
#pragma once

#include <windows.h>

extern const char kVideoCodecName[];  // "DivX ;-) MPEG-4 Fast-Motion"

// 1 when an installed video compressor's description contains the codec
// name (letter case respected) and that compressor opens for compression.
int IsVideoCodecInstalled();

// 1 when the codec is present or its installer ran; 0 when the download
// failed or the installer was refused. Shows a wait window meanwhile.
int InstallCodecHelper();
