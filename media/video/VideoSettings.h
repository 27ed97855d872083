// Library-wide settings of RuvoVideo: one set for the process. Plain values
// written by the caller's thread and read by the frame and receive threads;
// each is read whole, so no lock guards them.
#pragma once

#include <windows.h>

#include "media/video/RuvoVideo.h"

struct VideoSettings
{
    enum { SelfIdChars = 40 };

    wchar_t selfId[SelfIdChars];                        // at most 39 characters
    VideoFrameCallback volatile localFrame;
    VideoFrameCallback volatile remoteFrame;
    VideoRemoteResolutionCallback volatile remoteResolution;
    volatile LONG fps;
    volatile DWORD videoDataId;
    volatile LONG rotation;
    volatile LONG dataSend;
    volatile LONG english;                              // messages in English; never switched back
    volatile LONG qelChosen;                            // the Qel camera was chosen by the last capture start
    volatile LONG remoteUsers;                          // never below 0; local video is sent only above 0
    volatile DWORD extensionUnit[4];                    // settings 1 to 4 of the Qel camera
};

extern VideoSettings g_video;
