// Test support: the test H.264 camera as the video library's H.264 camera.
// The camera and the transport stream filter are registered in the test's
// prefix (tests that use this carry RESOURCE_LOCK dshow_registry), the
// library is initialised, and choosing the camera for capture makes it the
// library's H.264 camera. Called from SetUpTestSuite and TearDownTestSuite.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

inline std::wstring TransportStreamFilterPath()
{
    return testsupport::ProgramFolder() + L"\\VxMpeg2TS.ax";
}

inline void StartTestH264Camera()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    ASSERT_EQ(0, testsupport::RunRegsvr32(TransportStreamFilterPath(), false));
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1033));
    ASSERT_EQ(1, RuvoVideo_IsQelCamera(0));
    RECT rect = {};
    RuvoVideo_StartCapture(nullptr, rect, 0, 640, 480, 15);
}

inline void EndTestH264Camera()
{
    RuvoVideo_StopCapture();
    RuvoVideo_Release();
    testsupport::RunRegsvr32(TransportStreamFilterPath(), true);
    UnregisterTestCameras();
    CoUninitialize();
}
