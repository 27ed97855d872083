// Library-wide settings of RuvoVideo: one set for the process. Values
// written by the caller's thread and read by the frame and receive threads;
// each is an atomic read and written whole, so no lock guards them.
#pragma once

#include <windows.h>

#include <atomic>

#include "media/video/RuvoVideo.h"

struct VideoSettings
{
    enum { SelfIdChars = 40 };

    wchar_t selfId[SelfIdChars];                        // at most 39 characters
    std::atomic<VideoFrameCallback> localFrame;
    std::atomic<VideoFrameCallback> remoteFrame;
    std::atomic<VideoRemoteResolutionCallback> remoteResolution;
    std::atomic<LONG> fps;
    std::atomic<DWORD> videoDataId;
    std::atomic<LONG> rotation;
    std::atomic<LONG> dataSend;
    std::atomic<LONG> english;                          // messages in English; never switched back
    std::atomic<LONG> qelChosen;                        // the Qel camera was chosen by the last capture start
    std::atomic<LONG> remoteUsers;                      // never below 0; local video is sent only above 0
    std::atomic<LONG> keyFrameWanted;                   // the next frame sent is coded as a key frame
    std::atomic<LONG> unheardPeers;                     // attached peers whose first picture has not come
    std::atomic<DWORD> keyFramesUntil;                  // tick until which frames go as key frames to them
    std::atomic<DWORD> extensionUnit[4];                // settings 1 to 4 of the Qel camera
};

extern VideoSettings g_video;
